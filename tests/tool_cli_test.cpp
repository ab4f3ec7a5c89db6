// quorvel-cli as a script sees it: exit status, standard output and the
// message lines on standard error, against the simulator over UDP.
#include "HexDump.h"
#include "InputFile.h"
#include "support/fake_devices.h"
#include "support/pty_pair.h"
#include "tool_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <optional>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using toolsupport::TempDir;
using toolsupport::TestSimulator;

// status stays -1 when the process hung or did not exit normally, so it cannot be mistaken for an
// exit code. errLines holds standard error split into lines.
struct CliRun {
  int status = -1;
  QByteArray out;
  QStringList errLines;
};

// A run that does not end within a minute counts as hung: killed, status -1.
CliRun runProgram(const QString &program, const QStringList &arguments) {
  QProcess process;
  process.start(program, arguments);
  CliRun run;
  // If waitForFinished times out, the process is killed and waited for again before the QProcess
  // is destroyed, and the run is returned with status -1 and no output.
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  // A crash gives -1 here, as a hang does.
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput();
  // SkipEmptyParts drops the empty piece after the final newline, so the whole list can be
  // compared with an exact list of messages.
  run.errLines = QString::fromUtf8(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
  return run;
}

// QUORVEL_CLI must expand to a string literal, as QStringLiteral needs one.
CliRun runCli(const QStringList &arguments) {
  return runProgram(QStringLiteral(QUORVEL_CLI), arguments);
}

// The simulator's own UDP port on loopback; the result is a list so that callers can append the
// job and its arguments with <<.
QStringList netArgs(TestSimulator &sim) {
  return {QStringLiteral("-n"), QStringLiteral("127.0.0.1"), QStringLiteral("-P"),
          QString::number(sim->udp_port())};
}

TEST(QuorvelCli, TestSucceedsAndShowsTheDeviceText) {
  TestSimulator sim;
  const CliRun run = runCli(netArgs(sim) << QStringLiteral("test"));
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.isEmpty());
  const QString where = QStringLiteral("127.0.0.1:%1").arg(sim->udp_port());
  EXPECT_EQ(run.errLines, QStringList({"Opening Port ... " + where, "Open Port Success " + where,
                                       "Communicating...", "Find Printer MORVANE-SIM V1.0"}));
}

TEST(QuorvelCli, NobodyListening) {
  TestSimulator sim;
  // The arguments are taken before stop(), so they name a port on which nothing answers any more.
  const QStringList args = netArgs(sim);
  sim->stop();
  // A 50 ms receive time-out and 2 retries keep the failure quick. Only the last two lines are
  // checked, since the lines before them are not fixed here.
  const CliRun run = runCli(args + QStringList({"--recv-timeout", "50", "--retries", "2", "test"}));
  EXPECT_EQ(run.status, 1);
  ASSERT_GE(run.errLines.size(), 2);
  EXPECT_EQ(run.errLines.mid(run.errLines.size() - 2),
            QStringList({"Communication Failed", "quorvel-cli: test failed"}));
}

// Every file is checked before a job starts, whoever reads it: nothing that
// would keep quorvel-cli reading or waiting (a device, a FIFO nobody
// writes) reaches the worker.
TEST(QuorvelCli, FilesThatCannotBeSent) {
  TestSimulator sim;
  TempDir dir;
  // More than the 4 GiB a transfer's length can count.
  const std::vector<toolsupport::UnsendableFile> files =
      toolsupport::unsendableFiles(dir, (qint64(1) << 32) + 1);
  // For each job and each file, update-program takes the bare path and the others take "0x1000=" +
  // path. The spec itself parses, so only the file check can reject it. The large file has 2^32 +
  // 1 = 4294967297 bytes, one more than 32 bits can count.
  for (const char *job : {"write", "fonts", "update-program"}) {
    for (size_t i = 0; i < files.size(); ++i) {
      const QString spec = QString::fromLatin1(job) == QLatin1String("update-program")
                               ? files[i].path
                               : QStringLiteral("0x1000=") + files[i].path;
      const CliRun run = runCli(netArgs(sim) << QString::fromLatin1(job) << spec);
      EXPECT_EQ(run.status, 1) << job << " row " << i;
      EXPECT_EQ(run.errLines, QStringList({"quorvel-cli: " + files[i].reason}))
          << job << " row " << i;
    }
  }
  // Zero bytes over every row shows that no rejected job sent anything.
  EXPECT_EQ(sim->counters().bytes_received, 0u);
}

