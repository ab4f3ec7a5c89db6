// The update tool's core: request records, path helpers, dump format, and
// the worker's flows against the simulator with a real Qt event loop.
#include "AppRelativePath.h"
#include "FlashFileName.h"
#include "HexDump.h"
#include "InputFile.h"
#include "KxRequestRecords.h"
#include "ToolDebug.h"
#include "WorkController.h"
#include "WorkObject.h"
#include "support/fake_devices.h"
#include "support/pty_pair.h"
#include "support/tool_test_support.h"

#include <morvane.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaMethod>
#include <QMetaType>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using toolsupport::Bytes;
using toolsupport::Recorder;
using toolsupport::Step;
using toolsupport::TempDir;
using toolsupport::TestSimulator;

// ---- path helpers ---------------------------------------------------------

struct PathCase {
  // Base for the conversion: only its folder counts, and an empty string leaves the helpers with
  // no folder, so the input comes back unchanged.
  const char *executable;
  // Path handed to the helper; it may use either slash and may already be relative.
  const char *input;
  const char *made;  // makeAppRelativePath(input)
};

// Row 2 traced: the folder of C:/tools/q.exe is C:/tools, which shares only the drive C: with
// C:/data/a.bin, so one ".." climbs out of tools and gives ../data/a.bin. Row 3 is on another
// drive, so no relative form exists and the path comes back as given. Row 1 shows backslashes come
// out as forward slashes.
TEST(AppRelativePath, MakeRelative) {
  static const PathCase cases[] = {
      /* 0 */ {"C:/tools/q.exe", "C:/tools/fonts/a.bin", "fonts/a.bin"},
      /* 1 */ {"C:/tools/q.exe", "C:\\tools\\fonts\\a.bin", "fonts/a.bin"},
      /* 2 */ {"C:/tools/q.exe", "C:/data/a.bin", "../data/a.bin"},
      /* 3 */ {"C:/tools/q.exe", "D:/a.bin", "D:/a.bin"},
      /* 4 */ {"C:\\tools\\q.exe", "C:/tools/a.bin", "a.bin"},
      /* 5 */ {"/opt/quorvel/quorvel", "/opt/quorvel/fonts/a.bin", "fonts/a.bin"},
      /* 6 */ {"/opt/quorvel/quorvel", "/home/tech/app.bin", "../../home/tech/app.bin"},
      // A relative path starts with another "drive": the first character.
      /* 7 */ {"/opt/quorvel/quorvel", "fonts/a.bin", "fonts/a.bin"},
      /* 8 */ {"/opt/quorvel/quorvel", "", ""},
      /* 9 */ {"", "/opt/a.bin", "/opt/a.bin"},
      // Case matters, as the parts are compared as written.
      /* 10 */ {"/opt/Quorvel/q", "/opt/quorvel/a.bin", "../quorvel/a.bin"},
  };
  // Each failure names its table row, so one run reports every wrong case instead of stopping at
  // the first.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const PathCase &c = cases[i];
    EXPECT_EQ(makeAppRelativePath(QString::fromUtf8(c.input), QString::fromUtf8(c.executable)),
              QString::fromUtf8(c.made))
        << "row " << i;
  }
}

// The inverse of the table above. Row 2 traced: "../data/a.bin" against C:/tools drops tools, then
// appends data/a.bin to give C:/data/a.bin. Absolute inputs such as D:/a.bin and /srv/a.bin pass
// through untouched, and an empty input stays empty.
TEST(AppRelativePath, Resolve) {
  static const PathCase cases[] = {
      /* 0 */ {"C:/tools/q.exe", "fonts/a.bin", "C:/tools/fonts/a.bin"},
      /* 1 */ {"C:/tools/q.exe", "fonts\\a.bin", "C:/tools/fonts/a.bin"},
      /* 2 */ {"C:/tools/q.exe", "../data/a.bin", "C:/data/a.bin"},
      /* 3 */ {"C:/tools/q.exe", "D:/a.bin", "D:/a.bin"},
      // More ".." than the folder has parts: nothing.
      /* 4 */ {"C:/tools/q.exe", "../../../a.bin", ""},
      /* 5 */ {"/opt/quorvel/quorvel", "fonts/a.bin", "/opt/quorvel/fonts/a.bin"},
      /* 6 */ {"/opt/quorvel/quorvel", "../../home/tech/app.bin", "/home/tech/app.bin"},
      /* 7 */ {"/opt/quorvel/quorvel", "/srv/a.bin", "/srv/a.bin"},
      /* 8 */ {"/opt/quorvel/quorvel", "../../../../a.bin", ""},
      /* 9 */ {"/opt/quorvel/quorvel", "", ""},
      /* 10 */ {"", "fonts/a.bin", "fonts/a.bin"},
  };
  // Same row-tagged loop as above, so a failure names the row whose resolution went wrong.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const PathCase &c = cases[i];
    EXPECT_EQ(resolveAppRelativePath(QString::fromUtf8(c.input), QString::fromUtf8(c.executable)),
              QString::fromUtf8(c.made))
        << "row " << i;
  }
}

// These calls leave out the executable argument, and the expected values are built from the
// running test binary's folder. QCoreApplication must therefore exist, which main ensures before
// any test runs.
TEST(AppRelativePath, RoundTripBesideTheExecutable) {
  const QString exe = QCoreApplication::applicationFilePath();
  const QString folder = QFileInfo(exe).absolutePath();
  const QString stored = makeAppRelativePath(folder + QStringLiteral("/fonts/a.bin"));
  EXPECT_EQ(stored, QStringLiteral("fonts/a.bin"));
  // Resolving the stored relative text must give back exactly the absolute path that went in, so
  // the pair can persist a path and recover it.
  EXPECT_EQ(resolveAppRelativePath(stored), folder + QStringLiteral("/fonts/a.bin"));
}

// ---- records and texts ------------------------------------------------------

TEST(FlashFileName, AddressFromName) {
  // Going by the rows, the character after the file name's first one starts a hex number, with an
  // optional 0x. "abc.bin" reads "bc" as 0xBC, and "font.bin" reads "ont", which yields 0. The
  // folder part of a path is ignored. Values above 0x7FFFFFFF, and an empty bracket, also give 0.
  static const struct {
    // Name or full path that is passed to the parser.
    const char *name;
    // Address expected; 0 stands for "no usable number".
    uint32_t address;
  } cases[] = {
      /* 0 */ {"(1A0000)gb2312.bin", 0x1A0000},
      /* 1 */ {"(0x1A0000)gb2312.bin", 0x1A0000},
      /* 2 */ {"/home/tech/fonts/(200000)big5.v2.bin", 0x200000},
      /* 3 */ {"font.bin", 0},  // "ont" is no number
      /* 4 */ {"abc.bin", 0xBC},
      /* 5 */ {"(FFFFFFFF)x.bin", 0},  // beyond the signed 32-bit range
      /* 6 */ {"(7FFFFFFF)x.bin", 0x7FFFFFFF},
      /* 7 */ {"", 0},
      /* 8 */ {"/some/folder/(200)x.y.bin", 0x200},
      /* 9 */ {"(80000000)big.bin", 0},  // beyond the signed 32-bit range
      /* 10 */ {"()empty.bin", 0},
  };
  // Results are compared as uint32_t, so a parser that returned a negative number instead of 0
  // would fail here.
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(flashAddressFromFileName(QString::fromUtf8(cases[i].name)), cases[i].address)
        << "row " << i;
  }
}

