// The transport object model: filter, Write/ReadDirect checks, Close, the
// timed operations, the holder, and the memory and file transports.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "io/KxIOHolder.h"
#include "io/transports/KxFileIO.h"
#include "io/transports/KxMemoryIO.h"
#include "support/files.h"

using namespace morvane;

namespace {

// A transport whose reads come from a script and whose writes are recorded;
// it shows what the shared operations do with a transport's results.
class ScriptIO : public KxIO {
 public:
  // Starts out opened without any real Open, so the shared checks in Read and Write let calls
  // through.
  explicit ScriptIO(std::string input = {}) : input_(std::move(input)) {
    ResetState();
    SetOpened(true);
  }
  // Gives at most one byte per call whatever count is asked, and 0 once the script is used up,
  // which looks like a read that got nothing in time.
  int32_t BaseRead(uint8_t *buffer, int32_t count, uint32_t) override {
    ++reads;
    if (pos_ >= input_.size() || count <= 0) return 0;
    buffer[0] = static_cast<uint8_t>(input_[pos_++]);
    return 1;
  }
  // Returns writeResult when it is 0 or more, so tests can fake short writes and over-long ones.
  int32_t BaseWrite(const uint8_t *bytes, int32_t count, uint32_t) override {
    ++writes;
    written.append(reinterpret_cast<const char *>(bytes), static_cast<size_t>(count));
    return writeResult < 0 ? count : writeResult;
  }
  void BaseClose() override { ++baseCloses; }

  std::string written;
  int writes = 0, reads = 0, baseCloses = 0;
  int32_t writeResult = -1;  // -1: report every byte written

 private:
  std::string input_;
  size_t pos_ = 0;
};

const uint8_t *Bytes(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); }

}  // namespace

TEST(ByteAlignmentFilter, PadsToBlocks) {
  struct Row {
    int32_t block;
    uint32_t pad;
    int32_t count;
    int32_t expectedOut;  // 0: no copy
  } rows[] = {
      /* 0 */ {64, 0, 1, 64},
      /* 1 */ {64, 0, 10, 64},
      /* 2 */ {64, 0, 64, 64},
      /* 3 */ {64, 0, 65, 128},
      /* 4 */ {8, 0x1AA, 3, 8},  // only the low 8 bits pad
      /* 5 */ {1, 0, 5, 5},
      /* 6 */ {64, 0, 0, 0},
      /* 7 */ {0, 0, 5, 0},
      /* 8 */ {-4, 0, 5, 0},
      /* 9 */ {64, 0, -1, 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << "block " << r.block << " count " << r.count);
    KxFilter_ByteAlignment filter(r.block, r.pad);
    // Holds at least one byte, so data() is never null even for counts of 0 or below.
    std::vector<uint8_t> in(r.count > 0 ? static_cast<size_t>(r.count) : 1, 0x5C);
    // Pre-set to -7 so that a Filter which leaves out unset fails the check.
    int32_t out = -7;
    // The output is count rounded up to a multiple of block (65 gives 128 with block 64), and
    // padding uses only the low byte of pad (0x1AA pads with 0xAA). A count or block of 0 or below
    // gives no copy and 0.
    uint8_t *copy = filter.Filter(in.data(), r.count, &out);
    EXPECT_EQ(out, r.expectedOut);
    if (r.expectedOut == 0) {
      EXPECT_EQ(copy, nullptr);
      continue;
    }
    ASSERT_NE(copy, nullptr);
    for (int32_t i = 0; i < out; ++i)
      EXPECT_EQ(copy[i], i < r.count ? 0x5C : (r.pad & 0xFF)) << "byte " << i;
    // The copy is released with delete[].
    delete[] copy;
  }
  KxFilter_ByteAlignment filter(64, 0);
  int32_t out = 5;
  // Null input gives no copy and sets out to 0.
  EXPECT_EQ(filter.Filter(nullptr, 4, &out), nullptr);
  EXPECT_EQ(out, 0);
}

TEST(IOBaseWrite, FilterShapesWhatIsSentAndReported) {
  KxMemoryIO io;
  ASSERT_TRUE(io.Open(1000u));
  KxFilter_ByteAlignment usb(64, 0);
  io.SetFilter(&usb);
  // A zero-byte write stores nothing, and is not padded up to a block.
  EXPECT_EQ(io.Write(Bytes("x"), 0, 100), 0);
  EXPECT_EQ(io.GetDataLength(), 0u);
  // The memory holds all 64 filtered bytes, but Write reports the caller's 10.
  EXPECT_EQ(io.Write(Bytes("0123456789"), 10, 100), 10);
  EXPECT_EQ(io.GetDataLength(), 64u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(io.GetData()), 10), "0123456789");
  EXPECT_EQ(io.GetData()[63], 0);
}

