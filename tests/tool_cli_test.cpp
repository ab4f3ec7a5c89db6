// quorvel-cli as a script sees it: exit status, standard output and the
// message lines on standard error, against the simulator over UDP.
#include "HexDump.h"
#include "support/pty_pair.h"
#include "tool_test_support.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using toolsupport::TempDir;
using toolsupport::TestSimulator;

struct CliRun {
  int status = -1;
  QByteArray out;
  QStringList errLines;
};

CliRun runCli(const QStringList &arguments) {
  QProcess process;
  process.start(QStringLiteral(QUORVEL_CLI), arguments);
  CliRun run;
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput();
  run.errLines = QString::fromUtf8(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
  return run;
}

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
  const QStringList args = netArgs(sim);
  sim->stop();
  const CliRun run = runCli(args + QStringList({"--recv-timeout", "50", "--retries", "2", "test"}));
  EXPECT_EQ(run.status, 1);
  ASSERT_GE(run.errLines.size(), 2);
  EXPECT_EQ(run.errLines.mid(run.errLines.size() - 2),
            QStringList({"Communication Failed", "quorvel-cli: test failed"}));
}

TEST(QuorvelCli, MissingFiles) {
  TestSimulator sim;
  TempDir dir;
  const QString missing = dir.path() + QStringLiteral("/(1000)nothing.bin");
  static const struct {
    const char *job;
    const char *firstLine;
  } cases[] = {
      /* 0 */ {"update-program", "Unable Open File "},
      /* 1 */ {"write", "Unable Read File "},
      /* 2 */ {"fonts", "Unable Read File "},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const CliRun run = runCli(netArgs(sim) << QString::fromLatin1(cases[i].job) << missing);
    EXPECT_EQ(run.status, 1) << "row " << i;
    ASSERT_FALSE(run.errLines.isEmpty()) << "row " << i;
    EXPECT_EQ(run.errLines.first(), QString::fromLatin1(cases[i].firstLine) + missing)
        << "row " << i;
  }
  EXPECT_EQ(sim->counters().bytes_received, 0u);
}

TEST(QuorvelCli, UpdateProgram) {
  TestSimulator sim;
  TempDir dir;
  const QByteArray program = toolsupport::toQt(toolsupport::pattern(3000, 4));
  const QString file = dir.write(QStringLiteral("app.bin"), program);
  const CliRun run = runCli(netArgs(sim) << QStringLiteral("update-program") << file);
  EXPECT_EQ(run.status, 0);
  ASSERT_FALSE(run.errLines.isEmpty());
  EXPECT_TRUE(run.errLines.last().startsWith(QStringLiteral("Update Success Used Time ")));
  // Not a terminal: every progress step is a line of its own.
  EXPECT_TRUE(run.errLines.contains(QStringLiteral("app.bin...51.20%")));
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
  process.setStandardErrorFile(QString::fromStdString(terminal.SlavePath()));
  process.start(QStringLiteral(QUORVEL_CLI), netArgs(sim) << QStringLiteral("update-program")
                                                          << file);
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0);
  const std::vector<uint8_t> bytes = terminal.Read(1 << 16, 500);
  close(slave);

  const QByteArray shownBytes(reinterpret_cast<const char *>(bytes.data()),
                              static_cast<int>(bytes.size()));
  const QStringList lines = QString::fromUtf8(shownBytes).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 5) << lines.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(lines.at(3), QStringLiteral("Download Success"));
  EXPECT_TRUE(lines.at(4).startsWith(QStringLiteral("Update Success Used Time ")));
  // One redrawn line: a step every 256 bytes, its percentage from the byte
  // counts, none of the steps' message lines.
  const QStringList steps = lines.at(2).split(QStringLiteral("\r\033[K"), Qt::SkipEmptyParts);
  ASSERT_EQ(steps.size(), 12) << lines.at(2).toStdString();
  for (int i = 0; i < steps.size(); ++i) {
    const QString shown =
        QStringLiteral("app.bin...") + QString::asprintf("%6.2f%%", i * 256 * 100.0 / 3000);
    EXPECT_TRUE(steps.at(i).startsWith(shown)) << steps.at(i).toStdString();
  }
}