// Format read from the rows: the address is split into two groups of four hex digits joined by a
// dash, then two spaces, the bytes as space-separated hex, two spaces, and the printable text.
// Bytes below 0x20 and 0x80 show as spaces in the text, while 0x7F is printed as is. Every line
// ends with a newline, even one shorter than 16 bytes.
TEST(HexDump, Lines) {
  Bytes bytes;
  static const struct {
    QByteArray data;
    uint32_t address;
    const char *dump;
  } cases[] = {
      /* 0 */ {QByteArray("\x41\x42\x0A", 3), 0x12340, "0001-2340  41 42 0A  AB \n"},
      /* 1 */ {QByteArray("\x7F\x80\x1F", 3), 0, "0000-0000  7F 80 1F  \x7F  \n"},
      /* 2 */
      {QByteArray("0123456789abcdef", 16), 0xFFFFFFF0,
       "FFFF-FFF0  30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66  0123456789abcdef\n"},
      /* 3 */
      {QByteArray("0123456789abcdefg", 17), 0x100,
       "0000-0100  30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66  0123456789abcdef\n"
       "0000-0110  67  g\n"},
      /* 4 */ {QByteArray(), 0x100, ""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(hexDump(cases[i].data, cases[i].address), QString::fromLatin1(cases[i].dump))
        << "row " << i;
  }
  // 1024 bytes at 16 per line make 64 lines, each ending in a newline.
  EXPECT_EQ(hexDump(QByteArray(1024, 'x'), 0).count(QLatin1Char('\n')), 64);
}

// Each full piece holds 4096 lines of 16 bytes, so 65536 bytes. 131089 bytes fill 8193 whole lines
// plus one byte, which makes 8194 lines spread over three pieces.
TEST(HexDump, PiecesAreWholeLinesThatJoinUp) {
  // Two full pieces of 4096 lines and one line and a bit.
  const QByteArray bytes = toolsupport::toQt(toolsupport::Pattern(2 * 65536 + 17, 3));
  const uint32_t address = 0xFFFF8000;  // the address wraps within the second piece
  QList<QByteArray> pieces;
  // Copying through constData and size makes each list entry own its bytes, whatever the
  // callback's argument refers to once it returns.
  hexDumpInPieces(bytes, address, [&pieces](const QByteArray &piece) {
    pieces.append(QByteArray(piece.constData(), piece.size()));
  });
  ASSERT_EQ(pieces.size(), 3);
  QByteArray joined;
  for (const QByteArray &piece : pieces) {
    // Pieces must end on a newline, so a consumer can write them one after another without
    // splitting a line.
    EXPECT_TRUE(piece.endsWith('\n'));
    joined += piece;
  }
  const QList<QByteArray> lines = joined.split('\n');
  // 8194 text lines, plus the empty element that split yields after the final newline.
  ASSERT_EQ(lines.size(), 8194 + 1);  // after the last newline: nothing
  for (const int line : {0, 2047, 2048, 4095, 4096, 8191, 8192, 8193}) {
    const int at = line * 16;
    EXPECT_EQ(QString::fromLatin1(lines.at(line) + '\n'),
              hexDump(bytes.mid(at, 16), address + static_cast<uint32_t>(at)))
        << "line " << line;
  }
}

// Derivation read from the rows: the reply head is the head minus one, e.g. 0xAF gives 0xAE.
// Window 0 becomes 1, packet sizes are clamped to 256..65535, and the receive time-out is (packets
// times size divided by 256, plus 10) times 100 ms. Row 1 gives 16 times 256 over 256 = 16, plus
// 10 = 26, times 100 = 2600.
TEST(Records, ProtoParametersFromFrontEndValues) {
  static const struct {
    uint8_t head;
    uint32_t window, packetSize;
    uint8_t replyHead;
    uint32_t packets, size, recvTimeout;
  } cases[] = {
      /* 0 */ {0xFF, 1, 256, 0xFE, 1, 256, 1100},
      /* 1 */ {0xAF, 16, 256, 0xAE, 16, 256, 2600},
      /* 2 */ {0xFF, 0, 256, 0xFE, 1, 256, 1100},  // window "0" or "abc"
      /* 3 */ {0xFF, 1, 100, 0xFE, 1, 256, 1100},
      /* 4 */ {0xFF, 1, 70000, 0xFE, 1, 65535, (65535 / 256 + 10) * 100},
      /* 5 */ {0xFF, 1, 0xFFFFFF9C, 0xFE, 1, 65535, (65535 / 256 + 10) * 100},  // "-100"
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto &c = cases[i];
    // The first argument is the baud rate. It is expected back unchanged as the transfer rate.
    const KxProtoParameters p = KxDefaultProtoParameters(115200, c.head, c.window, c.packetSize);
    EXPECT_EQ(p.head, c.head) << "row " << i;
    EXPECT_EQ(p.replyHead, c.replyHead) << "row " << i;
    EXPECT_EQ(p.packetsPerWindow, c.packets) << "row " << i;
    EXPECT_EQ(p.packetSize, c.size) << "row " << i;
    EXPECT_EQ(p.recvTimeout, c.recvTimeout) << "row " << i;
    EXPECT_EQ(p.sendTimeout, 60000u) << "row " << i;
    EXPECT_EQ(p.retryCount, 20u) << "row " << i;
    EXPECT_EQ(p.transferBaudrate, 115200) << "row " << i;
    // The defaults checked in every row: a 60 s send time-out, 20 retries and no verify, whatever
    // the front-end values.
    EXPECT_FALSE(p.verify) << "row " << i;
  }
}

// A network port keeps host and port as one "host:port" description.
TEST(Records, PortTextsAreCutAndTerminated) {
  KxIOPortConfiguration port = KxNetPortConfiguration(QStringLiteral("192.168.1.87"), 5100);
  EXPECT_EQ(KxPortText(port.portDescription), QStringLiteral("192.168.1.87:5100"));
  EXPECT_EQ(port.portType, KX_PORT_NET);

  port = KxSerialPortConfiguration(QString(400, QLatin1Char('x')), 9600);
  // The 400-character name comes back as 299 characters, so the fixed-size field holds a cut,
  // terminated copy.
  EXPECT_EQ(KxPortText(port.comName).size(), 299);
  // The serial defaults: 8 data bits, with parity and stop bits both coded 0.
  EXPECT_EQ(port.dataBits, 8);
  EXPECT_EQ(port.parity, 0);
  EXPECT_EQ(port.stopBits, 0);
}

// Milliseconds are cut down to whole seconds: 125500 ms is 125 s, shown as 02:05, and 999 ms shows
// 00:00. Minutes do not roll over into hours and may go past two digits, so 6000000 ms shows
// 100:00.
TEST(WorkObject, UsedTimeText) {
  EXPECT_EQ(WorkObject::usedTimeText(125500), QStringLiteral("Used Time 02:05"));
  EXPECT_EQ(WorkObject::usedTimeText(999), QStringLiteral("Used Time 00:00"));
  EXPECT_EQ(WorkObject::usedTimeText(6000000), QStringLiteral("Used Time 100:00"));
}

// The test changes a process-wide variable, so it saves the value first and restores it at the
// end. Tests that run after it, including death-test children that inherit the environment, then
// see what they would have seen anyway.
TEST(ToolDebug, OnByTheSdksRule) {
  // Unset, empty or "0" is off; anything else is on, as in the SDK.
  static const struct {
    const char *value;  // null: unset
    bool on;
  } cases[] = {
      /* 0 */ {nullptr, false},
      /* 1 */ {"", false},
      /* 2 */ {"0", false},
      /* 3 */ {"1", true},
      /* 4 */ {"00", true},
      /* 5 */ {"no", true},
  };
  // getenv's pointer may be invalidated by the setenv calls below, so its text is copied into a
  // std::string straight away.
  const char *before = std::getenv("MORVANE_DEBUG");
  const std::optional<std::string> saved =
      before != nullptr ? std::optional<std::string>(before) : std::nullopt;
  for (size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].value != nullptr) {
      // The last argument, 1, overwrites any existing value, so each row sets exactly its own
      // text.
      setenv("MORVANE_DEBUG", cases[i].value, 1);
    } else {
      unsetenv("MORVANE_DEBUG");
    }
    // toolDebugEnabled is called fresh in each row, so the expectations need it to read the
    // environment on each call.
    EXPECT_EQ(toolDebugEnabled(), cases[i].on) << "row " << i;
  }
  // An absent saved value means the variable was unset to begin with, so it is unset again rather
  // than set to an empty string.
  if (saved) {
    setenv("MORVANE_DEBUG", saved->c_str(), 1);
  } else {
    unsetenv("MORVANE_DEBUG");
  }
}

// ---- meta-objects -----------------------------------------------------------

QStringList methodsOf(const QMetaObject &meta, QMetaMethod::MethodType type) {
  // Starting at methodOffset skips the methods inherited from base classes, such as QObject's own,
  // so only the class's own signals or slots are listed, in the meta-object's order.
  QStringList names;
  for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
    // Only the bare name is kept, without parameter types, so overloads would appear as repeated
    // names.
    if (meta.method(i).methodType() == type) names << QString::fromLatin1(meta.method(i).name());
  }
  return names;
}

// The order of names is checked as well as the names themselves, because requests are matched to
// slots by name and indices into these lists must stay stable.
TEST(MetaObjects, SignalsAndSlotsInTheirOrder) {
  EXPECT_EQ(
      methodsOf(WorkObject::staticMetaObject, QMetaMethod::Signal),
      QStringList({"onMessage", "onCommunicationTestFinished", "onClearParametersFinished",
                   "onStopAtBootFinished", "onReadFlashFinished", "onDownloadBootFinished",
                   "onUpdateProgramFinished", "onWriteFlashFinished", "onDownloadFontsFinished",
                   "onDownloadBurnBoardFlashFinished", "onDownloadConfigBoardFlashFinished",
                   "onDownloadConfigBoardV2FlashFinished", "onJobResult", "onProgress"}));
  // Helper slots such as onDownloadBootMessage sit among the request slots and are counted in the
  // order.
  EXPECT_EQ(methodsOf(WorkObject::staticMetaObject, QMetaMethod::Slot),
            QStringList({"doOpenPort", "doCommunicationTest", "doClearParameters", "doStopAtBoot",
                         "doChangeBaudrate", "doRecvData", "doReadFlash", "onDownloadBootMessage",
                         "doDownloadBoot", "doSendData", "doUpdateProgram", "doGetPacketSize",
                         "doWriteFlash", "doDownloadFonts", "doDownloadBurnBoardFlash",
                         "doDownloadConfigBoardFlash", "doDownloadConfigBoardV2Flash"}));
  // The controller declares only signals and handles nothing itself.
  EXPECT_EQ(methodsOf(WorkController::staticMetaObject, QMetaMethod::Slot), QStringList());
  // The two counts are equal, so the base class adds no signals or slots of its own to QObject's.
  EXPECT_EQ(KxProtoWorkObject::staticMetaObject.methodCount(),
            QObject::staticMetaObject.methodCount());
  // Checked by class name, so the work object's immediate base stays KxProtoWorkObject.
  EXPECT_STREQ(WorkObject::staticMetaObject.superClass()->className(), "KxProtoWorkObject");
}

// The controller's requests in their order, each with the job it runs.
const struct {
  // Name of the controller signal, which must equal the work object's slot name.
  const char *signal;
  // Job that the result of that request must report.
  KxJob job;
} kRequests[] = {
    {"doCommunicationTest", KxJob::CommunicationTest},
    {"doClearParameters", KxJob::ClearParameters},
    {"doStopAtBoot", KxJob::StopAtBoot},
    {"doReadFlash", KxJob::ReadFlash},
    {"doDownloadBoot", KxJob::DownloadBoot},
    {"doUpdateProgram", KxJob::UpdateProgram},
    {"doWriteFlash", KxJob::WriteFlash},
    {"doDownloadFonts", KxJob::DownloadFonts},
    {"doDownloadBurnBoardFlash", KxJob::DownloadBurnBoardFlash},
    {"doDownloadConfigBoardFlash", KxJob::DownloadConfigBoardFlash},
    {"doDownloadConfigBoardV2Flash", KxJob::DownloadConfigBoardV2Flash},
};