TEST(IOBaseWrite, ShortWriteThroughFilterReportsWhatTheTransportWrote) {
  ScriptIO io;
  KxFilter_ByteAlignment usb(64, 0);
  io.SetFilter(&usb);
  io.writeResult = 7;
  // The reported count is the smaller of the transport's result and the caller's count: 7 gives 7,
  // 30 gives 10.
  EXPECT_EQ(io.Write(Bytes("0123456789"), 10, 100), 7);
  io.writeResult = 30;  // more than the caller's count: all of it went
  EXPECT_EQ(io.Write(Bytes("0123456789"), 10, 100), 10);
}

TEST(IOBaseWrite, RefusedStatesAndWrittenCallback) {
  ScriptIO io;
  struct Seen {
    std::string bytes;
    int calls = 0;
  } seen;
  io.SetWrittenCallback(
      [](const uint8_t *b, int32_t n, void *ctx) {
        auto *s = static_cast<Seen *>(ctx);
        s->bytes.append(reinterpret_cast<const char *>(b), static_cast<size_t>(n));
        ++s->calls;
      },
      &seen);
  EXPECT_EQ(io.Write(Bytes("abc"), 3, 0), 3);
  EXPECT_EQ(io.Write(Bytes("abc"), 0, 0), 0);  // nothing written: no callback
  EXPECT_EQ(seen.bytes, "abc");
  EXPECT_EQ(seen.calls, 1);

  // Turns each refusing state on alone and then off again, so each -1 below has a single cause.
  void (KxIOBase::*setters[])(bool) = {&KxIOBase::SetFaulted, &KxIOBase::SetWriteDisabled,
                                       &KxIOBase::SetWriteCanceled};
  for (auto set : setters) {
    (io.*set)(true);
    EXPECT_EQ(io.Write(Bytes("abc"), 3, 0), -1);
    (io.*set)(false);
  }
  EXPECT_EQ(io.Write(nullptr, 3, 0), -1);
  EXPECT_EQ(io.Write(Bytes("abc"), -1, 0), -1);
  io.SetOpened(false);
  EXPECT_EQ(io.Write(Bytes("abc"), 3, 0), -1);
  // The two calls that reached the transport are the 3-byte write and the zero-byte one; it passed
  // through but got no callback.
  EXPECT_EQ(io.writes, 2);  // the refused writes never reached the transport
}

TEST(IOBaseRead, ReadDirectChecksStateAndReportsReceivedBytes) {
  ScriptIO io("hi");
  std::string seen;
  io.SetReceivedCallback(
      [](const uint8_t *b, int32_t n, void *ctx) {
        static_cast<std::string *>(ctx)->append(reinterpret_cast<const char *>(b),
                                                static_cast<size_t>(n));
      },
      &seen);
  uint8_t buf[4];
  // Read and ReadDirect each get one byte, because ScriptIO gives one per call. Both report to the
  // received callback, which ends up with "hi".
  EXPECT_EQ(io.Read(buf, 4, 0), 1);
  EXPECT_EQ(io.ReadDirect(buf, 4, 0), 1);
  EXPECT_EQ(io.Read(buf, 4, 0), 0);
  EXPECT_EQ(seen, "hi");
  void (KxIOBase::*setters[])(bool) = {&KxIOBase::SetFaulted, &KxIOBase::SetReadDisabled,
                                       &KxIOBase::SetReadCanceled, &KxIOBase::SetOpened};
  for (auto set : setters) {
    // SetOpened is tested by closing, so its value is false while the other setters are tested
    // with true.
    const bool value = set != &KxIOBase::SetOpened;
    (io.*set)(value);
    EXPECT_EQ(io.Read(buf, 4, 0), -1);
    (io.*set)(!value);
  }
  EXPECT_EQ(io.Read(nullptr, 4, 0), -1);
}

TEST(IOBaseClose, ClosesOnceAndCallsBackOnce) {
  ScriptIO io;
  struct Ctx {
    ScriptIO *io;
    int calls = 0;
    bool openedDuringCallback = true;
  } ctx{&io};
  io.SetClosedCallback(
      [](void *p) {
        auto *c = static_cast<Ctx *>(p);
        ++c->calls;
        c->openedDuringCallback = c->io->IsOpened();
        c->io->Close();  // from inside the callback: nothing
      },
      &ctx);
  // Only the first Close runs BaseClose and the callback. By the time the callback runs, the port
  // already reports closed, and the Close made inside the callback does nothing.
  io.Close();
  io.Close();
  EXPECT_EQ(io.baseCloses, 1);
  EXPECT_EQ(ctx.calls, 1);
  EXPECT_FALSE(ctx.openedDuringCallback);
  EXPECT_FALSE(io.IsOpened());
}