TEST(QuorvelCli, UpdateProgram) {
  TestSimulator sim;
  TempDir dir;
  // 3000 bytes from toolsupport::pattern, written to a file and compared with the simulator's
  // program afterwards.
  const QByteArray program = toolsupport::toQt(toolsupport::pattern(3000, 4));
  const QString file = dir.write(QStringLiteral("app.bin"), program);
  const CliRun run = runCli(netArgs(sim) << QStringLiteral("update-program") << file);
  EXPECT_EQ(run.status, 0);
  ASSERT_FALSE(run.errLines.isEmpty());
  EXPECT_TRUE(run.errLines.last().startsWith(QStringLiteral("Update Success Used Time ")));
  // Not a terminal: the first and the last step are lines of their own.
  const int first = run.errLines.indexOf(QStringLiteral("app.bin...0.00%"));
  ASSERT_GE(first, 0);
  // The last step is reported at 11 * 256 = 2816 bytes, and 2816 / 3000 = 93.87%, not 100%.
  const int last = run.errLines.indexOf(QStringLiteral("app.bin...93.87%"));
  ASSERT_GT(last, first);
  // "Download Success" must follow the last step directly.
  EXPECT_EQ(run.errLines.value(last + 1), QStringLiteral("Download Success"));
  EXPECT_EQ(toolsupport::toQt(sim->program()), program);
}

TEST(QuorvelCli, ProgressOnATerminalIsOneLiveLine) {
  TestSimulator sim;
  TempDir dir;
  const QString file = dir.write(QStringLiteral("app.bin"), QByteArray(3000, 'p'));
  PtyPair terminal;
  // Held open so that the terminal does not hang up when quorvel-cli exits.
  const int slave = open(terminal.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  QProcess process;
  // Standard error goes to the pseudo-terminal's slave, so quorvel-cli writes its progress to a
  // terminal.
  process.setStandardErrorFile(QString::fromStdString(terminal.SlavePath()));
  process.start(QStringLiteral(QUORVEL_CLI), netArgs(sim)
                                                 << QStringLiteral("update-program") << file);
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0);
  const std::vector<uint8_t> bytes = terminal.Read(1 << 16, 500);
  close(slave);

  const QByteArray shownBytes(reinterpret_cast<const char *>(bytes.data()),
                              static_cast<int>(bytes.size()));
  const QStringList lines = QString::fromUtf8(shownBytes).split('\n', Qt::SkipEmptyParts);
  // Five lines: the progress line is index 2, followed by "Download Success" and the update
  // result. The join with '|' shows every line when the count is wrong.
  ASSERT_EQ(lines.size(), 5) << lines.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(lines.at(3), QStringLiteral("Download Success"));
  EXPECT_TRUE(lines.at(4).startsWith(QStringLiteral("Update Success Used Time ")));
  // One redrawn line: of the steps at every 256 bytes those the worker
  // delivered, the first and the last always, each percentage from the byte
  // counts; none of the steps' message lines.
  const QStringList steps = lines.at(2).split(QStringLiteral("\r\033[K"), Qt::SkipEmptyParts);
  ASSERT_GE(steps.size(), 2) << lines.at(2).toStdString();
  QStringList percentages;
  // The expected steps at 0, 256, ... 2816 bytes, i from 0 to 11; %6.2f right-aligns them in six
  // columns, for example "  0.00%" and " 93.87%".
  for (int i = 0; i < 12; ++i) {
    percentages << QStringLiteral("app.bin...") +
                       QString::asprintf("%6.2f%%", i * 256 * 100.0 / 3000);
  }
  EXPECT_TRUE(steps.first().startsWith(percentages.first())) << steps.first().toStdString();
  EXPECT_TRUE(steps.last().startsWith(percentages.last())) << steps.last().toStdString();
  // Each step must start with one of the expected texts later than the one before, so steps may be
  // skipped but never repeated or reordered; next++ moves past the match.
  int next = 0;
  for (const QString &step : steps) {
    while (next < percentages.size() && !step.startsWith(percentages.at(next))) ++next;
    EXPECT_LT(next++, percentages.size()) << "out of order: " << step.toStdString();
  }
}