// Emits a signal with every argument zero or empty: no port, empty lists
// and paths, so each request ends at once. The largest request has 11
// arguments, one more than QMetaMethod::invoke takes.
void emitWithZeroes(QObject *sender, const QMetaMethod &signal) {
  // Slot 0 is for a result; the signals return none.
  std::vector<void *> arguments(static_cast<size_t>(signal.parameterCount()) + 1, nullptr);
  // Entries are filled from index 1, because index 0 of a metacall argument array is the
  // return-value slot.
  for (int i = 0; i < signal.parameterCount(); ++i) {
    // Zeroed first: the plain records and bool have no constructor that
    // sets them.
    const int type = signal.parameterType(i);
    // Raw storage of the type's size comes first, so the bytes can be cleared before an object is
    // placed there.
    void *where = ::operator new(static_cast<size_t>(QMetaType::sizeOf(type)));
    // Zeroing first means records with no constructor start with zero ports, sizes and empty texts
    // rather than leftover memory.
    std::memset(where, 0, static_cast<size_t>(QMetaType::sizeOf(type)));
    // A null copy source makes construct default-construct the object in place. The returned
    // pointer is the one that is passed on and later destroyed.
    arguments[static_cast<size_t>(i) + 1] = QMetaType::construct(type, where, nullptr);
  }
  // InvokeMetaMethod on the signal's absolute index activates the signal as an emit would, so the
  // queued connection copies the arguments to the worker's thread. Freeing them afterwards is
  // therefore allowed.
  QMetaObject::metacall(sender, QMetaObject::InvokeMetaMethod, signal.methodIndex(),
                        arguments.data());
  // Teardown pairs with the allocation above: destruct runs the destructor only, so the raw block
  // still has to be released with operator delete.
  for (int i = 0; i < signal.parameterCount(); ++i) {
    void *where = arguments[static_cast<size_t>(i) + 1];
    QMetaType::destruct(signal.parameterType(i), where);
    ::operator delete(where);
  }
}

// One controller and its worker thread serve every request in turn. Each request is sent with zero
// or empty arguments and must still end in a result for its own job.
TEST(MetaObjects, EveryRequestReachesTheSlotOfItsName) {
  WorkController controller;
  // Every argument type must be registered with the meta-type system. Queued connections copy
  // arguments by meta-type, so a missing entry would stop the request before it reached the
  // worker.
  for (const char *name :
       {"KxIOPortConfiguration", "KxProtoParameters", "KxReadFlashParameters",
        "KxWriteFlashParameters", "KxDownloadBootParameters", "KxUpdateProgramParameters",
        "QList<KxWriteFlashParameters>", "size_t", "KxJobResult"}) {
    EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;
  }
  QStringList expected;
  for (const auto &request : kRequests) expected << QString::fromLatin1(request.signal);
  // The controller's signals must be exactly the kRequests names in the same order, so a new
  // request cannot slip past this test.
  EXPECT_EQ(methodsOf(WorkController::staticMetaObject, QMetaMethod::Signal), expected);

  const QMetaObject &meta = WorkController::staticMetaObject;
  for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
    const QMetaMethod signal = meta.method(i);
    if (signal.methodType() != QMetaMethod::Signal) continue;
    const QByteArray signature = signal.methodSignature();
    const char *name = signature.constData();
    // indexOfSlot is given the full signature, so the slot must match the argument types as well
    // as the name.
    EXPECT_GE(WorkObject::staticMetaObject.indexOfSlot(name), 0) << name;
    const auto request =
        std::find_if(std::begin(kRequests), std::end(kRequests),
                     [&signal](const auto &r) { return signal.name() == r.signal; });
    // An ASSERT here ends the test, because dereferencing the end iterator below would be
    // undefined.
    ASSERT_NE(request, std::end(kRequests)) << name;

    // A new recorder for each request keeps results from the previous one out of this check.
    Recorder recorder(controller.workObject());
    emitWithZeroes(&controller, signal);
    // The wait is up to 10000 ms for the result of this particular job.
    EXPECT_TRUE(recorder.waitForResult(request->job, 10000)) << name;
    // The finished signal follows the result: the worker ends the request
    // before the recorder goes.
    QMetaObject::invokeMethod(
        controller.workObject(), [] {}, Qt::BlockingQueuedConnection);
    // At least one result must have arrived before last() is called, since last() on an empty list
    // is undefined.
    ASSERT_FALSE(recorder.results().isEmpty()) << name;
    EXPECT_EQ(recorder.results().last().job, request->job) << name;
  }
}

// A requester whose signal has no slot of its name in the work object.
class MisspeltRequester : public QObject {
  Q_OBJECT

 signals:
  // Differs from the work object's doCommunicationTest only in spelling and has the same argument
  // types, so only the name stops it from matching.
  void doComunicationTest(KxIOPortConfiguration kxPortPara, KxProtoParameters kxProtoPara);
};

// The connection call must end the process, with a message naming the signal's full signature and
// the target class.
TEST(MetaObjectsDeathTest, ARequestWithoutItsSlotEndsTheProcess) {
  // The threadsafe style re-runs the test binary in a fresh child for the death check, so threads
  // that QCoreApplication or earlier tests left running do not disturb the fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WorkObject worker;
  MisspeltRequester requester;
  // The expected text is a regular expression, which is why the parentheses are escaped.
  EXPECT_DEATH(WorkController::connectByName(&requester, &worker),
               "MisspeltRequester::doComunicationTest\\(KxIOPortConfiguration,"
               "KxProtoParameters\\) reaches no slot of WorkObject");
}

// ---- flows ------------------------------------------------------------------

// Every request that opens a port, with the finished signal it ends with
// and the job whose result comes before it.
struct RequestCase {
  // Finished signal whose arrival ends the wait for this request.
  const char *finished;
  // Job the last result must name.
  KxJob job;
  // Emits the request on the controller with the port and protocol of the current row, binding in
  // the request's own extra record.
  std::function<void(WorkController &, const KxIOPortConfiguration &, const KxProtoParameters &)>
      send;
};

// Every record points at a file that exists, so any request that fails can only have failed at
// opening the port, never at reading its file.
std::vector<RequestCase> requestCases(const QString &existingFile) {
  KxReadFlashParameters read{0x2C, 0, 0x100};
  KxUpdateProgramParameters update{0x2F, 0x2E, existingFile};
  KxWriteFlashParameters font{0x2D, 0, existingFile, QByteArray()};
  KxDownloadBootParameters boot{QStringLiteral("LPC"), existingFile};
  // The order matters, because callers pick entries by index: 0 is the communication test, 3 the
  // flash read and 4 the program update.
  return {
      {"onCommunicationTestFinished", KxJob::CommunicationTest,
       [](WorkController &c, auto port, auto proto) { emit c.doCommunicationTest(port, proto); }},
      {"onClearParametersFinished", KxJob::ClearParameters,
       [](WorkController &c, auto port, auto proto) { emit c.doClearParameters(port, proto); }},
      {"onStopAtBootFinished", KxJob::StopAtBoot,
       [](WorkController &c, auto port, auto proto) { emit c.doStopAtBoot(port, proto); }},
      {"onReadFlashFinished", KxJob::ReadFlash,
       [read](WorkController &c, auto port, auto proto) { emit c.doReadFlash(port, proto, read); }},
      {"onUpdateProgramFinished", KxJob::UpdateProgram,
       [update](WorkController &c, auto port, auto proto) {
         emit c.doUpdateProgram(port, proto, update);
       }},
      {"onDownloadFontsFinished", KxJob::DownloadFonts,
       [font](WorkController &c, auto port, auto proto) {
         // The braces make a one-entry list, the form the font request takes.
         emit c.doDownloadFonts(port, proto, {font});
       }},
      {"onDownloadBootFinished", KxJob::DownloadBoot,
       [boot](WorkController &c, auto port, auto proto) {
         emit c.doDownloadBoot(port, proto, boot);
       }},
  };
}

// One controller runs every row. Each failed open must give the two port lines, the optional
// reason, a PortNotOpened result and no handle left open, or the next row would start from a stale
// port.
TEST(WorkerFlows, FailedOpensStillFinishAndSayWhy) {
  TempDir dir;
  const QString file = dir.write("prog.bin", QByteArray(16, 'p'));
  const KxProtoParameters proto = KxDefaultProtoParameters(115200, 0xFF, 1, 256);
  // The pseudo-terminal provides a real terminal path, so the 0-baud row fails on the rate and not
  // on the device.
  PtyPair terminal;
  const QString tty = QString::fromStdString(terminal.SlavePath());

  KxIOPortConfiguration none = KxEmptyPortConfiguration();
  KxSetPortText(none.portDescription, QStringLiteral("nowhere"));
  none.portType = 2;  // neither serial, USB nor network
  // These paths sit inside the fresh temporary folder, so they never exist.
  const QString missingTty = dir.path() + QStringLiteral("/no-such-tty");
  const QString missingUsb = dir.path() + QStringLiteral("/usb/lp0");
  // A serial open that fails takes a while (the port is retried): one
  // request each for the real port kinds, every request for the unknown one.
  const std::vector<RequestCase> requests = requestCases(file);
  const struct {
    KxIOPortConfiguration port;
    std::vector<RequestCase> requests;
    QString reason;  // the line after the failure, none when empty
  } cases[] = {
      /* 0 */ {none, requests, QString()},
      /* 1 */
      {KxSerialPortConfiguration(missingTty, 9600),
       {requests.at(3)},
       "No such device: " + missingTty},
      /* 2 */
      {KxSerialPortConfiguration(QStringLiteral("no-such-tty-of-morvane"), 9600),
       {requests.at(0)},
       QStringLiteral("No such device: /dev/no-such-tty-of-morvane")},
      /* 3 */
      {KxSerialPortConfiguration(file, 9600), {requests.at(0)}, "Not a serial port: " + file},
      /* 4 */
      {KxSerialPortConfiguration(tty, 0),
       {requests.at(0)},
       "Baud rate refused: " + tty + " does not take 0 baud"},
      /* 5 */
      {KxUsbPortConfiguration(QStringLiteral("VID:0xFFFF,PID:0xFFFF")),
       {requests.at(4)},
       QString()},
      /* 6 */
      {KxUsbPortConfiguration(missingUsb), {requests.at(0)}, "No such device: " + missingUsb},
      /* 7 */
      {KxNetPortConfiguration(QStringLiteral("printer.invalid"), 5100),
       {requests.at(0)},
       QStringLiteral("Not an IPv4 address: printer.invalid")},
  };
  WorkController controller;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto &c = cases[i];
    const QString description = KxPortText(c.port.portDescription);
    for (const RequestCase &request : c.requests) {
      // A new recorder is made for each request, so the messages compared next belong to this
      // request alone.
      Recorder recorder(controller.workObject());
      request.send(controller, c.port, proto);
      ASSERT_TRUE(recorder.waitFor(request.finished)) << "row " << i << ' ' << request.finished;
      // The description in both lines is read back from the port record, so the 299-character cut
      // applies to it too.
      QStringList expected = {QStringLiteral("Opening Port ... ") + description,
                              QStringLiteral("Open Port Failed ") + description};
      if (!c.reason.isEmpty()) expected << c.reason;
      EXPECT_EQ(recorder.messages(), expected) << "row " << i << ' ' << request.finished;
      ASSERT_FALSE(recorder.results().isEmpty()) << "row " << i << ' ' << request.finished;
      // The last result is compared, because it is the one that must name this request's job.
      EXPECT_EQ(recorder.results().last(), (KxJobResult{request.job, KxJobFailure::PortNotOpened}));
      // A failed open must leave no handle behind, or the next request would find a stale port.
      EXPECT_EQ(controller.workObject()->handle(), nullptr);
    }
  }
}

