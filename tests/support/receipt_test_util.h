// The printer command tests' port: a memory buffer whose writes are recorded
// one by one, a filter that refuses writes, hexadecimal byte tables and the
// user's locale set for a while.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "handle/KxHandleRegistry.h"
#include "handle/KxSdkHandle.h"
#include "morvane.h"
#include "support/bytes.h"

namespace receipt_test {

using morvane::testing_support::Bytes;
using Writes = std::vector<Bytes>;

// "1B 40 0A" as bytes.
inline Bytes Hex(const std::string &text) {
  Bytes out;
  std::istringstream in(text);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<uint8_t>(std::strtoul(byte.c_str(), nullptr, 16)));
  return out;
}

inline Bytes operator+(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline Bytes operator+(Bytes a, const std::string &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline Writes operator+(Writes a, const Writes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A 16-bit field, least significant byte first.
inline Bytes Le16(int value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

inline Bytes Concat(const Writes &writes) {
  Bytes out;
  for (const Bytes &w : writes) out.insert(out.end(), w.begin(), w.end());
  return out;
}

// A memory-buffer handle whose writes are seen through the written event,
// so a test tells one write of six bytes from two of three. One at a time:
// the event list takes a callback once.
class RecordedPort {
 public:
  explicit RecordedPort(int capacity = 1 << 24) : handle_(MV_Port_OpenMemoryBuffer(capacity)) {
    MV_Port_AddOnPortWrittenEvent(&Written, this);
  }
  ~RecordedPort() {
    MV_Port_RemoveOnPortWrittenEvent(&Written);
    MV_Port_Close(handle_);
  }
  RecordedPort(const RecordedPort &) = delete;
  RecordedPort &operator=(const RecordedPort &) = delete;

  MV_HANDLE Handle() const { return handle_; }
  // Closes the port behind the caller, as a failing device would; a memory
  // buffer keeps its handle.
  void ClosePort() {
    morvane::KxHandleRef ref(handle_);
    ref->Port()->Close();
  }
  // Passes every write through filter (none: as they come).
  void SetFilter(morvane::KxFilter *filter) {
    morvane::KxHandleRef ref(handle_);
    ref->Port()->SetFilter(filter);
  }

  // The writes since the last take; the buffer starts empty again.
  Writes TakeWrites() {
    std::lock_guard<std::mutex> lock(mutex_);
    Writes out;
    out.swap(writes_);
    MV_Port_ClearMemoryBufferData(handle_);
    return out;
  }
  // What the buffer holds, which must be what the writes said.
  Bytes Buffer() const {
    const unsigned char *data = MV_Port_GetMemoryBufferDataPointer(handle_);
    return Bytes(data, data + MV_Port_GetMemoryBufferDataLength(handle_));
  }

 private:
  static void Written(MV_HANDLE h, const unsigned char *data, int count, void *user) {
    auto *self = static_cast<RecordedPort *>(user);
    if (h != self->handle_) return;
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->writes_.emplace_back(data, data + count);
  }

  MV_HANDLE handle_;
  std::mutex mutex_;
  Writes writes_;
};

// Refuses one write of its port, the one numbered `which` from 0, as a port
// whose write timed out would, and lets every other through.
class RefuseWrite : public morvane::KxFilter {
 public:
  explicit RefuseWrite(int which) : which_(which) {}
  uint8_t *Filter(const uint8_t *bytes, int32_t count, int32_t *outCount) override {
    if (seen_++ == which_) {
      *outCount = 0;
      return nullptr;
    }
    *outCount = count;
    uint8_t *copy = new uint8_t[static_cast<size_t>(count)];
    std::memcpy(copy, bytes, static_cast<size_t>(count));
    return copy;
  }

 private:
  int which_;
  int seen_ = 0;
};

// Sets LC_ALL for the life of the object: the user's default locale, as the
// conversions read it.
class UserLocaleIs {
 public:
  explicit UserLocaleIs(const char *name) {
    const char *old = std::getenv("LC_ALL");
    had_ = old != nullptr;
    if (had_) saved_ = old;
    setenv("LC_ALL", name, 1);
  }
  ~UserLocaleIs() {
    if (had_)
      setenv("LC_ALL", saved_.c_str(), 1);
    else
      unsetenv("LC_ALL");
  }
  UserLocaleIs(const UserLocaleIs &) = delete;
  UserLocaleIs &operator=(const UserLocaleIs &) = delete;

 private:
  bool had_ = false;
  std::string saved_;
};

// A handle that was opened and closed: the registry no longer knows it.
inline MV_HANDLE StaleHandle() {
  MV_HANDLE h = MV_Port_OpenMemoryBuffer(64);
  MV_Port_Close(h);
  return h;
}

// Runs check on every handle that cannot print: none, one closed before, an
// address that never was a handle, and one whose port closed behind it,
// which must have been written nothing.
inline void ForEachBadHandle(const std::function<void(MV_HANDLE)> &check) {
  int notAHandle = 0;
  RecordedPort closed;
  closed.ClosePort();
  for (MV_HANDLE h : {static_cast<MV_HANDLE>(nullptr), StaleHandle(),
                      static_cast<MV_HANDLE>(&notAHandle), closed.Handle()})
    check(h);
  EXPECT_EQ(closed.TakeWrites(), Writes{});
}

// One row of a command table: the call, its result and the writes it makes.
struct Row {
  const char *what;
  std::function<int(MV_HANDLE)> call;
  int result;
  Writes writes;
};

inline void ExpectRows(RecordedPort &port, const std::vector<Row> &rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row &row = rows[i];
    EXPECT_EQ(row.call(port.Handle()), row.result) << "row " << i << ": " << row.what;
    EXPECT_EQ(port.Buffer(), Concat(row.writes)) << "row " << i << ": " << row.what;
    EXPECT_EQ(port.TakeWrites(), row.writes) << "row " << i << ": " << row.what;
  }
}

// A command of several writes, each write refused in turn: the command
// fails, having sent exactly the writes before the refused one.
inline void ExpectEveryWriteNeeded(const char *what, const std::function<int(MV_HANDLE)> &call) {
  Writes all;
  {
    RecordedPort port;
    ASSERT_EQ(call(port.Handle()), 1) << what;
    all = port.TakeWrites();
  }
  ASSERT_GT(all.size(), 1u) << what;
  for (size_t i = 0; i < all.size(); ++i) {
    RecordedPort port;
    RefuseWrite refuse(static_cast<int>(i));
    port.SetFilter(&refuse);
    EXPECT_EQ(call(port.Handle()), 0) << what << ": write " << i << " refused";
    EXPECT_EQ(port.TakeWrites(), Writes(all.begin(), all.begin() + static_cast<long>(i)))
        << what << ": write " << i << " refused";
    port.SetFilter(nullptr);
  }
}

// Every row gives 0 on a handle that cannot print.
inline void ExpectRowsFail(MV_HANDLE h, const std::vector<Row> &rows) {
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(rows[i].call(h), 0) << "row " << i << ": " << rows[i].what;
}

}  // namespace receipt_test