TEST(IOBaseClose, CloseOnAnotherThreadWaitsForTheRunningClose) {
  struct SlowIO : ScriptIO {
    std::atomic<bool> inBaseClose{false};
    std::atomic<bool> released{false};
    void BaseClose() override {
      inBaseClose = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      released = true;
    }
  } io;
  std::thread first([&] { io.Close(); });
  while (!io.inBaseClose) std::this_thread::yield();
  io.Close();
  EXPECT_TRUE(io.released.load());
  first.join();
}

TEST(TimedOperations, ReadUntilPattern) {
  struct Row {
    const char *stream;
    const char *pattern;
    int32_t count;
    int32_t expectedStored;
    bool expectedFound;
  } rows[] = {
      /* 0 */ {"OOK", "OK", 10, 3, true},
      /* 1 */ {"xxOKyy", "OK", 10, 4, true},
      /* 2 */ {"AAAB", "AAB", 10, 4, false},  // the match restarts at the current byte only
      /* 3 */ {"abc", "OK", 10, 3, false},
      /* 4 */ {"abcOK", "OK", 3, 3, false},  // count ends first
      /* 5 */ {"abc", "", 10, 1, true},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.stream);
    ScriptIO io(r.stream);
    uint8_t buf[16];
    // Pre-set to the opposite of the expected value so that an unset flag fails.
    bool found = !r.expectedFound;
    const std::string pattern = r.pattern;
    EXPECT_EQ(io.ReadUntilPattern(buf, r.count, 0, Bytes(pattern),
                                  static_cast<int32_t>(pattern.size()), &found),
              r.expectedStored);
    EXPECT_EQ(found, r.expectedFound);
  }
  ScriptIO closed;
  closed.SetOpened(false);
  bool found = false;
  uint8_t buf[4];
  // Even on a closed port, an empty pattern reports found, and 0 bytes are stored.
  EXPECT_EQ(closed.ReadUntilPattern(buf, 4, 0, Bytes(""), 0, &found), 0);
  EXPECT_TRUE(found);
}

TEST(TimedOperations, ReadUntilByteAndReadFully) {
  ScriptIO io("ab\ncd");
  uint8_t buf[8] = {};
  // The stop byte is stored and counted: "ab\n" is 3.
  EXPECT_EQ(io.ReadUntilByte(buf, 8, 0, '\n'), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 3), "ab\n");
  EXPECT_EQ(io.ReadFully(buf, 2, 0), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 2), "cd");
  // Nothing more comes: ReadFully gives up once the second has changed.
  EXPECT_EQ(io.ReadFully(buf, 2, 0), 0);

  ScriptIO closed;
  closed.SetOpened(false);
  // A closed port gives 0 here, whereas a holder without a port gives -1.
  EXPECT_EQ(closed.ReadUntilByte(buf, 8, 0, 0), 0);
  EXPECT_EQ(closed.ReadFully(buf, 8, 0), 0);
  EXPECT_EQ(closed.WriteFully(Bytes("x"), 1, 0), 0);
}

TEST(TimedOperations, WriteAndWaitByteResendsUntilTheLimit) {
  ScriptIO silent;
  // With no answer, each empty read is followed by a resend until the limit, then -1.
  EXPECT_EQ(silent.WriteAndWaitByte(Bytes("?"), 1, 0), -1);
  EXPECT_GT(silent.writes, 1);  // sent again after every empty read
  EXPECT_EQ(silent.writes, silent.reads);

  ScriptIO answering("\x86");
  // The answer byte comes back as a non-negative value, 0x86, not sign-extended.
  EXPECT_EQ(answering.WriteAndWaitByte(Bytes("?"), 1, 0), 0x86);
  EXPECT_EQ(answering.writes, 1);

  ScriptIO shortWrite;
  shortWrite.writeResult = 0;
  // A short write ends the exchange after that single write.
  EXPECT_EQ(shortWrite.WriteAndWaitByte(Bytes("??"), 2, 0), -1);
  EXPECT_EQ(shortWrite.writes, 1);
}

TEST(TimedOperations, WriteThenRead) {
  ScriptIO io("OK!");
  uint8_t reply[3];
  EXPECT_EQ(io.WriteThenRead(Bytes("AT"), 2, reply, 3, 0), 3);
  EXPECT_EQ(io.written, "AT");
  EXPECT_EQ(std::string(reinterpret_cast<char *>(reply), 3), "OK!");
  io.writeResult = 1;
  // Writing 1 of the 2 bytes makes the whole exchange fail with -1.
  EXPECT_EQ(io.WriteThenRead(Bytes("AT"), 2, reply, 3, 0), -1);
}