// Files the worker reads itself: only regular files a transfer can take,
// and never one that would keep it reading or waiting (a hang here would
// outlast the recorder's wait, since the worker's thread must end).
TEST(WorkerFlows, FilesThatCannotBeSentOpenNoPort) {
  // A simulator is running here, so any request that got as far as opening a port would show up in
  // the byte counter checked at the end.
  TestSimulator sim;
  TempDir dir;
  // One byte more than a transfer takes.
  const std::vector<toolsupport::UnsendableFile> files =
      toolsupport::unsendableFiles(dir, kMaxInputFileSize + 1);
  static const struct {
    // Message prefix this request uses for a file it cannot use; the font request says "Read"
    // where the others say "Open".
    const char *failure;
    std::function<void(WorkController &, TestSimulator &, const QString &)> send;
    const char *finished;
    KxJob job;
  } jobs[] = {
      {"Unable Open File ",
       [](WorkController &c, TestSimulator &sim, const QString &file) {
         emit c.doUpdateProgram(sim.port(), sim.proto(), {0x2F, 0x2E, file});
       },
       "onUpdateProgramFinished", KxJob::UpdateProgram},
      {"Unable Read File ",
       [](WorkController &c, TestSimulator &sim, const QString &file) {
         emit c.doDownloadFonts(sim.port(), sim.proto(), {{0x2D, 0, file, QByteArray()}});
       },
       "onDownloadFontsFinished", KxJob::DownloadFonts},
      {"Unable Open File ",
       [](WorkController &c, TestSimulator &sim, const QString &file) {
         emit c.doDownloadBoot(sim.port(), sim.proto(), {QStringLiteral("LPC"), file});
       },
       "onDownloadBootFinished", KxJob::DownloadBoot},
  };
  WorkController controller;
  // Every job is tried against every unsendable file on the same controller, so each rejection has
  // to leave the worker ready for the next request.
  for (const auto &job : jobs) {
    for (size_t i = 0; i < files.size(); ++i) {
      Recorder recorder(controller.workObject());
      job.send(controller, sim, files[i].path);
      ASSERT_TRUE(recorder.waitFor(job.finished)) << job.finished << " row " << i;
      // Exactly two lines come through, with no "Opening Port" line, so the file check must happen
      // before any port is opened.
      EXPECT_EQ(recorder.messages(), QStringList({job.failure + files[i].path, files[i].reason}))
          << job.finished << " row " << i;
      EXPECT_EQ(recorder.results(), QList<KxJobResult>({{job.job, KxJobFailure::FileUnreadable}}))
          << job.finished << " row " << i;
    }
  }
  // Across all the jobs and files the device received nothing at all.
  EXPECT_EQ(sim->counters().bytes_received, 0u);
}

// sim.port() is the simulator's network endpoint. The three requests run one after another on one
// controller and worker, each opening and closing its own port.
TEST(WorkerFlows, CommunicationTestClearAndStopAtBootOverUdp) {
  TestSimulator sim;
  const QString where = sim.description();
  WorkController controller;
  // Every successful request starts with these two lines, so each expectation below is this prefix
  // plus the request's own lines.
  const QStringList opened = {QStringLiteral("Opening Port ... ") + where,
                              QStringLiteral("Open Port Success ") + where};

  Recorder test(controller.workObject());
  emit controller.doCommunicationTest(sim.port(), sim.proto());
  ASSERT_TRUE(test.waitFor("onCommunicationTestFinished"));
  EXPECT_EQ(test.messages(),
            opened + QStringList({"Communicating...", "Find Printer MORVANE-SIM V1.0"}));
  EXPECT_EQ(test.results(), QList<KxJobResult>({{KxJob::CommunicationTest, KxJobFailure::None}}));

  Recorder clear(controller.workObject());
  emit controller.doClearParameters(sim.port(), sim.proto());
  ASSERT_TRUE(clear.waitFor("onClearParametersFinished"));
  EXPECT_EQ(clear.messages(), opened + QStringList({"Clearing...", "Clear Successful"}));
  EXPECT_EQ(clear.results(), QList<KxJobResult>({{KxJob::ClearParameters, KxJobFailure::None}}));
  // The clear request sends exactly one packet with code 0x00FD.
  EXPECT_EQ(sim->counters().packets_of(0x00FD), 1u);

  Recorder boot(controller.workObject());
  emit controller.doStopAtBoot(sim.port(), sim.proto());
  ASSERT_TRUE(boot.waitFor("onStopAtBootFinished"));
  EXPECT_EQ(boot.messages(), opened + QStringList({"Sending a...", "Stoped at boot"}));
  EXPECT_EQ(boot.results(), QList<KxJobResult>({{KxJob::StopAtBoot, KxJobFailure::None}}));
  // The port is closed after each request, so nothing is left open between requests.
  EXPECT_EQ(controller.workObject()->handle(), nullptr);
}

TEST(WorkerFlows, FailuresWhenNobodyAnswers) {
  TestSimulator sim;
  KxProtoParameters proto = sim.proto();
  // A short time-out and two attempts keep each no-answer case to about 100 ms rather than 20
  // retries of the default time-out.
  proto.recvTimeout = 50;
  proto.retryCount = 2;
  // The simulator's endpoint stays there, so the open succeeds and only the replies are missing.
  sim->stop();  // the port opens, nothing answers
  WorkController controller;

  Recorder test(controller.workObject());
  emit controller.doCommunicationTest(sim.port(), proto);
  ASSERT_TRUE(test.waitFor("onCommunicationTestFinished"));
  // mid(2) skips the two opening lines, which the earlier test already checks.
  EXPECT_EQ(test.messages().mid(2), QStringList({"Communicating...", "Communication Failed"}));
  EXPECT_EQ(test.results(),
            QList<KxJobResult>({{KxJob::CommunicationTest, KxJobFailure::NoAnswer}}));

  Recorder clear(controller.workObject());
  emit controller.doClearParameters(sim.port(), proto);
  ASSERT_TRUE(clear.waitFor("onClearParametersFinished"));
  EXPECT_EQ(clear.messages().mid(2), QStringList({"Clearing...", "Clear Failed"}));
  EXPECT_EQ(clear.results(),
            QList<KxJobResult>({{KxJob::ClearParameters, KxJobFailure::NoAnswer}}));

  TempDir dir;
  const QString file = dir.write(QStringLiteral("app.bin"), QByteArray(16, 'p'));
  Recorder update(controller.workObject());
  emit controller.doUpdateProgram(sim.port(), proto, {0x2F, 0x2E, file});
  ASSERT_TRUE(update.waitFor("onUpdateProgramFinished"));
  EXPECT_EQ(update.messages().mid(2),
            QStringList({"Update not started: retries ran out (2 attempts, time-out 50 ms each)"}));
  EXPECT_EQ(update.results(), QList<KxJobResult>({{KxJob::UpdateProgram, KxJobFailure::NoAnswer}}));
}

// 600 bytes in 256-byte packets at 2 packets a window gives windows at 0 and 512. The second step
// shows 512/600 = 85.33%.
TEST(WorkerFlows, ReadFlashInWindows) {
  TestSimulator sim;
  const Bytes stored = toolsupport::Pattern(600, 3);
  sim->fill_flash(0x1000, stored);
  KxProtoParameters proto = sim.proto();
  proto.packetsPerWindow = 2;  // 512 bytes a window
  WorkController controller;

  Recorder recorder(controller.workObject());
  emit controller.doReadFlash(sim.port(), proto, {0x2C, 0x1000, 600});
  ASSERT_TRUE(recorder.waitFor("onReadFlashFinished"));
  QStringList messages = recorder.messages();
  // 6 lines: the two opening lines, the two steps, "Read Success" and the closing line with the
  // time used.
  ASSERT_EQ(messages.size(), 6);
  EXPECT_EQ(messages.mid(2, 3),
            QStringList({"Reading...0.00%", "Reading...85.33%", "Read Success"}));
  EXPECT_EQ(messages.at(5), QStringLiteral("Read Success Used Time 00:00"));
  EXPECT_TRUE(recorder.readResult());
  EXPECT_EQ(recorder.readData(), toolsupport::toQt(stored));
  // The finished signal carries back the read request, whose parameter field holds the start
  // address 0x1000.
  EXPECT_EQ(recorder.readParameters().parameter, 0x1000u);
  EXPECT_EQ(sim->counters().packets_of(0x002C), 3u);  // 256 + 256 + 88
  EXPECT_EQ(recorder.steps(), QList<Step>({{"Reading...", 0, 600}, {"Reading...", 512, 600}}));
  EXPECT_EQ(recorder.results(), QList<KxJobResult>({{KxJob::ReadFlash, KxJobFailure::None}}));
}