TEST(QuorvelCli, ProgressLinesWithoutATerminal) {
  mvsim::SimConfig config = TestSimulator::udpConfig();
  config.faults.delay = 1;  // every reply 4 ms late: 768 packets take over 3 s
  config.faults.delay_ms = 4;
  TestSimulator sim(config);
  TempDir dir;
  // 192 << 10 = 196608 bytes, which is 768 steps of 256.
  const int size = 192 << 10;
  const QString file = dir.write(QStringLiteral("big.bin"), QByteArray(size, 'b'));
  QElapsedTimer timer;
  timer.start();
  const CliRun run =
      runCli(netArgs(sim) << QStringLiteral("write") << QStringLiteral("0x0=") + file);
  const qint64 elapsedMs = timer.elapsed();
  EXPECT_EQ(run.status, 0);

  QStringList progress;
  for (const QString &line : run.errLines) {
    if (line.startsWith(QStringLiteral("big.bin..."))) progress << line;
  }
  ASSERT_GE(progress.size(), 3) << run.errLines.join('|').toStdString();
  EXPECT_EQ(progress.first(), QStringLiteral("big.bin...0.00%"));
  // The last step starts at 767 * 256 = 196352 bytes, and 196352 / 196608 = 99.87%.
  EXPECT_EQ(progress.last(), QStringLiteral("big.bin...99.87%"));  // 767 * 256 of 192 KiB
  EXPECT_EQ(run.errLines.value(run.errLines.indexOf(progress.last()) + 1),
            QStringLiteral("Download Success"));
  // Between the first and the last, at most one line a second.
  EXPECT_LE(progress.size() - 2, elapsedMs / 1000 + 1) << elapsedMs << " ms";
  for (int i = 1; i < progress.size(); ++i) {
    // mid(10) drops "big.bin..." (7 + 3 characters) and chopped(1) drops the '%'; each percentage
    // must be greater than the one before.
    EXPECT_GT(progress.at(i).mid(10).chopped(1).toDouble(),
              progress.at(i - 1).mid(10).chopped(1).toDouble());
  }
}

// The device stores its third write packet wrongly: at 0x1200 in a file
// written at 0x1000.
TEST(QuorvelCli, VerifyWritesAgainWhatTheFlashGotWrong) {
  // Row 0 shows the stored corruption goes unnoticed without --verify. Rows 1 and 2 write the
  // packet again and succeed. Row 3 has a single retry and fails with status 1. The third packet
  // of 256 bytes starts at 0x1000 + 2 * 256 = 0x1200.
  static const struct {
    const char *job;
    std::vector<const char *> options;
    int status;
    bool flashHoldsFile;
    const char *line;  // among the messages; none when null
  } cases[] = {
      /* 0 */ {"write", {}, 0, false, nullptr},  // unnoticed without --verify
      /* 1 */ {"write", {"--verify"}, 0, true, "Verify Failed at 0x00001200, writing again"},
      /* 2 */ {"fonts", {"--verify"}, 0, true, "Verify Failed at 0x00001200, writing again"},
      /* 3 */ {"write", {"--verify", "--retries", "1"}, 1, false, "Verify Failed at 0x00001200"},
  };
  TempDir dir;
  const QByteArray data = toolsupport::toQt(toolsupport::pattern(2048, 6));
  const QString file = dir.write(QStringLiteral("f.bin"), data);
  for (size_t i = 0; i < std::size(cases); ++i) {
    mvsim::SimConfig config = TestSimulator::udpConfig();
    config.faults.corrupt_write = 3;
    // A new simulator for each row, so flash and counters start empty.
    TestSimulator sim(config);
    QStringList args = netArgs(sim) << QString::fromLatin1(cases[i].job);
    for (const char *option : cases[i].options) args << QString::fromLatin1(option);
    const CliRun run = runCli(args << QStringLiteral("0x1000=") + file);
    EXPECT_EQ(run.status, cases[i].status) << "row " << i;
    EXPECT_EQ(toolsupport::toQt(sim->flash(0x1000, 2048)) == data, cases[i].flashHoldsFile)
        << "row " << i;
    // Exactly one stored write is corrupted in every row, the rewrite included.
    EXPECT_EQ(sim->counters().writes_corrupted, 1u) << "row " << i;
    if (cases[i].line != nullptr) {
      EXPECT_TRUE(run.errLines.contains(QString::fromLatin1(cases[i].line))) << "row " << i;
    }
    if (cases[i].status == 0) {
      EXPECT_TRUE(run.errLines.last().startsWith(QStringLiteral("All Download Success")))
          << "row " << i;
    } else {
      EXPECT_EQ(run.errLines.last(), QStringLiteral("quorvel-cli: write failed")) << "row " << i;
    }
  }
}