TEST(QuorvelCli, WriteThenReadBack) {
  TestSimulator sim;
  TempDir dir;
  const QByteArray a = toolsupport::toQt(toolsupport::pattern(600, 1));
  const QByteArray b = toolsupport::toQt(toolsupport::pattern(300, 2));
  const QByteArray c = toolsupport::toQt(toolsupport::pattern(40, 3));
  const QString named = dir.write(QStringLiteral("(1A000)gb2312.bin"), a);
  const QString plain = dir.write(QStringLiteral("logo.bin"), b);
  const QString other = dir.write(QStringLiteral("cfg.bin"), c);
  CliRun run = runCli(netArgs(sim) << QStringLiteral("write") << named
                                << QStringLiteral("0x30000=") + plain
                                << QStringLiteral("0xAD:0x40000=") + other);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.errLines.last().startsWith(QStringLiteral("All Download Success")));
  EXPECT_EQ(toolsupport::toQt(sim->flash(0x1A000, 600)), a);
  EXPECT_EQ(toolsupport::toQt(sim->flash(0x30000, 300)), b);
  EXPECT_EQ(toolsupport::toQt(sim->flash(0x40000, 40)), c);
  EXPECT_EQ(sim->counters().packets_of(0x00AD), 1u);

  const QString back = dir.path() + QStringLiteral("/back.bin");
  run = runCli(netArgs(sim) << QStringLiteral("read-flash") << QStringLiteral("-a")
                            << QStringLiteral("0x1A000") << QStringLiteral("-l")
                            << QStringLiteral("600") << QStringLiteral("-o") << back);
  EXPECT_EQ(run.status, 0);
  QFile file(back);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), a);

  run = runCli(netArgs(sim) << QStringLiteral("read-flash") << QStringLiteral("--address=0x30000")
                            << QStringLiteral("--length=40"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(QString::fromUtf8(run.out), hexDump(b.left(40), 0x30000));
}

TEST(QuorvelCli, BadCommandLines) {
  static const struct {
    std::vector<const char *> args;
    const char *error;
  } cases[] = {
      /* 0 */ {{"test"}, "quorvel-cli: choose one port: --serial, --net or --usb"},
      /* 1 */ {{"-n", "127.0.0.1", "-u", "x", "test"},
               "quorvel-cli: choose one port: --serial, --net or --usb"},
      /* 2 */ {{"-n", "127.0.0.1"}, "quorvel-cli: no job given"},
      /* 3 */ {{"-n", "127.0.0.1", "reboot"}, "quorvel-cli: unknown job 'reboot'"},
      /* 4 */ {{"-n", "127.0.0.1", "-P", "70000", "test"},
               "quorvel-cli: bad value '70000' for --net-port"},
      /* 5 */ {{"-n", "127.0.0.1", "--head", "FE", "test"},
               "quorvel-cli: bad value 'FE' for --head (FF or AF)"},
      /* 6 */ {{"-n", "127.0.0.1", "read-flash", "-l", "-1"},
               "quorvel-cli: bad value '-1' for --length"},
      /* 7 */ {{"-n", "127.0.0.1", "write", "font.bin"},
               "quorvel-cli: no flash address for 'font.bin': give ADDR=FILE or name it "
               "(ADDR)name.bin"},
      /* 8 */ {{"-n", "127.0.0.1", "update-program"}, "quorvel-cli: update-program needs a file"},
      /* 9 */ {{"-n", "127.0.0.1", "test", "extra"}, "quorvel-cli: unexpected argument 'extra'"},
      /* 10 */ {{"-n", "127.0.0.1", "--bogus", "test"}, "quorvel-cli: Unknown option 'bogus'."},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    QStringList args;
    for (const char *arg : cases[i].args) args << QString::fromUtf8(arg);
    const CliRun run = runCli(args);
    EXPECT_EQ(run.status, 2) << "row " << i;
    ASSERT_EQ(run.errLines.size(), 2) << "row " << i;
    EXPECT_EQ(run.errLines.first(), QString::fromUtf8(cases[i].error)) << "row " << i;
    EXPECT_EQ(run.errLines.last(), QStringLiteral("Try 'quorvel-cli --help' for more information."));
  }
}

TEST(QuorvelCli, Help) {
  const CliRun run = runCli({QStringLiteral("--help")});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.startsWith("Usage: quorvel-cli PORT [OPTION]... JOB [FILE]...\n"));
  EXPECT_TRUE(run.out.contains("Exit status:"));
}

TEST(QuorvelCli, TerminatedStopAtBoot) {
  mvsim::SimConfig config = TestSimulator::udpConfig();
  config.device.boot_answer = false;
  TestSimulator sim(config);
  QProcess process;
  process.setReadChannel(QProcess::StandardError);
  process.start(QStringLiteral(QUORVEL_CLI), netArgs(sim) << QStringLiteral("stop-at-boot"));
  QByteArray err;
  while (!err.contains("Sending a...\n") && process.waitForReadyRead(10000)) {
    err += process.readAllStandardError();
  }
  ASSERT_TRUE(err.contains("Sending a...\n"));
  process.terminate();
  ASSERT_TRUE(process.waitForFinished(10000));
  err += process.readAllStandardError();
  EXPECT_EQ(process.exitCode(), 130);
  EXPECT_TRUE(err.endsWith("Failed to stop at boot\nquorvel-cli: stop-at-boot interrupted\n"))
      << err.toStdString();
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