// With length 0 no read packet is sent and no progress step is reported. Only the closing success
// line follows the opening lines, without the separate "Read Success" line a real read gives.
TEST(WorkerFlows, ReadFlashOfNothingSucceedsAtOnce) {
  TestSimulator sim;
  WorkController controller;
  Recorder recorder(controller.workObject());
  emit controller.doReadFlash(sim.port(), sim.proto(), {0x2C, 0, 0});
  ASSERT_TRUE(recorder.waitFor("onReadFlashFinished"));
  EXPECT_EQ(recorder.messages().mid(2), QStringList({"Read Success Used Time 00:00"}));
  EXPECT_TRUE(recorder.readResult());
  EXPECT_TRUE(recorder.readData().isEmpty());
  EXPECT_EQ(sim->counters().packets_of(0x002C), 0u);
  EXPECT_TRUE(recorder.steps().isEmpty());
  EXPECT_EQ(recorder.results(), QList<KxJobResult>({{KxJob::ReadFlash, KxJobFailure::None}}));
}

TEST(WorkerFlows, ReadFlashThatStopsAnsweringKeepsThePartialData) {
  // The simulator is built from a modified network configuration, so faults can be added before it
  // starts.
  mvsim::SimConfig config = TestSimulator::udpConfig();
  // Each read reply is 12 + 256 bytes: the link goes quiet in the third.
  config.faults.cut_after_sent = 2 * 268 + 100;
  TestSimulator sim(config);
  const Bytes stored = toolsupport::Pattern(1024, 9);
  sim->fill_flash(0, stored);
  KxProtoParameters proto = sim.proto();
  // 2 attempts of 100 ms let the stalled third packet give up quickly.
  proto.recvTimeout = 100;
  proto.retryCount = 2;
  WorkController controller;

  Recorder recorder(controller.workObject());
  emit controller.doReadFlash(sim.port(), proto, {0x2C, 0, 1024});
  ASSERT_TRUE(recorder.waitFor("onReadFlashFinished"));
  EXPECT_FALSE(recorder.readResult());
  // The bytes that did arrive are still delivered with the failed result: the first 512 of the
  // 1024.
  EXPECT_EQ(recorder.readData(), toolsupport::toQt(stored).left(512));
  EXPECT_FALSE(recorder.messages().contains(QStringLiteral("Read Success")));
  // The last step, 512/1024, shows 50.00%, and the stop line gives the address reached, 0x200.
  EXPECT_EQ(recorder.messages().mid(recorder.messages().size() - 2),
            QStringList({"Reading...50.00%",
                         "Read stopped at 0x00000200: retries ran out (2 attempts, time-out 100 "
                         "ms each)"}));
  EXPECT_EQ(recorder.results(),
            QList<KxJobResult>({{KxJob::ReadFlash, KxJobFailure::TransferStopped}}));
}

// 1000 bytes at 2 packets of 256 a window gives windows at 0 and 512. The second step shows
// 512/1000 = 51.20%.
TEST(WorkerFlows, UpdateProgram) {
  TestSimulator sim;
  TempDir dir;
  const QByteArray program = toolsupport::toQt(toolsupport::Pattern(1000, 5));
  const QString file = dir.write("app.bin", program);
  KxProtoParameters proto = sim.proto();
  proto.packetsPerWindow = 2;
  WorkController controller;

  Recorder recorder(controller.workObject());
  emit controller.doUpdateProgram(sim.port(), proto, {0x2F, 0x2E, file});
  ASSERT_TRUE(recorder.waitFor("onUpdateProgramFinished"));
  const QStringList messages = recorder.messages();
  // 6 lines: the two opening lines, two steps, "Download Success" and the closing update line.
  ASSERT_EQ(messages.size(), 6);
  EXPECT_EQ(messages.mid(2, 3),
            QStringList({"app.bin...0.00%", "app.bin...51.20%", "Download Success"}));
  EXPECT_EQ(messages.at(5), QStringLiteral("Update Success Used Time 00:00"));
  EXPECT_EQ(toolsupport::toQt(sim->program()), program);
  // The simulator must see the program as whole, not only the right bytes so far.
  EXPECT_TRUE(sim->program_complete());
  EXPECT_EQ(sim->counters().packets_of(0x002F), 2u);
  EXPECT_EQ(recorder.steps(), QList<Step>({{"app.bin...", 0, 1000}, {"app.bin...", 512, 1000}}));
  EXPECT_EQ(recorder.results(), QList<KxJobResult>({{KxJob::UpdateProgram, KxJobFailure::None}}));
}

TEST(WorkerFlows, WriteFlashStopsAtTheFirstFailedEntry) {
  mvsim::SimConfig config = TestSimulator::udpConfig();
  // The flash is 1 MiB, ending at 0x100000, so the entry at 0x200000 in the second list lies past
  // its end.
  config.device.flash_size = 1 << 20;
  TestSimulator sim(config);
  KxProtoParameters proto = sim.proto();
  proto.recvTimeout = 100;
  proto.retryCount = 2;
  const QByteArray a(300, 'a'), b(300, 'b'), c(300, 'c');
  WorkController controller;

  Recorder good(controller.workObject());
  QList<KxWriteFlashParameters> list = {{0x2D, 0x1000, "one.bin", a}, {0xED, 0x2000, "two.bin", b}};
  // A functor queued to the worker object runs doWriteFlash on the worker's own thread. The list
  // is captured by value, so it is copied into the functor and may be reassigned below without
  // racing the worker.
  QMetaObject::invokeMethod(
      controller.workObject(),
      [&controller, &sim, proto, list] {
        controller.workObject()->doWriteFlash(sim.port(), proto, list);
      },
      Qt::QueuedConnection);
  ASSERT_TRUE(good.waitFor("onWriteFlashFinished"));
  QStringList messages = good.messages();
  // 9 lines: the two opening lines, three lines for each of the two entries, and the closing line.
  ASSERT_EQ(messages.size(), 9);
  // Each 300-byte entry takes two packets, so its second step shows 256/300 = 85.33%.
  EXPECT_EQ(messages.mid(2, 6),
            QStringList({"one.bin...0.00%", "one.bin...85.33%", "Download Success",
                         "two.bin...0.00%", "two.bin...85.33%", "Download Success"}));
  EXPECT_EQ(messages.at(8), QStringLiteral("All Download Success Used Time 00:00"));
  EXPECT_EQ(toolsupport::toQt(sim->flash(0x1000, 300)), a);
  EXPECT_EQ(toolsupport::toQt(sim->flash(0x2000, 300)), b);
  EXPECT_EQ(good.results(), QList<KxJobResult>({{KxJob::WriteFlash, KxJobFailure::None}}));

  // The second entry lies past the end of the flash: the device refuses it.
  Recorder bad(controller.workObject());
  list = {
      {0x2D, 0x3000, "one.bin", a}, {0x2D, 0x200000, "two.bin", b}, {0x2D, 0x5000, "three.bin", c}};
  QMetaObject::invokeMethod(
      controller.workObject(),
      [&controller, &sim, proto, list] {
        controller.workObject()->doWriteFlash(sim.port(), proto, list);
      },
      Qt::QueuedConnection);
  ASSERT_TRUE(bad.waitFor("onWriteFlashFinished"));
  messages = bad.messages();
  // The list stops at the refused entry. No success line follows it and the third entry never
  // starts.
  EXPECT_EQ(
      messages.mid(2),
      QStringList({"one.bin...0.00%", "one.bin...85.33%", "Download Success", "two.bin...0.00%",
                   "Download stopped at 0x00200000: retries ran out (2 attempts, time-out "
                   "100 ms each)"}));
  // 0x5000 still reads all 0xFF, so the third entry was never written.
  EXPECT_EQ(toolsupport::toQt(sim->flash(0x5000, 300)), QByteArray(300, '\xFF'));
  EXPECT_EQ(bad.results(),
            QList<KxJobResult>({{KxJob::WriteFlash, KxJobFailure::TransferStopped}}));
}

// An empty list still opens the port but writes nothing. It must end with the NothingToWrite
// failure rather than a success.
TEST(WorkerFlows, EmptyWriteListReportsNoSuccess) {
  TestSimulator sim;
  WorkController controller;
  Recorder recorder(controller.workObject());
  QMetaObject::invokeMethod(
      controller.workObject(),
      [&controller, &sim] { controller.workObject()->doWriteFlash(sim.port(), sim.proto(), {}); },
      Qt::QueuedConnection);
  ASSERT_TRUE(recorder.waitFor("onWriteFlashFinished"));
  EXPECT_EQ(recorder.messages().size(), 2);  // opening and opened only
  EXPECT_EQ(recorder.results(),
            QList<KxJobResult>({{KxJob::WriteFlash, KxJobFailure::NothingToWrite}}));
}