// Replies lost, damaged and out of order, and one write stored wrongly: a
// verified write still leaves the file in the flash.
TEST(QuorvelCli, VerifiedWriteOverALossyLink) {
  const QByteArray data = toolsupport::toQt(toolsupport::pattern(128 << 10, 9));
  TempDir dir;
  const QString file = dir.write(QStringLiteral("lossy.bin"), data);
  // Once over UDP and once over a serial pseudo-terminal at 115200 baud.
  for (const bool serial : {false, true}) {
    mvsim::SimConfig config =
        serial ? TestSimulator::ptyConfig(115200) : TestSimulator::udpConfig();
    config.faults.drop = 0.05;
    config.faults.corrupt = 0.01;
    config.faults.reorder = 0.02;
    // The 100th write packet is stored wrongly; a 128 KiB file at 256 bytes a packet has 512, so
    // it falls within the file.
    config.faults.corrupt_write = 100;
    TestSimulator sim(config);
    // At the transfer rate already: a rate change has one attempt only.
    const QStringList port =
        serial ? QStringList({"-s", QString::fromStdString(sim->pty_path()), "-b", "115200"})
               : netArgs(sim);
    // Lost replies cost a receive time-out each: short ones keep this fast.
    const CliRun run =
        runCli(port + QStringList({"--recv-timeout", "20", "write", "--verify", "0x0=" + file}));
    EXPECT_EQ(run.status, 0) << "serial " << serial;
    EXPECT_EQ(toolsupport::toQt(sim->flash(0, data.size())), data) << "serial " << serial;
    const mvsim::Counters counters = sim->counters();
    EXPECT_EQ(counters.writes_corrupted, 1u) << "serial " << serial;
    // These three counts show that each kind of fault actually happened, so a pass is not one over
    // a clean link.
    EXPECT_GT(counters.replies_dropped, 0u) << "serial " << serial;
    EXPECT_GT(counters.replies_corrupted, 0u) << "serial " << serial;
    EXPECT_GT(counters.replies_reordered, 0u) << "serial " << serial;
  }
}