TEST(IOHolder, WithoutAPortEverythingFails) {
  KxIOHolder holder;
  uint8_t buf[4];
  bool found = true;
  EXPECT_EQ(holder.Write(Bytes("x"), 1, 0), -1);
  EXPECT_EQ(holder.BaseWrite(Bytes("x"), 1, 0), -1);
  EXPECT_EQ(holder.Read(buf, 1, 0), -1);
  EXPECT_EQ(holder.ReadQueued(buf, 1, 0), -1);
  EXPECT_EQ(holder.ReadUntilByte(buf, 1, 0, 0), -1);
  EXPECT_EQ(holder.ReadUntilPattern(buf, 1, 0, Bytes("x"), 1, &found), -1);
  EXPECT_EQ(holder.ReadFully(buf, 1, 0), -1);
  EXPECT_EQ(holder.WriteFully(Bytes("x"), 1, 0), -1);
  EXPECT_EQ(holder.WriteAndWaitByte(Bytes("x"), 1, 0), -1);
  EXPECT_EQ(holder.WriteThenRead(Bytes("x"), 1, buf, 1, 0), -1);
  EXPECT_FALSE(holder.IsOpened());
  EXPECT_FALSE(holder.Open("x"));
  // Close and DiscardReceived without a port must simply return.
  holder.Close();
  holder.DiscardReceived();
}

TEST(IOHolder, ForwardsToTheAttachedPort) {
  ScriptIO io("r");
  KxIOHolder holder;
  holder.SetIO(&io);
  EXPECT_TRUE(holder.IsOpened());
  EXPECT_EQ(holder.Write(Bytes("w"), 1, 0), 1);
  uint8_t b = 0;
  EXPECT_EQ(holder.Read(&b, 1, 0), 1);
  EXPECT_EQ(b, 'r');
  // Closing the holder closes the port attached to it.
  holder.Close();
  EXPECT_FALSE(io.IsOpened());
}

TEST(MemoryIO, FixedCapacity) {
  KxMemoryIO io;
  ASSERT_TRUE(io.Open(100u));
  std::vector<uint8_t> data(100, 7);
  EXPECT_EQ(io.Write(data.data(), 60, 0), 60);
  // 60 + 40 fills the 100-byte capacity exactly. The next byte is refused as a whole with -1; it
  // is not cut to a partial write.
  EXPECT_EQ(io.Write(data.data(), 40, 0), 40);
  EXPECT_EQ(io.Write(data.data(), 1, 0), -1);
  EXPECT_EQ(io.GetDataLength(), 100u);
  io.ClearData();
  EXPECT_EQ(io.Write(data.data(), 100, 0), 100);
  uint8_t buf[1];
  // A memory port cannot be read: the read fails and leaves reading disabled.
  EXPECT_EQ(io.Read(buf, 1, 0), -1);
  EXPECT_TRUE(io.IsReadDisabled());
  io.Close();
  // Close releases the data, so no pointer or length remains.
  EXPECT_EQ(io.GetData(), nullptr);
  EXPECT_EQ(io.GetDataLength(), 0u);
}

TEST(MemoryIO, OpenByName) {
  struct Row {
    const char *name;
    bool opens;
  } rows[] = {{"100", true}, {"0", false},     {"-5", false},         {"abc", false},
              {"", false},   {nullptr, false}, {"99999999999", false}};
  for (const Row &r : rows) {
    KxMemoryIO io;
    EXPECT_EQ(io.Open(r.name), r.opens) << (r.name ? r.name : "null");
  }
  KxMemoryIO zero;
  EXPECT_FALSE(zero.Open(0u));
}

TEST(FileIO, WriteTruncatesAndAppendKeeps) {
  const std::string path = testing::TempDir() + "morvane_fileio.bin";
  auto contents = [&] { return morvane::testing_support::ReadFileText(path); };
  {
    KxFileIO io;
    ASSERT_TRUE(io.OpenForWrite(path.c_str()));
    EXPECT_EQ(io.Write(Bytes("first"), 5, 0), 5);
    uint8_t b;
    // A file opened for writing refuses reads with -1.
    EXPECT_EQ(io.Read(&b, 1, 0), -1);
    io.Close();
  }
  {
    KxFileIO io;
    ASSERT_TRUE(io.OpenForAppend(path.c_str()));
    EXPECT_EQ(io.Write(Bytes("+more"), 5, 0), 5);
    io.Close();
  }
  EXPECT_EQ(contents(), "first+more");
  {
    KxFileIO io;
    // Widens each byte, which is enough for an ASCII temp path. Opening through the UTF-16
    // overload also truncates the file.
    const std::u16string wide(path.begin(), path.end());
    ASSERT_TRUE(io.OpenForWrite(wide.c_str()));
    io.Close();
  }
  EXPECT_EQ(contents(), "");
  KxFileIO missing;
  EXPECT_FALSE(missing.OpenForWrite("/nonexistent-dir/x.bin"));
  EXPECT_FALSE(missing.OpenForAppend(static_cast<const char *>(nullptr)));
  std::remove(path.c_str());
}