// The 700-byte font steps through 0, 256 and 512. Its last step shows 512/700 = 73.14%. The
// 256-byte font fits in one packet, so it shows only 0.00%.
TEST(WorkerFlows, DownloadFonts) {
  TestSimulator sim;
  TempDir dir;
  const QByteArray gb = toolsupport::toQt(toolsupport::Pattern(700, 1));
  const QByteArray big5 = toolsupport::toQt(toolsupport::Pattern(256, 2));
  const QString first = dir.write("(10000)gb2312.bin", gb);
  const QString second = dir.write("(20000)big5.bin", big5);
  WorkController controller;

  Recorder recorder(controller.workObject());
  emit controller.doDownloadFonts(
      sim.port(), sim.proto(),
      {{0x2D, 0x10000, first, QByteArray()}, {0x2D, 0x20000, second, QByteArray()}});
  ASSERT_TRUE(recorder.waitFor("onDownloadFontsFinished"));
  // A font download runs as a flash write inside it. The write's finished signal comes first, then
  // the font request's own, and each brings its own result.
  EXPECT_EQ(recorder.finished(), QStringList({"onWriteFlashFinished", "onDownloadFontsFinished"}));
  const QStringList messages = recorder.messages();
  // The last step of a transfer always comes, whatever came between.
  EXPECT_TRUE(messages.contains(QStringLiteral("(10000)gb2312.bin...73.14%")));
  EXPECT_TRUE(messages.contains(QStringLiteral("(20000)big5.bin...0.00%")));
  EXPECT_TRUE(messages.last().startsWith(QStringLiteral("All Download Success Used Time ")));
  EXPECT_EQ(toolsupport::toQt(sim->flash(0x10000, 700)), gb);
  EXPECT_EQ(toolsupport::toQt(sim->flash(0x20000, 256)), big5);
  EXPECT_EQ(recorder.results(), QList<KxJobResult>({{KxJob::WriteFlash, KxJobFailure::None},
                                                    {KxJob::DownloadFonts, KxJobFailure::None}}));
}

// Every file in the list is checked before any port is opened, so a missing second file stops the
// request with nothing sent, not even the first font.
TEST(WorkerFlows, FontListWithAMissingSecondFileWritesNothing) {
  TestSimulator sim;
  TempDir dir;
  const QString first = dir.write("(10000)gb2312.bin", QByteArray(300, 'g'));
  const QString missing = dir.path() + QStringLiteral("/(20000)big5.bin");
  WorkController controller;

  Recorder recorder(controller.workObject());
  emit controller.doDownloadFonts(
      sim.port(), sim.proto(),
      {{0x2D, 0x10000, first, QByteArray()}, {0x2D, 0x20000, missing, QByteArray()}});
  ASSERT_TRUE(recorder.waitFor("onDownloadFontsFinished"));
  // The missing path appears in both lines: after the prefix and in the reason.
  EXPECT_EQ(recorder.messages(), QStringList({QStringLiteral("Unable Read File ") + missing,
                                              QStringLiteral("No such file: ") + missing}));
  EXPECT_EQ(recorder.finished(), QStringList({"onDownloadFontsFinished"}));
  EXPECT_EQ(recorder.results(),
            QList<KxJobResult>({{KxJob::DownloadFonts, KxJobFailure::FileUnreadable}}));
  // Nothing reached the device, so the first, readable file was not written either.
  EXPECT_EQ(sim->counters().bytes_received, 0u);
}

TEST(WorkerFlows, CancelEndsStopAtBoot) {
  mvsim::SimConfig config = TestSimulator::udpConfig();
  // The device never answers, so the worker keeps sending and waiting until something stops it.
  config.device.boot_answer = false;  // the device never reaches its boot loader
  TestSimulator sim(config);
  WorkController controller;

  Recorder recorder(controller.workObject());
  emit controller.doStopAtBoot(sim.port(), sim.proto());
  // Waiting for this line first makes the cancel arrive while the worker is already in its waiting
  // loop, not before the request starts.
  ASSERT_TRUE(recorder.waitForMessage(QStringLiteral("Sending a...")));
  // The call is made from a thread other than the worker's and joined, so it has returned before
  // the test waits for the finished signal. The handle must stay valid from another thread while
  // the request runs.
  std::thread canceller(
      [&controller] { MV_Proto_SetWorkEnabled(controller.workObject()->handle(), 0); });
  canceller.join();
  ASSERT_TRUE(recorder.waitFor("onStopAtBootFinished"));
  EXPECT_EQ(recorder.messages().mid(2), QStringList({"Sending a...", "Failed to stop at boot"}));
  // A cancelled stop-at-boot ends with the NoAnswer failure.
  EXPECT_EQ(recorder.results(), QList<KxJobResult>({{KxJob::StopAtBoot, KxJobFailure::NoAnswer}}));
}

TEST(WorkerFlows, CancelEndsTransfersWithoutSuccessLines) {
  // Matches "<transfer> stopped at 0x<address>: cancelled" without fixing the address, which
  // depends on timing.
  const auto stoppedByCancel = [](const QString &line, const char *transfer) {
    return line.startsWith(QLatin1String(transfer) + QStringLiteral(" stopped at 0x")) &&
           line.endsWith(QStringLiteral(": cancelled"));
  };
  mvsim::SimConfig config = TestSimulator::udpConfig();
  // 1 MiB in 256-byte packets is 4096 replies at 5 ms each, at least 20 s, so the cancel always
  // lands well before the transfer ends.
  config.faults.delay = 1;  // every reply 5 ms late: a long transfer
  config.faults.delay_ms = 5;
  TestSimulator sim(config);
  TempDir dir;
  const QString file = dir.write("big.bin", QByteArray(1 << 20, 'z'));
  WorkController controller;

  const auto cancelFromAnotherThread = [&controller] {
    std::thread([&controller] {
      MV_Proto_SetWorkEnabled(controller.workObject()->handle(), 0);
    }).join();
  };

  Recorder update(controller.workObject());
  emit controller.doUpdateProgram(sim.port(), sim.proto(), {0x2F, 0x2E, file});
  // The cancel is sent only after the transfer has reported progress, so it stops a transfer
  // already under way rather than the port open.
  ASSERT_TRUE(update.waitForStep(QStringLiteral("big.bin..."), 1));
  cancelFromAnotherThread();
  ASSERT_TRUE(update.waitFor("onUpdateProgramFinished"));
  EXPECT_FALSE(update.messages().contains(QStringLiteral("Download Success")));
  EXPECT_TRUE(stoppedByCancel(update.messages().last(), "Download"))
      << update.messages().last().toStdString();
  // The device must not see a whole program, since it was cut short.
  EXPECT_FALSE(sim->program_complete());
  EXPECT_EQ(update.results(),
            QList<KxJobResult>({{KxJob::UpdateProgram, KxJobFailure::TransferStopped}}));

  Recorder read(controller.workObject());
  // The same controller serves the read after the cancelled update. The cancel must not stop later
  // requests from running.
  emit controller.doReadFlash(sim.port(), sim.proto(), {0x2C, 0, 1 << 20});
  ASSERT_TRUE(read.waitForStep(QStringLiteral("Reading..."), 1));
  cancelFromAnotherThread();
  ASSERT_TRUE(read.waitFor("onReadFlashFinished"));
  EXPECT_FALSE(read.readResult());
  EXPECT_FALSE(read.messages().contains(QStringLiteral("Read Success")));
  EXPECT_TRUE(stoppedByCancel(read.messages().last(), "Read"))
      << read.messages().last().toStdString();
  EXPECT_EQ(read.results(),
            QList<KxJobResult>({{KxJob::ReadFlash, KxJobFailure::TransferStopped}}));
}