TEST(QuorvelCli, WriteThenReadBack) {
  TestSimulator sim;
  TempDir dir;
  const QByteArray a = toolsupport::toQt(toolsupport::pattern(600, 1));
  const QByteArray b = toolsupport::toQt(toolsupport::pattern(300, 2));
  const QByteArray c = toolsupport::toQt(toolsupport::pattern(40, 3));
  // One address for each form of spec: hex in the name "(1A000)", ADDR=FILE, and CMD:ADDR=FILE
  // with command 0xAD.
  const QString named = dir.write(QStringLiteral("(1A000)gb2312.bin"), a);
  const QString plain = dir.write(QStringLiteral("logo.bin"), b);
  const QString other = dir.write(QStringLiteral("cfg.bin"), c);
  CliRun run =
      runCli(netArgs(sim) << QStringLiteral("write") << named << QStringLiteral("0x30000=") + plain
                          << QStringLiteral("0xAD:0x40000=") + other);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.errLines.last().startsWith(QStringLiteral("All Download Success")));
  EXPECT_EQ(toolsupport::toQt(sim->flash(0x1A000, 600)), a);
  EXPECT_EQ(toolsupport::toQt(sim->flash(0x30000, 300)), b);
  EXPECT_EQ(toolsupport::toQt(sim->flash(0x40000, 40)), c);
  // The 40-byte file fits in one packet, sent with command 0xAD.
  EXPECT_EQ(sim->counters().packets_of(0x00AD), 1u);

  const QString back = dir.path() + QStringLiteral("/back.bin");
  // With -o, read-flash writes the raw bytes to the file.
  run = runCli(netArgs(sim) << QStringLiteral("read-flash") << QStringLiteral("-a")
                            << QStringLiteral("0x1A000") << QStringLiteral("-l")
                            << QStringLiteral("600") << QStringLiteral("-o") << back);
  EXPECT_EQ(run.status, 0);
  QFile file(back);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), a);

  // The long forms with '='; without -o the 40 bytes come as a hex dump on standard output,
  // labelled from 0x30000.
  run = runCli(netArgs(sim) << QStringLiteral("read-flash") << QStringLiteral("--address=0x30000")
                            << QStringLiteral("--length=40"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(QString::fromUtf8(run.out), hexDump(b.left(40), 0x30000));
}

// Every row must end with status 2 and exactly two lines: the error and the hint to use --help.
// Row 15 shows that a limit is given in hex when the value was given in hex.
TEST(QuorvelCli, BadCommandLines) {
  static const struct {
    std::vector<const char *> args;
    const char *error;
  } cases[] = {
      /* 0 */ {{"test"}, "quorvel-cli: choose one port: --serial, --net or --usb"},
      /* 1 */
      {{"-n", "127.0.0.1", "-u", "x", "test"},
       "quorvel-cli: choose one port: --serial, --net or --usb"},
      /* 2 */ {{"-n", "127.0.0.1"}, "quorvel-cli: no job given"},
      /* 3 */ {{"-n", "127.0.0.1", "reboot"}, "quorvel-cli: unknown job 'reboot'"},
      /* 4 */
      {{"-n", "127.0.0.1", "-P", "70000", "test"},
       "quorvel-cli: bad value '70000' for --net-port (0 to 65535)"},
      /* 5 */
      {{"-n", "127.0.0.1", "--head", "FE", "test"},
       "quorvel-cli: bad value 'FE' for --head (FF or AF)"},
      /* 6 */
      {{"-n", "127.0.0.1", "read-flash", "-l", "-1"}, "quorvel-cli: bad value '-1' for --length"},
      /* 7 */
      {{"-n", "127.0.0.1", "write", "font.bin"},
       "quorvel-cli: no flash address for 'font.bin': give ADDR=FILE or name it "
       "(ADDR)name.bin"},
      /* 8 */ {{"-n", "127.0.0.1", "update-program"}, "quorvel-cli: update-program needs a file"},
      /* 9 */ {{"-n", "127.0.0.1", "test", "extra"}, "quorvel-cli: unexpected argument 'extra'"},
      /* 10 */ {{"-n", "127.0.0.1", "--bogus", "test"}, "quorvel-cli: Unknown option 'bogus'."},
      /* 11 */
      {{"-n", "127.0.0.1", "-w", "0", "test"},
       "quorvel-cli: bad value '0' for --window (1 to 65535)"},
      /* 12 */
      {{"-n", "127.0.0.1", "-w", "65536", "test"},
       "quorvel-cli: bad value '65536' for --window (1 to 65535)"},
      /* 13 */
      {{"-n", "127.0.0.1", "--packet-size=0", "test"},
       "quorvel-cli: bad value '0' for --packet-size (256 to 65535)"},
      /* 14 */
      {{"-n", "127.0.0.1", "--packet-size=65536", "test"},
       "quorvel-cli: bad value '65536' for --packet-size (256 to 65535)"},
      /* 15 */
      {{"-n", "127.0.0.1", "--packet-size=0x10000", "test"},
       "quorvel-cli: bad value '0x10000' for --packet-size (0x100 to 0xFFFF)"},
      /* 16 */
      {{"-s", "/dev/ttyS0", "-b", "0", "test"},
       "quorvel-cli: bad value '0' for --baud (1 to 2147483647)"},
      /* 17 */
      {{"-s", "/dev/ttyS0", "-b", "abc", "test"}, "quorvel-cli: bad value 'abc' for --baud"},
      /* 18 */
      {{"-s", "/dev/ttyS0", "-B", "0", "test"},
       "quorvel-cli: bad value '0' for --update-baud (1 to 2147483647)"},
      /* 19 */
      {{"-n", "foo", "test"},
       "quorvel-cli: bad value 'foo' for --net (an IPv4 address such as 192.168.1.87)"},
      /* 20 */
      {{"-n", "127.0.0.1", "write", "0x100000000=logo.bin"},
       "quorvel-cli: flash address '0x100000000' in '0x100000000=logo.bin' does not fit "
       "in 32 bits"},
      /* 21 */
      {{"-n", "127.0.0.1", "write", "0x10000:0=logo.bin"},
       "quorvel-cli: command '0x10000' in '0x10000:0=logo.bin' does not fit in 16 bits"},
      /* 22 */
      {{"-n", "127.0.0.1", "write", "(100000000)font.bin"},
       "quorvel-cli: flash address '100000000' in '(100000000)font.bin' does not fit in "
       "32 bits"},
      /* 23 */
      {{"-n", "127.0.0.1", "read-flash", "-a", "0x100000000"},
       "quorvel-cli: bad value '0x100000000' for --address (0x0 to 0xFFFFFFFF)"},
      // Its program area cannot be read back.
      /* 24 */
      {{"-n", "127.0.0.1", "update-program", "--verify", "app.bin"},
       "quorvel-cli: update-program cannot verify"},
      /* 25 */
      {{"-n", "127.0.0.1", "--verify", "read-flash"}, "quorvel-cli: read-flash cannot verify"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    QStringList args;
    for (const char *arg : cases[i].args) args << QString::fromUtf8(arg);
    const CliRun run = runCli(args);
    EXPECT_EQ(run.status, 2) << "row " << i;
    ASSERT_EQ(run.errLines.size(), 2) << "row " << i;
    EXPECT_EQ(run.errLines.first(), QString::fromUtf8(cases[i].error)) << "row " << i;
    EXPECT_EQ(run.errLines.last(),
              QStringLiteral("Try 'quorvel-cli --help' for more information."));
  }
}

// What the system said about a port that did not open, on the line after
// "Open Port Failed".
QStringList portFailureLines(const QString &port, const QString &reason) {
  return {"Opening Port ... " + port, "Open Port Failed " + port, reason,
          QStringLiteral("quorvel-cli: test failed")};
}

TEST(QuorvelCli, PortOpenFailuresSayWhy) {
  TempDir dir;
  // A path inside the new temporary directory, so no device exists there.
  const QString missing = dir.path() + QStringLiteral("/ttyUSB9");
  CliRun run = runCli({QStringLiteral("-s"), missing, QStringLiteral("test")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errLines, portFailureLines(missing, "No such device: " + missing));

  // Another program holds the terminal as the SDK would: made exclusive
  // (which root passes through) and locked (which nobody does).
  PtyPair terminal;
  const QString tty = QString::fromStdString(terminal.SlavePath());
  const int holder = open(terminal.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  // TIOCEXCL makes further opens of the terminal fail for anyone but root; the exclusive flock is
  // what also stops a run as root.
  ASSERT_EQ(ioctl(holder, TIOCEXCL), 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  run = runCli({QStringLiteral("-s"), tty, QStringLiteral("test")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errLines,
            portFailureLines(tty, "Port busy: " + tty + " is open in another program"));
  // Closed only after the run, so the lock is in place for the whole attempt.
  close(holder);
}

// A group entry kept past the next look-up, which overwrites the C
// library's; none when there was no such group.
struct NodeGroup {
  gid_t gid;
  QString name;
};
// Copies the gid and the name out of the entry, since the next getgrgid or getgrnam overwrites it;
// a null entry gives nullopt.
std::optional<NodeGroup> kept(const group *found) {
  if (found == nullptr) return std::nullopt;
  return NodeGroup{found->gr_gid, QString::fromLocal8Bit(found->gr_name)};
}

TEST(QuorvelCli, PermissionDeniedNamesTheGroupThatGrantsIt) {
  // Root passes every permission check: the node is handed to a group and
  // quorvel-cli runs as an ordinary user.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a node to a group and to change user";
  const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
  if (setpriv.isEmpty()) GTEST_SKIP() << "no setpriv to run quorvel-cli as another user";
  const passwd *nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
  const QString user = QString::fromLocal8Bit(nobody->pw_name);
  const std::optional<NodeGroup> own = kept(getgrgid(nobody->pw_gid));
  const std::optional<NodeGroup> dialout = kept(getgrnam("dialout"));  // serial ports' on Debian
  if (!own || !dialout) GTEST_SKIP() << "no group of nobody's or no group dialout";
  // setpriv sets nobody's real and effective user and group and clears the supplementary groups,
  // so nobody is in its own group only.
  const QStringList asNobody = {QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                                QStringLiteral("--regid=%1").arg(nobody->pw_gid),
                                QStringLiteral("--clear-groups"), QStringLiteral("--"),
                                QStringLiteral(QUORVEL_CLI)};
  // A failing --version run means the binary cannot run as that user at all, so the test skips
  // instead of blaming the permission message.
  if (runProgram(setpriv, asNobody + QStringList({QStringLiteral("--version")})).status != 0) {
    GTEST_SKIP() << "quorvel-cli cannot run as " << user.toStdString() << " from this build";
  }

  // Row 0 grants the group read and write but nobody is not in the group. Row 1 gives nobody's own
  // group, but mode 0600 grants the group nothing, so the message names the mode.
  const struct {
    NodeGroup group;
    mode_t mode;
    QString says;  // after "... belongs to group NAME"
  } cases[] = {
      /* 0 */ {*dialout, 0660, ", which user " + user + " is not in"},
      /* 1 */ {*own, 0600, ", which user " + user + " is in (mode 0600)"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    PtyPair terminal;
    const QString tty = QString::fromStdString(terminal.SlavePath());
    // Owner root, group from the row; the mode set next decides what the group may do.
    ASSERT_EQ(chown(terminal.SlavePath().c_str(), 0, cases[i].group.gid), 0);
    ASSERT_EQ(chmod(terminal.SlavePath().c_str(), cases[i].mode), 0);
    const CliRun run = runProgram(setpriv, asNobody + QStringList({"-s", tty, "test"}));
    EXPECT_EQ(run.status, 1) << "row " << i;
    EXPECT_EQ(run.errLines,
              portFailureLines(tty, "Permission denied: " + tty + " belongs to group " +
                                        cases[i].group.name + cases[i].says))
        << "row " << i;
  }
}

TEST(QuorvelCli, Help) {
  const CliRun run = runCli({QStringLiteral("--help")});
  EXPECT_EQ(run.status, 0);
  // The usage line must open standard output, and the help must hold the exit-status section and
  // the --verify option's line.
  EXPECT_TRUE(run.out.startsWith("Usage: quorvel-cli PORT [OPTION]... JOB [FILE]...\n"));
  EXPECT_TRUE(run.out.contains("Exit status:"));
  EXPECT_TRUE(run.out.contains("      --verify            write, fonts: "));
}

// The checks themselves are tested in-process; here the command line: no
// port needed, the report on standard output, a problem makes status 1.
TEST(QuorvelCli, DoctorReportsAndFails) {
  FakeDeviceTree tree;
  // The variable points the sysfs root at a path that does not exist, which the doctor must
  // report; the child inherits the environment of the test process.
  qputenv("MORVANE_SYSFS_ROOT", QByteArray::fromStdString(tree.SysPath("missing")));
  const CliRun run = runCli({QStringLiteral("doctor")});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.contains(
      QByteArray::fromStdString("FIX  cannot read " + tree.SysPath("missing/class"))))
      << run.out.toStdString();
  // The fix is printed on an indented line below its finding.
  EXPECT_TRUE(run.out.contains("\n     sudo mount -t sysfs sysfs ")) << run.out.toStdString();
  EXPECT_TRUE(run.errLines.isEmpty());
  // Ports and job options belong to the jobs.
  EXPECT_EQ(runCli({QStringLiteral("doctor"), QStringLiteral("extra")}).status, 2);
}

TEST(QuorvelCli, TerminatedStopAtBoot) {
  mvsim::SimConfig config = TestSimulator::udpConfig();
  // The boot loader never answers, so the job keeps sending until it is stopped.
  config.device.boot_answer = false;
  TestSimulator sim(config);
  QProcess process;
  process.setReadChannel(QProcess::StandardError);
  process.start(QStringLiteral(QUORVEL_CLI), netArgs(sim) << QStringLiteral("stop-at-boot"));
  QByteArray err;
  // Reads standard error until the sending line appears or 10 s pass without new output.
  while (!err.contains("Sending a...\n") && process.waitForReadyRead(10000)) {
    err += process.readAllStandardError();
  }
  ASSERT_TRUE(err.contains("Sending a...\n"));
  // terminate() sends SIGTERM; the run must report the failure and "interrupted" and exit with
  // 130.
  process.terminate();
  ASSERT_TRUE(process.waitForFinished(10000));
  err += process.readAllStandardError();
  EXPECT_EQ(process.exitCode(), 130);
  EXPECT_TRUE(err.endsWith("Failed to stop at boot\nquorvel-cli: stop-at-boot interrupted\n"))
      << err.toStdString();
}

}  // namespace

int main(int argc, char **argv) {
  // The QCoreApplication exists before any test runs, for QProcess and the other Qt classes the
  // tests use.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