// Going by the rows, the "PaketSize:" key is matched in any letter case and spaces around the
// number are allowed. A key followed by something that is not a number gives 0. No key at all
// gives -1, and so does the "PacketSize" spelling.
TEST(WorkerFlows, PacketSizeFromTheDeviceText) {
  static const struct {
    const char *deviceText;
    int size;
  } cases[] = {
      /* 0 */ {"MV-80 V2.1 PaketSize:1024", 1024},
      /* 1 */ {"MV-80 paketsize:  2048  ", 2048},
      /* 2 */ {"MV-80 PAKETSIZE:4096", 4096},
      /* 3 */ {"MV-80 PaketSize:12ab", 0},
      /* 4 */ {"MV-80 PaketSize:", 0},
      /* 5 */ {"MV-80 V2.1", -1},
      /* 6 */ {"MV-80 PacketSize:1024", -1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    mvsim::SimConfig config = TestSimulator::udpConfig();
    config.device.device_text = cases[i].deviceText;
    TestSimulator sim(config);
    // A worker with no controller runs the open and the query on the test's own thread, so the
    // calls return their results directly.
    WorkObject worker;  // run here, in the test's thread
    worker.doOpenPort(sim.port(), sim.proto());
    EXPECT_EQ(worker.doGetPacketSize(0xFF, 1000, 1000), cases[i].size) << "row " << i;
    // The port is closed before the simulator of this row goes away, so the next row opens a fresh
    // one.
    worker.closePort();
  }
  // No answer at all.
  TestSimulator sim;
  WorkObject worker;
  worker.doOpenPort(sim.port(), sim.proto());
  // The simulator stops only after the port is open, so the query itself gets no answer and yields
  // -1.
  sim->stop();
  EXPECT_EQ(worker.doGetPacketSize(0xFF, 100, 100), -1);
}

TEST(WorkerFlows, NoBaudRateChangeOverTheNetwork) {
  TestSimulator sim;
  KxProtoParameters proto = sim.proto();
  // 1500000 is far above the port's rate, so the missing 0x002B packets show that no rate change
  // happens over the network at all.
  proto.transferBaudrate = 1500000;  // only a serial port is ever raised
  WorkController controller;
  Recorder recorder(controller.workObject());
  emit controller.doReadFlash(sim.port(), proto, {0x2C, 0, 16});
  ASSERT_TRUE(recorder.waitFor("onReadFlashFinished"));
  EXPECT_TRUE(recorder.readResult());
  // 0x002B packets are the ones the serial read counts as two, one for the raise and one for the
  // restore. None are sent here.
  EXPECT_EQ(sim->counters().packets_of(0x002B), 0u);
}

// Boot-loader lines are passed to the target given as the second argument, not to the caller. A
// null line or a null target is dropped without a signal.
TEST(WorkerFlows, DownloadBootMessagesGoToTheGivenWorkObject) {
  WorkObject caller, target;
  QStringList lines;
  QObject::connect(&target, &WorkObject::onMessage, [&lines](const QString &m) { lines << m; });
  caller.onDownloadBootMessage("Synchronized", &target);
  caller.onDownloadBootMessage(nullptr, &target);
  caller.onDownloadBootMessage("lost", nullptr);
  EXPECT_EQ(lines, QStringList({"Synchronized"}));
}

// ---- serial speed-up and USB packet size ------------------------------------

// Queues doWriteFlash in the worker thread.
void queueWriteFlash(WorkController &controller, const KxIOPortConfiguration &port,
                     const KxProtoParameters &proto, const QList<KxWriteFlashParameters> &list) {
  // Emitting the controller signal carries the list to the worker's thread through the queued
  // connection, the same path the front end uses.
  emit controller.doWriteFlash(port, proto, list);
}

// One change of rate gives three lines: the request to the device, the device's confirmation, and
// the local port switched to match.
QStringList rateChange(int baud) {
  return {QStringLiteral("Changing Device Baudrate To %1").arg(baud),
          QStringLiteral("Change Device Baudrate To %1 Success").arg(baud),
          QStringLiteral("Set Local Baudrate To %1 Success").arg(baud)};
}

// The link starts at 9600 and the transfer rate is 115200. The rate is raised before the read and
// put back after its success line but before the line with the time used.
TEST(SerialTransfers, ReadFlashRaisesTheRateAndRestoresIt) {
  TestSimulator sim(TestSimulator::ptyConfig(9600));
  const Bytes stored = toolsupport::Pattern(300, 6);
  sim->fill_flash(0x800, stored);
  WorkController controller;

  Recorder recorder(controller.workObject());
  emit controller.doReadFlash(sim.serialPort(9600), sim.proto(), {0x2C, 0x800, 300});
  ASSERT_TRUE(recorder.waitFor("onReadFlashFinished"));
  const QString where = QString::fromStdString(sim->pty_path());
  EXPECT_EQ(recorder.messages(),
            QStringList({"Opening Port ... " + where, "Open Port Success " + where}) +
                rateChange(115200) +
                QStringList({"Reading...0.00%", "Reading...85.33%", "Read Success"}) +
                rateChange(9600) + QStringList({"Read Success Used Time 00:00"}));
  EXPECT_TRUE(recorder.readResult());
  EXPECT_EQ(recorder.readData(), toolsupport::toQt(stored));
  // The device's line ends back at its starting rate.
  EXPECT_EQ(sim->line_rate(), 9600u);
  // Two rate changes, one up and one back down.
  EXPECT_EQ(sim->counters().packets_of(0x002B), 2u);
}

// Unlike the read, the update leaves the line at 115200 afterwards: there is no second rate block,
// and the final rate stays raised.
TEST(SerialTransfers, UpdateProgramStaysAtTheTransferRate) {
  TestSimulator sim(TestSimulator::ptyConfig(9600));
  TempDir dir;
  // Two windows: the first and the last step, both always shown.
  const QByteArray program = toolsupport::toQt(toolsupport::Pattern(500, 8));
  const QString file = dir.write(QStringLiteral("fw.bin"), program);
  WorkController controller;

  Recorder recorder(controller.workObject());
  emit controller.doUpdateProgram(sim.serialPort(9600), sim.proto(), {0x2F, 0x2E, file});
  ASSERT_TRUE(recorder.waitFor("onUpdateProgramFinished"));
  const QStringList messages = recorder.messages();
  // 9 lines: the two opening lines, three rate lines, two steps, "Download Success" and the
  // closing update line.
  ASSERT_EQ(messages.size(), 9);
  EXPECT_EQ(messages.mid(2, 3), rateChange(115200));
  EXPECT_EQ(messages.mid(5, 3),
            QStringList({"fw.bin...0.00%", "fw.bin...51.20%", "Download Success"}));
  EXPECT_EQ(messages.at(8), QStringLiteral("Update Success Used Time 00:00"));
  EXPECT_EQ(toolsupport::toQt(sim->program()), program);
  EXPECT_EQ(sim->line_rate(), 115200u);
}

// The write puts the 19200 rate back before its closing success line, so the final line comes
// after the second rate block.
TEST(SerialTransfers, WriteFlashRestoresTheRateBeforeItsSuccessLine) {
  TestSimulator sim(TestSimulator::ptyConfig(19200));
  const QByteArray data(256, 'w');
  WorkController controller;

  Recorder recorder(controller.workObject());
  queueWriteFlash(controller, sim.serialPort(19200), sim.proto(),
                  {{0x2D, 0x4000, QStringLiteral("w.bin"), data}});
  ASSERT_TRUE(recorder.waitFor("onWriteFlashFinished"));
  const QStringList messages = recorder.messages();
  // 11 lines: the two opening lines, three raise lines, one step with its success line, three
  // restore lines and the closing line.
  ASSERT_EQ(messages.size(), 11);
  EXPECT_EQ(messages.mid(2, 3), rateChange(115200));
  EXPECT_EQ(messages.mid(5, 2), QStringList({"w.bin...0.00%", "Download Success"}));
  EXPECT_EQ(messages.mid(7, 3), rateChange(19200));
  EXPECT_EQ(messages.at(10), QStringLiteral("All Download Success Used Time 00:00"));
  EXPECT_EQ(toolsupport::toQt(sim->flash(0x4000, 256)), data);
  EXPECT_EQ(sim->line_rate(), 19200u);
}

TEST(SerialTransfers, NoRaiseAtOrAboveTheTransferRate) {
  TestSimulator sim(TestSimulator::ptyConfig(115200));
  WorkController controller;
  // A port already at 115200 or above is never raised, and it is not lowered to the transfer rate
  // either.
  for (const int baud : {115200, 230400}) {
    Recorder recorder(controller.workObject());
    emit controller.doReadFlash(sim.serialPort(baud), sim.proto(), {0x2C, 0, 16});
    ASSERT_TRUE(recorder.waitFor("onReadFlashFinished"));
    EXPECT_TRUE(recorder.readResult()) << baud;
  }
  // No rate packet was sent for either port speed.
  EXPECT_EQ(sim->counters().packets_of(0x002B), 0u);
}

TEST(SerialTransfers, AFailedRaiseEndsTheRequest) {
  mvsim::SimConfig config = TestSimulator::ptyConfig(9600);
  // The device hears every packet and never replies, so the very first step, the rate change,
  // fails.
  config.faults.drop = 1;  // the device hears but never answers
  TestSimulator sim(config);
  KxProtoParameters proto = sim.proto();
  proto.recvTimeout = 100;
  WorkController controller;

  Recorder read(controller.workObject());
  emit controller.doReadFlash(sim.serialPort(9600), proto, {0x2C, 0, 16});
  ASSERT_TRUE(read.waitFor("onReadFlashFinished"));
  // The request ends right after the failed raise, with no read attempted.
  EXPECT_EQ(read.messages().mid(2), QStringList({"Changing Device Baudrate To 115200",
                                                 "Change Device Baudrate To 115200 Failed"}));
  EXPECT_FALSE(read.readResult());
  EXPECT_EQ(read.results(), QList<KxJobResult>({{KxJob::ReadFlash, KxJobFailure::BaudrateChange}}));

  Recorder write(controller.workObject());
  queueWriteFlash(controller, sim.serialPort(9600), proto,
                  {{0x2D, 0, QStringLiteral("w.bin"), QByteArray(16, 'w')}});
  ASSERT_TRUE(write.waitFor("onWriteFlashFinished"));
  EXPECT_EQ(write.messages().mid(2), QStringList({"Changing Device Baudrate To 115200",
                                                  "Change Device Baudrate To 115200 Failed"}));
  // The write fails in the same way and sends no data packet.
  EXPECT_EQ(sim->counters().packets_of(0x002D), 0u);
  EXPECT_EQ(write.results(),
            QList<KxJobResult>({{KxJob::WriteFlash, KxJobFailure::BaudrateChange}}));
}

TEST(SerialTransfers, ADeviceThatGoesAwayEndsTheTransfer) {
  // A pseudo-terminal with nobody answering: the worker's packets go out, and the test decides
  // when the link dies.
  PtyPair device;  // hears the packets, never acknowledges them
  KxProtoParameters proto = KxDefaultProtoParameters(115200, 0xFF, 1, 256);
  // A 60 s time-out is far longer than the test waits, so the hang-up is the only thing that can
  // end the transfer here.
  proto.recvTimeout = 60000;  // only the hang-up can end the wait
  WorkController controller;

  Recorder recorder(controller.workObject());
  queueWriteFlash(controller,
                  KxSerialPortConfiguration(QString::fromStdString(device.SlavePath()), 115200),
                  proto, {{0x2D, 0x1000, QStringLiteral("w.bin"), QByteArray(1024, 'w')}});
  ASSERT_TRUE(recorder.waitForMessage(QStringLiteral("w.bin...0.00%")));
  // Reading one packet's worth (256 data + 12) makes sure the first packet is in flight before the
  // link is cut.
  ASSERT_FALSE(device.Read(256 + 12).empty());
  // Closing the master end hangs up the worker's side, which must end the wait and the transfer.
  device.CloseMaster();
  ASSERT_TRUE(recorder.waitFor("onWriteFlashFinished"));
  EXPECT_EQ(recorder.messages().last(),
            QStringLiteral("Download stopped at 0x00001000: the link closed"));
  EXPECT_EQ(recorder.results(),
            QList<KxJobResult>({{KxJob::WriteFlash, KxJobFailure::TransferStopped}}));
}

// A USB printer in a fake device tree whose node is the simulator's
// pseudo-terminal.
class UsbPrinterSimulator {
 public:
  // sim_ is built in the initialiser list from the adjusted configuration. Its pseudo-terminal
  // path therefore exists when the body links the fake usb/lp0 node to it.
  explicit UsbPrinterSimulator(uint32_t devicePacketSize) : sim_(config(devicePacketSize)) {
    tree_.AddUsbPrinter(FakeDeviceTree::UsbPrinter());
    tree_.LinkNode("usb/lp0", sim_->pty_path());
  }
  TestSimulator &sim() { return sim_; }
  KxIOPortConfiguration port() const {
    // The device text for this port matches the "Open Port Success" line that the negotiation test
    // expects.
    return KxUsbPortConfiguration(QStringLiteral("VID:0x0483,PID:0x5720"));
  }

 private:
  // The simulator uses a 115200 pseudo-terminal, so no rate raise is needed. Only the packet size
  // named in its device text changes.
  static mvsim::SimConfig config(uint32_t devicePacketSize) {
    mvsim::SimConfig config = TestSimulator::ptyConfig(115200);
    config.device.packet_size = devicePacketSize;
    return config;
  }
  // tree_ is declared before sim_, so it is built first and destroyed last, after the simulator
  // behind its node.
  FakeDeviceTree tree_;
  TestSimulator sim_;
};

TEST(UsbTransfers, PacketSizeNegotiation) {
  static const struct {
    // Packet size the device text names; 0 means it names none.
    uint32_t deviceSize;  // 0: the device text names none
    // Packet size set in the protocol parameters before the write.
    uint32_t configuredSize;
    // Number of data packets expected for the 3072 bytes.
    uint64_t packets;  // data packets for 3072 bytes
    // Whether the third line announces the change to 1024.
    bool announced;
  } cases[] = {
      /* 0 */ {1024, 256, 3, true},
      /* 1 */ {0, 256, 12, false},
      /* 2 */ {1024, 512, 6, false},  // only the default gives way
  };
  // 3072 bytes make 3 packets of 1024, 6 of 512 or 12 of 256, which makes the size in use visible
  // in the packet count.
  const QByteArray data = toolsupport::toQt(toolsupport::Pattern(3072, 4));
  for (size_t i = 0; i < std::size(cases); ++i) {
    UsbPrinterSimulator usb(cases[i].deviceSize);
    KxProtoParameters proto = usb.sim().proto();
    proto.packetSize = cases[i].configuredSize;
    // A new controller per row, since each row brings its own simulator and fake device tree.
    WorkController controller;
    Recorder recorder(controller.workObject());
    queueWriteFlash(controller, usb.port(), proto,
                    {{0x2D, 0x10000, QStringLiteral("font.bin"), data}});
    ASSERT_TRUE(recorder.waitFor("onWriteFlashFinished")) << "row " << i;
    const QStringList messages = recorder.messages();
    ASSERT_GE(messages.size(), 3) << "row " << i;
    EXPECT_EQ(messages.at(1), QStringLiteral("Open Port Success VID:0x0483,PID:0x5720"));
    // Only when the device's size replaces the configured one does the third line announce it.
    EXPECT_EQ(messages.at(2) == QStringLiteral("Set PacketSize To 1024"), cases[i].announced)
        << "row " << i;
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("All Download Success"))) << "row " << i;
    EXPECT_EQ(usb.sim()->counters().packets_of(0x002D), cases[i].packets) << "row " << i;
    EXPECT_EQ(toolsupport::toQt(usb.sim()->flash(0x10000, 3072)), data) << "row " << i;
    // USB transfers never send a rate-change packet.
    EXPECT_EQ(usb.sim()->counters().packets_of(0x002B), 0u) << "row " << i;
  }
}

// ---- verified writes and the pace of progress ---------------------------

TEST(VerifiedWrites, WriteAgainWhatTheFlashGotWrong) {
  // The device stores its second write packet wrongly: the second half of
  // the entry, whose first byte is at 0x1100.
  static const struct {
    // Retry count for the row; 1 means the first write is the only attempt.
    uint32_t retries;
    QStringList afterWrite;  // the lines after the entry's first write
    // Failure expected in the single write result.
    KxJobFailure failure;
  } cases[] = {
      /* 0 */ {20,
               {"Verifying...0.00%", "Verifying...50.00%",
                "Verify Failed at 0x00001100, writing again", "w.bin...0.00%", "Download Success",
                "Verifying...0.00%", "Verify Success", "All Download Success Used Time 00:00"},
               KxJobFailure::None},
      // One attempt: the first write was it.
      /* 1 */
      {1,
       {"Verifying...0.00%", "Verifying...50.00%", "Verify Failed at 0x00001100"},
       KxJobFailure::VerifyFailed},
  };
  const QByteArray data = toolsupport::toQt(toolsupport::Pattern(512, 7));
  for (size_t i = 0; i < std::size(cases); ++i) {
    mvsim::SimConfig config = TestSimulator::udpConfig();
    // Value 2 spoils the second write packet, which covers 0x1100..0x11FF of the 512-byte entry at
    // 0x1000.
    config.faults.corrupt_write = 2;
    TestSimulator sim(config);
    KxProtoParameters proto = sim.proto();
    proto.verify = true;
    proto.retryCount = cases[i].retries;
    WorkController controller;
    Recorder recorder(controller.workObject());
    queueWriteFlash(controller, sim.port(), proto, {{0x2D, 0x1000, QStringLiteral("w.bin"), data}});
    // Whether the flash was repaired or not, the request always ends with the write's finished
    // signal.
    ASSERT_TRUE(recorder.waitFor("onWriteFlashFinished")) << "row " << i;
    EXPECT_EQ(
        recorder.messages().mid(2),
        QStringList({"w.bin...0.00%", "w.bin...50.00%", "Download Success"}) + cases[i].afterWrite)
        << "row " << i;
    EXPECT_EQ(recorder.results(), QList<KxJobResult>({{KxJob::WriteFlash, cases[i].failure}}))
        << "row " << i;
    const bool repaired = cases[i].failure == KxJobFailure::None;
    // The flash matches the data only when the rewrite happened.
    EXPECT_EQ(toolsupport::toQt(sim->flash(0x1000, 512)) == data, repaired) << "row " << i;
    // Only the spoilt packet is read back and written again.
    EXPECT_EQ(sim->counters().packets_of(0x002D), repaired ? 3u : 2u) << "row " << i;
    EXPECT_EQ(sim->counters().packets_of(0x002C), repaired ? 3u : 2u) << "row " << i;
    // Only one write was spoilt, so the rewritten packet arrives intact and its check passes.
    EXPECT_EQ(sim->counters().writes_corrupted, 1u) << "row " << i;
  }
}

// 1 spoils the first write packet, at the font's own address 0x30000. A verified font download
// must find it and write it again.
TEST(VerifiedWrites, FontsAreVerifiedToo) {
  mvsim::SimConfig config = TestSimulator::udpConfig();
  config.faults.corrupt_write = 1;
  TestSimulator sim(config);
  TempDir dir;
  const QByteArray font = toolsupport::toQt(toolsupport::Pattern(300, 4));
  const QString file = dir.write("(30000)gb2312.bin", font);
  KxProtoParameters proto = sim.proto();
  proto.verify = true;
  WorkController controller;

  Recorder recorder(controller.workObject());
  emit controller.doDownloadFonts(sim.port(), proto, {{0x2D, 0x30000, file, QByteArray()}});
  ASSERT_TRUE(recorder.waitFor("onDownloadFontsFinished"));
  EXPECT_TRUE(
      recorder.messages().contains(QStringLiteral("Verify Failed at 0x00030000, writing again")));
  EXPECT_EQ(toolsupport::toQt(sim->flash(0x30000, 300)), font);
  // The font passes through a verified flash write, so the repair is reported as a successful
  // write followed by the font result.
  EXPECT_EQ(recorder.results(), QList<KxJobResult>({{KxJob::WriteFlash, KxJobFailure::None},
                                                    {KxJob::DownloadFonts, KxJobFailure::None}}));
}

TEST(ProgressPace, AtMostAboutTwentyStepsASecondAndAlwaysTheLast) {
  mvsim::SimConfig config = TestSimulator::udpConfig();
  config.faults.delay = 1;  // every reply 1 ms late: 1024 packets take over a second
  config.faults.delay_ms = 1;
  TestSimulator sim(config);
  // 256 KiB is 262144 bytes, 1024 packets of 256.
  const int size = 256 << 10;
  const QByteArray data = toolsupport::toQt(toolsupport::Pattern(size, 2));
  WorkController controller;

  Recorder recorder(controller.workObject());
  QElapsedTimer timer;
  timer.start();
  queueWriteFlash(controller, sim.port(), sim.proto(), {{0x2D, 0, QStringLiteral("p.bin"), data}});
  ASSERT_TRUE(recorder.waitFor("onWriteFlashFinished"));
  const qint64 elapsedMs = timer.elapsed();
  ASSERT_EQ(recorder.results(), QList<KxJobResult>({{KxJob::WriteFlash, KxJobFailure::None}}));

  const QList<Step> steps = recorder.steps();
  ASSERT_GE(steps.size(), 3);  // some between the first and the last
  // One every 50 ms at most, besides the first and the held-back last.
  EXPECT_LE(steps.size(), elapsedMs / 50 + 2) << elapsedMs << " ms";
  EXPECT_EQ(steps.first(), (Step{"p.bin...", 0, size}));
  // The last step reported is the offset of the final packet, 262144 - 256 = 261888, which shows
  // as 99.90%.
  EXPECT_EQ(steps.last(), (Step{"p.bin...", size - 256, size}));
  // Each step is still followed by its line.
  QStringList lines;
  for (int i = 0; i < steps.size(); ++i) {
    if (i > 0) {
      EXPECT_GT(steps.at(i).done, steps.at(i - 1).done);
    }
    // Each step's line is rebuilt with two decimals from its done count over the size. The
    // messages must be exactly these lines, in order, followed by "Download Success".
    lines << QStringLiteral("p.bin...") +
                 QString::asprintf("%.2f%%", steps.at(i).done * 100.0 / static_cast<double>(size));
  }
  EXPECT_EQ(recorder.messages().mid(2, lines.size() + 1),
            lines + QStringList({QStringLiteral("Download Success")}));
}

}  // namespace

int main(int argc, char **argv) {
  // The application object must exist before any test runs: tests read the application's path and
  // start workers whose threads rely on it.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // Runs every test that InitGoogleTest selected, and its result becomes the process exit code.
  return RUN_ALL_TESTS();
}

#include "tool_core_test.moc"
