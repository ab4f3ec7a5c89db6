// quorvel-cli as a script sees it: exit status, standard output and the
// message lines on standard error, against the simulator over UDP.
#include "HexDump.h"
#include "InputFile.h"
#include "support/netsetup_rig.h"
#include "support/fake_devices.h"
#include "support/pty_pair.h"
#include "support/wait.h"
#include "support/tool_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using toolsupport::CliRun;
using toolsupport::runProgram;
using toolsupport::TempDir;
using toolsupport::TestSimulator;

// Each test starts a fresh process and gets back its status, standard output and standard-error
// lines.
CliRun runCli(const QStringList &arguments) {
  return runProgram(QStringLiteral(QUORVEL_CLI), arguments);
}

// Points the tool at the simulator's UDP socket on the loopback address with -n and -P.
QStringList netArgs(TestSimulator &sim) {
  return {QStringLiteral("-n"), QStringLiteral("127.0.0.1"), QStringLiteral("-P"),
          QString::number(sim->udp_port())};
}

TEST(QuorvelCli, TestSucceedsAndShowsTheDeviceText) {
  TestSimulator sim;
  // The test job prints nothing on standard output: all four expected lines go to standard error.
  const CliRun run = runCli(netArgs(sim) << QStringLiteral("test"));
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.isEmpty());
  const QString where = QStringLiteral("127.0.0.1:%1").arg(sim->udp_port());
  EXPECT_EQ(run.errLines, QStringList({"Opening Port ... " + where, "Open Port Success " + where,
                                       "Communicating...", "Find Printer MORVANE-SIM V1.0"}));
}

TEST(QuorvelCli, NobodyListening) {
  TestSimulator sim;
  // The port number is taken before the simulator stops, so the tool sends to a port where nothing
  // answers.
  const QStringList args = netArgs(sim);
  sim->stop();
  // A 50 ms receive time-out and two retries keep the failure quick.
  const CliRun run = runCli(args + QStringList({"--recv-timeout", "50", "--retries", "2", "test"}));
  EXPECT_EQ(run.status, 1);
  // At least two lines are needed before the last two are taken with mid().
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
  for (const char *job : {"write", "fonts", "update-program"}) {
    for (size_t i = 0; i < files.size(); ++i) {
      // update-program takes the bare path; write and fonts take ADDR=FILE, here at 0x1000.
      const QString spec = QString::fromLatin1(job) == QLatin1String("update-program")
                               ? files[i].path
                               : QStringLiteral("0x1000=") + files[i].path;
      const CliRun run = runCli(netArgs(sim) << QString::fromLatin1(job) << spec);
      EXPECT_EQ(run.status, 1) << job << " row " << i;
      // Exactly one line: the refusal comes before anything else is printed.
      EXPECT_EQ(run.errLines, QStringList({"quorvel-cli: " + files[i].reason}))
          << job << " row " << i;
    }
  }
  // Checked once after all runs: across every job and every file not a single byte reached the
  // simulator.
  EXPECT_EQ(sim->counters().bytes_received, 0u);
}

TEST(QuorvelCli, UpdateProgram) {
  TestSimulator sim;
  TempDir dir;
  // 3000 bytes give 12 steps of 256 bytes: offsets 0 to 2816.
  const QByteArray program = toolsupport::toQt(toolsupport::Pattern(3000, 4));
  const QString file = dir.write(QStringLiteral("app.bin"), program);
  const CliRun run = runCli(netArgs(sim) << QStringLiteral("update-program") << file);
  EXPECT_EQ(run.status, 0);
  ASSERT_FALSE(run.errLines.isEmpty());
  EXPECT_TRUE(run.errLines.last().startsWith(QStringLiteral("Update Success Used Time ")));
  // Not a terminal: the first and the last step are lines of their own.
  const int first = run.errLines.indexOf(QStringLiteral("app.bin...0.00%"));
  ASSERT_GE(first, 0);
  // The last step is the offset of the last packet, not the end: 2816 * 100 / 3000 = 93.866...,
  // printed as 93.87%.
  const int last = run.errLines.indexOf(QStringLiteral("app.bin...93.87%"));
  ASSERT_GT(last, first);
  // The download line follows the last progress step directly.
  EXPECT_EQ(run.errLines.value(last + 1), QStringLiteral("Download Success"));
  // The program area must hold the whole file, byte for byte.
  EXPECT_EQ(toolsupport::toQt(sim->program()), program);
}

// The job is the first word that is no option: a file may carry another
// job's name.
TEST(QuorvelCli, AFileNamedAfterAJobIsAFile) {
  TestSimulator sim;
  TempDir dir;
  const QByteArray program = toolsupport::toQt(toolsupport::Pattern(600, 9));
  // The file's name is the same word as the wifi job, so the parser has to treat it as
  // update-program's file.
  dir.write(QStringLiteral("wifi"), program);
  const QString before = QDir::currentPath();
  // The child is started from this directory, so the bare name "wifi" refers to the file just
  // written.
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  const CliRun run =
      runCli(netArgs(sim) << QStringLiteral("update-program") << QStringLiteral("wifi"));
  // The working directory belongs to the whole test process; it is restored right after the run so
  // later tests see the old one.
  QDir::setCurrent(before);
  EXPECT_EQ(run.status, 0) << run.errLines.join('\n').toStdString();
  EXPECT_EQ(toolsupport::toQt(sim->program()), program);
}

TEST(QuorvelCli, ProgressOnATerminalIsOneLiveLine) {
  TestSimulator sim;
  TempDir dir;
  const QString file = dir.write(QStringLiteral("app.bin"), QByteArray(3000, 'p'));
  // The pty's slave side stands in for a terminal on the tool's standard error, so the tool sees a
  // terminal there.
  PtyPair terminal;
  // Held open so that the terminal does not hang up when quorvel-cli exits.
  const int slave = open(terminal.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  QProcess process;
  process.setStandardErrorFile(QString::fromStdString(terminal.SlavePath()));
  process.start(QStringLiteral(QUORVEL_CLI), netArgs(sim)
                                                 << QStringLiteral("update-program") << file);
  // Waits up to 60 s; the pty is read only after the tool has exited.
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0);
  // Reads up to 64 KiB of everything the tool wrote to the terminal; 500 is passed to Read as its
  // time-out.
  const std::vector<uint8_t> bytes = terminal.Read(1 << 16, 500);
  close(slave);

  const QByteArray shownBytes(reinterpret_cast<const char *>(bytes.data()),
                              static_cast<int>(bytes.size()));
  // Empty pieces are dropped, so a trailing newline adds no line.
  const QStringList lines = QString::fromUtf8(shownBytes).split('\n', Qt::SkipEmptyParts);
  // Five lines: the third holds the whole redrawn progress and the last two the success messages;
  // on a failure the lines are shown joined by '|'.
  ASSERT_EQ(lines.size(), 5) << lines.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(lines.at(3), QStringLiteral("Download Success"));
  EXPECT_TRUE(lines.at(4).startsWith(QStringLiteral("Update Success Used Time ")));
  // One redrawn line: of the steps at every 256 bytes those the worker
  // delivered, the first and the last always, each percentage from the byte
  // counts; none of the steps' message lines.
  const QStringList steps = lines.at(2).split(QStringLiteral("\r\033[K"), Qt::SkipEmptyParts);
  ASSERT_GE(steps.size(), 2) << lines.at(2).toStdString();
  QStringList percentages;
  // On a terminal the percentage is padded to six characters: step 0 is "  0.00%" and step 11 is "
  // 93.87%", unlike the unpadded lines without a terminal.
  for (int i = 0; i < 12; ++i) {
    percentages << QStringLiteral("app.bin...") +
                       QString::asprintf("%6.2f%%", i * 256 * 100.0 / 3000);
  }
  EXPECT_TRUE(steps.first().startsWith(percentages.first())) << steps.first().toStdString();
  EXPECT_TRUE(steps.last().startsWith(percentages.last())) << steps.last().toStdString();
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
  // 192 << 10 is 196608 bytes, 768 packets of 256 bytes.
  const int size = 192 << 10;
  const QString file = dir.write(QStringLiteral("big.bin"), QByteArray(size, 'b'));
  QElapsedTimer timer;
  timer.start();
  // The timer covers the whole run, so the one-line-a-second limit below is measured against the
  // real time the tool took.
  const CliRun run =
      runCli(netArgs(sim) << QStringLiteral("write") << QStringLiteral("0x0=") + file);
  const qint64 elapsedMs = timer.elapsed();
  EXPECT_EQ(run.status, 0);

  QStringList progress;
  for (const QString &line : run.errLines) {
    // Only the progress lines of big.bin are kept; the other messages are left out.
    if (line.startsWith(QStringLiteral("big.bin..."))) progress << line;
  }
  ASSERT_GE(progress.size(), 3) << run.errLines.join('|').toStdString();
  EXPECT_EQ(progress.first(), QStringLiteral("big.bin...0.00%"));
  EXPECT_EQ(progress.last(), QStringLiteral("big.bin...99.87%"));  // 767 * 256 of 192 KiB
  EXPECT_EQ(run.errLines.value(run.errLines.indexOf(progress.last()) + 1),
            QStringLiteral("Download Success"));
  // Between the first and the last, at most one line a second.
  EXPECT_LE(progress.size() - 2, elapsedMs / 1000 + 1) << elapsedMs << " ms";
  for (int i = 1; i < progress.size(); ++i) {
    // mid(10) drops the ten characters of "big.bin..." and chopped(1) drops the '%', leaving the
    // number; each must be larger than the one before.
    EXPECT_GT(progress.at(i).mid(10).chopped(1).toDouble(),
              progress.at(i - 1).mid(10).chopped(1).toDouble());
  }
}

// The device stores its third write packet wrongly: at 0x1200 in a file
// written at 0x1000.
TEST(QuorvelCli, VerifyWritesAgainWhatTheFlashGotWrong) {
  static const struct {
    const char *job;
    std::vector<const char *> options;
    int status;
    bool flashHoldsFile;
    // A step that failed to verify must also fail to fit as the last line, so a null here only
    // skips the contains() check.
    const char *line;  // among the messages; none when null
  } cases[] = {
      /* 0 */ {"write", {}, 0, false, nullptr},  // unnoticed without --verify
      /* 1 */ {"write", {"--verify"}, 0, true, "Verify Failed at 0x00001200, writing again"},
      /* 2 */ {"fonts", {"--verify"}, 0, true, "Verify Failed at 0x00001200, writing again"},
      /* 3 */ {"write", {"--verify", "--retries", "1"}, 1, false, "Verify Failed at 0x00001200"},
  };
  TempDir dir;
  // 2048 bytes at 0x1000 make eight 256-byte packets; 0x1200 is 0x1000 plus two packets, the start
  // of the third.
  const QByteArray data = toolsupport::toQt(toolsupport::Pattern(2048, 6));
  const QString file = dir.write(QStringLiteral("f.bin"), data);
  for (size_t i = 0; i < std::size(cases); ++i) {
    mvsim::SimConfig config = TestSimulator::udpConfig();
    config.faults.corrupt_write = 3;
    // A new simulator for each row, so the flash starts empty and the counters start at zero.
    TestSimulator sim(config);
    QStringList args = netArgs(sim) << QString::fromLatin1(cases[i].job);
    for (const char *option : cases[i].options) args << QString::fromLatin1(option);
    const CliRun run = runCli(args << QStringLiteral("0x1000=") + file);
    EXPECT_EQ(run.status, cases[i].status) << "row " << i;
    EXPECT_EQ(toolsupport::toQt(sim->flash(0x1000, 2048)) == data, cases[i].flashHoldsFile)
        << "row " << i;
    // Exactly one corrupted write in every row: a packet written again after a failed verify is
    // not corrupted again.
    EXPECT_EQ(sim->counters().writes_corrupted, 1u) << "row " << i;
    if (cases[i].line != nullptr) {
      EXPECT_TRUE(run.errLines.contains(QString::fromLatin1(cases[i].line))) << "row " << i;
    }
    // A successful job ends with the final success line; a failed one ends with the job's failure
    // line instead.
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
  const QByteArray data = toolsupport::toQt(toolsupport::Pattern(128 << 10, 9));
  TempDir dir;
  const QString file = dir.write(QStringLiteral("lossy.bin"), data);
  for (const bool serial : {false, true}) {
    mvsim::SimConfig config =
        serial ? TestSimulator::ptyConfig(115200) : TestSimulator::udpConfig();
    config.faults.drop = 0.05;
    config.faults.corrupt = 0.01;
    config.faults.reorder = 0.02;
    // With 128 KiB in 256-byte packets there are 512 packets, so the 100th is among them and the
    // count below must be exactly 1.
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
    // Each kind of fault must actually have happened, or the link was not lossy and the run proves
    // nothing.
    EXPECT_GT(counters.replies_dropped, 0u) << "serial " << serial;
    EXPECT_GT(counters.replies_corrupted, 0u) << "serial " << serial;
    EXPECT_GT(counters.replies_reordered, 0u) << "serial " << serial;
  }
}

TEST(QuorvelCli, WriteThenReadBack) {
  TestSimulator sim;
  TempDir dir;
  const QByteArray a = toolsupport::toQt(toolsupport::Pattern(600, 1));
  const QByteArray b = toolsupport::toQt(toolsupport::Pattern(300, 2));
  const QByteArray c = toolsupport::toQt(toolsupport::Pattern(40, 3));
  // Three ways to give an address: "(1A000)" in the name (hex without 0x), ADDR=FILE, and
  // CMD:ADDR=FILE, which also chooses the packet's command.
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
  // The 40-byte file fits in one packet, and the command it gives, 0xAD, is used exactly once.
  EXPECT_EQ(sim->counters().packets_of(0x00AD), 1u);

  const QString back = dir.path() + QStringLiteral("/back.bin");
  // Short options with separate values, writing the bytes to a file with -o.
  run = runCli(netArgs(sim) << QStringLiteral("read-flash") << QStringLiteral("-a")
                            << QStringLiteral("0x1A000") << QStringLiteral("-l")
                            << QStringLiteral("600") << QStringLiteral("-o") << back);
  EXPECT_EQ(run.status, 0);
  QFile file(back);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), a);

  // Long options in name=value form and no -o: the bytes go to standard output as a hex dump
  // labelled from address 0x30000.
  run = runCli(netArgs(sim) << QStringLiteral("read-flash") << QStringLiteral("--address=0x30000")
                            << QStringLiteral("--length=40"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(QString::fromUtf8(run.out), hexDump(b.left(40), 0x30000));
}

// Faster transfers for the board images: 4 KiB packets, 8 a window.
QStringList boardArgs(TestSimulator &sim) {
  // The arguments for the simulator followed by a packet size of 4096 bytes (--packet-size) and a
  // window of 8 (-w).
  return netArgs(sim) << QStringLiteral("--packet-size=4096") << QStringLiteral("-w")
                      << QStringLiteral("8");
}

// Starts from erased flash, every byte 0xFF, then lays the pieces on in order, so where two
// overlap the later one wins.
QByteArray expectedImage(int size, const QList<QPair<int, QByteArray>> &pieces) {
  QByteArray image(size, char(0xFF));
  for (const auto &piece : pieces) image.replace(piece.first, piece.second.size(), piece.second);
  return image;
}

TEST(QuorvelCli, PackWritesTheImageOrLeavesTheFileAlone) {
  TempDir dir;
  const QByteArray a = toolsupport::toQt(toolsupport::Pattern(0x20000, 1));
  const QByteArray b = toolsupport::toQt(toolsupport::Pattern(0x10000, 2));
  // a.bin goes at 0x100000 by its name; b.bin's name spells its address with a 0x prefix.
  const QString fileA = dir.write(QStringLiteral("(100000)a.bin"), a);
  const QString fileB = dir.write(QStringLiteral("(0x80000)b.bin"), b);
  const QString out = dir.path() + QStringLiteral("/flash.bin");
  // Without --flash-size: the smallest that holds them (ends at 0x120000).
  CliRun run = runCli({QStringLiteral("pack"), fileA, fileB, QStringLiteral("-o"), out});
  EXPECT_EQ(run.status, 0);
  // The files end at 0x100000 + 0x20000 = 0x120000, which needs the 2M size: 0x200000 = 2097152
  // bytes.
  EXPECT_EQ(run.errLines, QStringList({"Wrote 2097152 bytes to " + out}));
  QFile file(out);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll() == expectedImage(0x200000, {{0x100000, a}, {0x80000, b}}));
  file.close();

  // An overlap is kept (the later file wins) and named.
  run = runCli({QStringLiteral("pack"), QStringLiteral("--flash-size=4M"), fileA,
                QStringLiteral("0x110000=") + fileB, QStringLiteral("-o"), out});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errLines, QStringList({"Warning: " + fileB + " overwrites part of " + fileA,
                                       "Wrote 4194304 bytes to " + out}));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll() == expectedImage(0x400000, {{0x100000, a}, {0x110000, b}}));
  file.close();

  // Failures leave the file as it was.
  const QString missing = dir.path() + QStringLiteral("/(0)missing.bin");
  const struct {
    QStringList args;
    QStringList lines;
  } failures[] = {
      /* 0 */ {{"--flash-size=2M", "0x1FFFF1=" + fileB},
               {"文件超出FLASH大小" + fileB, "quorvel-cli: pack failed"}},
      /* 1 */
      {{"0xFF0001=" + fileB},
       {"quorvel-cli: the files need 16777217 bytes of flash, more than the largest "
        "(16M)"}},
      /* 2 */ {{missing}, {"quorvel-cli: No such file: " + missing}},
  };
  for (size_t i = 0; i < std::size(failures); ++i) {
    run =
        runCli(QStringList({QStringLiteral("pack"), QStringLiteral("-o"), out}) + failures[i].args);
    EXPECT_EQ(run.status, 1) << "row " << i;
    EXPECT_EQ(run.errLines, failures[i].lines) << "row " << i;
    // The 4 MiB file from the second run must still be there after each failure.
    EXPECT_EQ(QFileInfo(out).size(), 0x400000) << "row " << i;
  }
}

TEST(QuorvelCli, BurnBoardWritesTheImage) {
  TestSimulator sim;
  TempDir dir;
  const QByteArray a = toolsupport::toQt(toolsupport::Pattern(5000, 3));
  const QByteArray b = toolsupport::toQt(toolsupport::Pattern(700, 4));
  const CliRun run = runCli(boardArgs(sim) << QStringLiteral("burn-board")
                                           << dir.write(QStringLiteral("(1000)a.bin"), a)
                                           << dir.write(QStringLiteral("(1F0000)b.bin"), b));
  EXPECT_EQ(run.status, 0) << run.errLines.join('\n').toStdString();
  // The whole 2 MiB flash is compared, so every byte outside the two files must be 0xFF.
  EXPECT_TRUE(toolsupport::toQt(sim->flash(0, 0x200000)) ==
              expectedImage(0x200000, {{0x1000, a}, {0x1F0000, b}}));
  // A selective resend under load may add one; the flash shows it harmless.
  EXPECT_GE(sim->counters().packets_of(0x2D), 0x200000u / 4096);
}

TEST(QuorvelCli, ConfigBoardGroups) {
  TestSimulator sim;
  TempDir dir;
  const QByteArray config = "[BOARD]\nX=1\n";
  const QByteArray font = toolsupport::toQt(toolsupport::Pattern(3000, 5));
  const QByteArray boot = toolsupport::toQt(toolsupport::Pattern(600, 6));
  const QByteArray internal = toolsupport::toQt(toolsupport::Pattern(20, 7));
  // Written in order: configuration, boot loader (0x40000 by its name),
  // the font image over both, then the internal font, all at 0 but boot.
  const CliRun run =
      runCli(boardArgs(sim) << QStringLiteral("config-board") << QStringLiteral("--config")
                            << dir.write(QStringLiteral("board.ini"), config)
                            << QStringLiteral("--program")
                            << dir.write(QStringLiteral("Boot_v2.bin"), boot)
                            << dir.write(QStringLiteral("(800)font.bin"), font)
                            << QStringLiteral("--internal-font")
                            << dir.write(QStringLiteral("IFlash_Font.bin"), internal));
  EXPECT_EQ(run.status, 0) << run.errLines.join('\n').toStdString();
  EXPECT_TRUE(toolsupport::toQt(sim->flash(0, 0x200000)) ==
              expectedImage(0x200000, {{0x800, font}, {0, internal}}));
  // The configuration goes as data of command 0xAD, unchanged.
  EXPECT_EQ(sim->last_data(0xAD), toolsupport::Bytes(config.begin(), config.end()));
  // One packet each for commands 0x2D and 0x3D.
  EXPECT_EQ(sim->counters().packets_of(0x2D), 1u);
  EXPECT_EQ(sim->counters().packets_of(0x3D), 1u);
  // Every 4096-byte packet of the image went out; on a loaded machine the
  // worker's selective retry may send one again, which the flash above
  // shows harmless.
  EXPECT_GE(sim->counters().packets_of(0xED), 0x200000u / 4096);
}

TEST(QuorvelCli, BoardV2) {
  TestSimulator sim;
  TempDir dir;
  const QString ini = dir.write(QStringLiteral("board.ini"),
                                "[APPADDR]\nISP_ADDR=0x40000\nAPP_FAC_ADDR=1048576\n"
                                "FONT_ADDR=0x180000\n");
  const QByteArray boot = toolsupport::toQt(toolsupport::Pattern(600, 8));
  const QByteArray factory = toolsupport::toQt(toolsupport::Pattern(900, 9));
  const QByteArray font = toolsupport::toQt(toolsupport::Pattern(0x2000, 10));
  const CliRun run =
      runCli(boardArgs(sim) << QStringLiteral("board-v2") << QStringLiteral("--config=") + ini
                            << QStringLiteral("--boot=") + dir.write("boot.bin", boot)
                            << QStringLiteral("--factory=") + dir.write("fac.bin", factory)
                            << dir.write(QStringLiteral("(180000)font.bin"), font));
  EXPECT_EQ(run.status, 0) << run.errLines.join('\n').toStdString();
  EXPECT_TRUE(toolsupport::toQt(sim->flash(0x40000, boot.size())) == boot);
  EXPECT_TRUE(toolsupport::toQt(sim->flash(0x100000, factory.size())) == factory);
  EXPECT_TRUE(toolsupport::toQt(sim->flash(0x180000, font.size())) == font);
  // The table names the font's address and its size, 0x2000 bytes.
  const QByteArray table = "[EXFONTTBL]\r\nFONTTBL=[0x180000-0x2000]";
  EXPECT_EQ(sim->last_data(0xBD), toolsupport::Bytes(table.begin(), table.end()));
  EXPECT_TRUE(sim->last_data(0xAD).size() > 0);
}

// Every board file and the configuration are checked before the port opens.
TEST(QuorvelCli, BoardJobsRefuseBeforeSending) {
  TestSimulator sim;
  TempDir dir;
  const QString font = dir.write(QStringLiteral("(0)font.bin"), QByteArray(16, 'f'));
  // good.ini has all three addresses; bad.ini lacks FONT_ADDR.
  const QString good =
      dir.write(QStringLiteral("good.ini"), "[APPADDR]\nISP_ADDR=1\nAPP_FAC_ADDR=2\nFONT_ADDR=3\n");
  const QString bad =
      dir.write(QStringLiteral("bad.ini"), "[APPADDR]\nISP_ADDR=1\nAPP_FAC_ADDR=2\n");
  const QString missing = dir.path() + QStringLiteral("/boot.bin");
  const struct {
    QStringList args;
    QString line;
  } cases[] = {
      /* 0 */ {{"board-v2", font}, "quorvel-cli: 请选择配置文件"},
      /* 1 */
      {{"board-v2", "--config=" + bad, font},
       "quorvel-cli: 无效配置文件，ISP_ADDR或APP_FAC_ADDR或FONT_ADDR无效。"},
      /* 2 */
      {{"board-v2", "--config=" + good, "--boot=" + missing, font},
       "quorvel-cli: No such file: " + missing},
      /* 3 */ {{"config-board", "--program", missing}, "quorvel-cli: No such file: " + missing},
      /* 4 */ {{"burn-board", "0x1FFFFF=" + font, "--flash-size=2M"}, ""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const CliRun run = runCli(netArgs(sim) + cases[i].args);
    EXPECT_EQ(run.status, 1) << "row " << i;
    if (!cases[i].line.isEmpty()) {
      EXPECT_EQ(run.errLines, QStringList({cases[i].line})) << "row " << i;
    }
  }
  // The burn board builds its image before the port opens.
  EXPECT_EQ(sim->counters().packets_of(0x2D) + sim->counters().packets_of(0xED) +
                sim->counters().packets_of(0xAD),
            0u);
}

// Each row must exit with status 2 and print exactly the error and the help hint.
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
      /* 26 */ {{"pack", "(0)a.bin"}, "quorvel-cli: pack needs -o FILE"},
      /* 27 */
      {{"pack", "--flash-size=3M", "-o", "x.bin", "(0)a.bin"},
       "quorvel-cli: bad value '3M' for --flash-size (2M, 4M, 8M or 16M)"},
      /* 28 */
      {{"-n", "127.0.0.1", "config-board"},
       "quorvel-cli: config-board needs --config, --program, --internal-font or a font SPEC"},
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
  // The four lines the test job prints when its port does not open, ending with the job's failure
  // line.
  return {"Opening Port ... " + port, "Open Port Failed " + port, reason,
          QStringLiteral("quorvel-cli: test failed")};
}

TEST(QuorvelCli, PortOpenFailuresSayWhy) {
  TempDir dir;
  // A name inside the temporary directory, which nothing has created.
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
  // TIOCEXCL makes further opens of the terminal fail, though not for root.
  ASSERT_EQ(ioctl(holder, TIOCEXCL), 0);
  // The lock is taken without waiting; it stays held until the holder is closed.
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  run = runCli({QStringLiteral("-s"), tty, QStringLiteral("test")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errLines,
            portFailureLines(tty, "Port busy: " + tty + " is open in another program"));
  close(holder);
}

// A group entry kept past the next look-up, which overwrites the C
// library's; none when there was no such group.
struct NodeGroup {
  gid_t gid;
  QString name;
};
// Copies the gid and the name out of the entry at once; call it before the next group look-up.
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
  // setpriv switches to nobody's user and group and drops every supplementary group before
  // starting the tool.
  const QStringList asNobody = {QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                                QStringLiteral("--regid=%1").arg(nobody->pw_gid),
                                QStringLiteral("--clear-groups"), QStringLiteral("--"),
                                QStringLiteral(QUORVEL_CLI)};
  // If even --version fails as nobody, the build cannot be run by that user and the test is
  // skipped.
  if (runProgram(setpriv, asNobody + QStringList({QStringLiteral("--version")})).status != 0) {
    GTEST_SKIP() << "quorvel-cli cannot run as " << user.toStdString() << " from this build";
  }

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
    // Owner root, group from the row.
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
  // The usage line opens standard output.
  EXPECT_TRUE(run.out.startsWith("Usage: quorvel-cli PORT [OPTION]... JOB [FILE]...\n"));
  EXPECT_TRUE(run.out.contains("Exit status:"));
  EXPECT_TRUE(run.out.contains("      --verify            write, fonts: "));
  // Every job of the table under its group's heading, its help beside it.
  const QByteArray sections[] = {
      "\nJobs:\n"
      "  test                    ask the device for its identification text\n",
      "  write SPEC...           write files into flash, one after another; SPEC is\n"
      "                          [[CMD:]ADDR=]FILE, or a FILE named \"(ADDR)name.bin\"\n",
      "\n\nNetwork printer jobs (no PORT; broadcasts on the local network):\n"
      "  search                  list the printers that answer on every interface:\n",
      "  net-config MAC          configure the printer with that MAC, each given\n",
      "  wifi                    tell a Wi-Fi printer --ssid and --password (AirKiss)\n",
      "\n\nThis machine (no PORT):\n"
      "  doctor                  check this machine's setup for printers and say how\n",
  };
  int at = 0;
  // Each section must appear after the one before it: the search for the next starts where the
  // last was found, and a section not found gives -1 and fails.
  for (const QByteArray &section : sections) {
    const int found = run.out.indexOf(section, at);
    EXPECT_GE(found, at) << section.toStdString();
    at = std::max(at, found);
  }
  // --help wins wherever it stands, a job's name beside it or not.
  EXPECT_EQ(runCli({QStringLiteral("wifi"), QStringLiteral("--help")}).out, run.out);
}

// The checks themselves are tested in-process; here the command line: no
// port needed, the report on standard output, a problem makes status 1.
TEST(QuorvelCli, DoctorReportsAndFails) {
  FakeDeviceTree tree;
  // Points the tool's sysfs root at a directory that does not exist; the child inherits this
  // environment.
  qputenv("MORVANE_SYSFS_ROOT", QByteArray::fromStdString(tree.SysPath("missing")));
  const CliRun run = runCli({QStringLiteral("doctor")});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.contains(
      QByteArray::fromStdString("FIX  cannot read " + tree.SysPath("missing/class"))))
      << run.out.toStdString();
  // After the problem line comes the command that would set it right.
  EXPECT_TRUE(run.out.contains("\n     sudo mount -t sysfs sysfs ")) << run.out.toStdString();
  EXPECT_TRUE(run.errLines.isEmpty());
  // Ports and job options belong to the jobs.
  EXPECT_EQ(runCli({QStringLiteral("doctor"), QStringLiteral("extra")}).status, 2);
}

TEST(QuorvelCli, TerminatedStopAtBoot) {
  mvsim::SimConfig config = TestSimulator::udpConfig();
  // The device never answers the boot request, so the tool keeps trying until it is stopped.
  config.device.boot_answer = false;
  TestSimulator sim(config);
  QProcess process;
  process.setReadChannel(QProcess::StandardError);
  process.start(QStringLiteral(QUORVEL_CLI), netArgs(sim) << QStringLiteral("stop-at-boot"));
  QByteArray err;
  // Reads standard error until the sending line shows up or 10 s pass with nothing new.
  while (!err.contains("Sending a...\n") && process.waitForReadyRead(10000)) {
    err += process.readAllStandardError();
  }
  ASSERT_TRUE(err.contains("Sending a...\n"));
  // Sends SIGTERM; the tool must finish its message, print the interrupt line and exit with 130.
  process.terminate();
  ASSERT_TRUE(process.waitForFinished(10000));
  err += process.readAllStandardError();
  EXPECT_EQ(process.exitCode(), 130);
  EXPECT_TRUE(err.endsWith("Failed to stop at boot\nquorvel-cli: stop-at-boot interrupted\n"))
      << err.toStdString();
}

// quorvel-cli run in the host namespace of a test network.
CliRun runCliOnHost(const netsetup_test::PrinterNetwork &network, const QStringList &arguments) {
  // ip netns exec runs the tool inside the test network's host namespace.
  return runProgram(
      QStringLiteral("ip"),
      QStringList{QStringLiteral("netns"), QStringLiteral("exec"),
                  QString::fromStdString(network.HostName()), QStringLiteral(QUORVEL_CLI)} +
          arguments);
}

// Skips the test, giving the reason, when the test network could not be set up.
#define REQUIRE_NETWORK(network) \
  if (!(network).Ready()) GTEST_SKIP() << "no test network: " << (network).Reason()

mvsim::NetPrinterConfig netPrinter(uint8_t lastMacByte, const std::string &name) {
  mvsim::NetPrinterConfig config;
  // Only the last MAC byte is set; the expected lines show the other five.
  config.mac[5] = lastMacByte;
  config.name = name;
  return config;
}

// One row per printer and interface, though each answers every cycle and
// by both protocols.
TEST(QuorvelCliNet, SearchListsEachPrinterOnce) {
  netsetup_test::PrinterNetwork network;
  REQUIRE_NETWORK(network);
  auto a = network.StartPrinter(0, netPrinter(0x0A, "Alpha"));
  auto b = network.StartPrinter(1, netPrinter(0x0B, "Beta"));
  ASSERT_TRUE(a && b);
  const CliRun run =
      runCliOnHost(network, {QStringLiteral("search"), QStringLiteral("--timeout=1000")});
  EXPECT_EQ(run.status, 0);
  // One header and one row per printer, each on its own interface and subnet.
  EXPECT_EQ(QString::fromUtf8(run.out),
            QStringLiteral("INTERFACE        MAC                IP               NAME\n"
                           "10.77.1.1        02-4D-56-00-00-0A  10.77.1.2        Alpha\n"
                           "10.77.2.1        02-4D-56-00-00-0B  10.77.2.2        Beta\n"));
}

TEST(QuorvelCliNet, NetConfigChangesThePrinterByItsMac) {
  netsetup_test::PrinterNetwork network;
  REQUIRE_NETWORK(network);
  auto a = network.StartPrinter(0, netPrinter(0x0A, "Alpha"));
  ASSERT_TRUE(a);
  CliRun run = runCliOnHost(
      network, {QStringLiteral("net-config"), QStringLiteral("02-4D-56-00-00-0A"),
                QStringLiteral("--local=10.77.1.1"), QStringLiteral("--ip=192.168.7.7"),
                QStringLiteral("--mask=255.255.255.0"), QStringLiteral("--gateway=192.168.7.1"),
                QStringLiteral("--name=Kitchen"), QStringLiteral("--confirm")});
  EXPECT_EQ(run.status, 0);
  // One line per group of settings, in the order given.
  EXPECT_EQ(run.errLines,
            (QStringList{"Address 192.168.7.7, mask 255.255.255.0, gateway 192.168.7.1: done",
                         "Name \"Kitchen\": done", "Confirm configuration: done"}));
  EXPECT_EQ(a->state().ip, "192.168.7.7");
  EXPECT_EQ(a->state().name, "Kitchen");

  run = runCliOnHost(network, {QStringLiteral("net-config"), QStringLiteral("02-4D-56-00-00-0A"),
                               QStringLiteral("--local=10.77.1.1"), QStringLiteral("--dhcp")});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(a->state().automatic);

  // Nobody has this MAC.
  run = runCliOnHost(network, {QStringLiteral("net-config"), QStringLiteral("02-4D-56-00-00-0C"),
                               QStringLiteral("--local=10.77.1.1"), QStringLiteral("--name=X"),
                               QStringLiteral("--timeout=400")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errLines, (QStringList{"Name \"X\": no answer from 02-4D-56-00-00-0C",
                                       "quorvel-cli: net-config failed"}));
}

TEST(QuorvelCliNet, WifiProvisionsAndCtrlCCancels) {
  netsetup_test::PrinterNetwork network;
  REQUIRE_NETWORK(network);
  // Wi-Fi provisioning needs a default route; it goes through interface 0.
  ASSERT_TRUE(network.RouteDefaultThrough(0));
  {
    auto printer = network.StartPrinter(0, netPrinter(0x0A, "Alpha"));
    ASSERT_TRUE(printer);
    const CliRun run = runCliOnHost(network, {QStringLiteral("wifi"), QStringLiteral("--ssid=Lab"),
                                              QStringLiteral("--password=secret")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errLines.last(), QStringLiteral("The printer joined the network"));
    EXPECT_EQ(printer->state().password, "secret");
  }
  mvsim::NetPrinterConfig silent = netPrinter(0x0A, "Alpha");
  // A silent printer never answers, so the tool keeps sending until stopped.
  silent.silent = true;
  auto printer = network.StartPrinter(0, silent);
  ASSERT_TRUE(printer);
  QProcess process;
  process.setReadChannel(QProcess::StandardError);
  process.start(
      QStringLiteral("ip"),
      {QStringLiteral("netns"), QStringLiteral("exec"), QString::fromStdString(network.HostName()),
       QStringLiteral(QUORVEL_CLI), QStringLiteral("wifi"), QStringLiteral("--ssid=Lab")});
  QByteArray err;
  // Waits for the line saying the tool is waiting for answers, or 10 s with no output.
  while (!err.contains("answers...\n") && process.waitForReadyRead(10000))
    err += process.readAllStandardError();
  // Sending has begun once the printer hears it.
  ASSERT_TRUE(morvane::testing_support::Eventually(
      [&] { return printer->state().provisioning_datagrams > 0; }));
  process.terminate();
  ASSERT_TRUE(process.waitForFinished(10000));
  err += process.readAllStandardError();
  EXPECT_EQ(process.exitCode(), 130);
  EXPECT_TRUE(err.endsWith("quorvel-cli: wifi interrupted\n")) << err.toStdString();
}

TEST(QuorvelCliNet, BadNetCommandLines) {
  const struct {
    QStringList arguments;
    QString message;
  } rows[] = {
      /* 0 */ {{"search", "extra"}, "unexpected argument 'extra'"},
      /* 1 */ {{"search", "--name=x"}, "search takes no --name"},
      /* 2 */ {{"search", "--timeout=soon"}, "bad value 'soon' for --timeout"},
      /* 3 */ {{"net-config", "--confirm"}, "net-config needs the printer's MAC"},
      /* 4 */
      {{"net-config", "02-4D-56-00-00", "--confirm"},
       "bad MAC '02-4D-56-00-00' (six hex pairs, e.g. 00-1A-2B-3C-4D-5E)"},
      /* 5 */
      {{"net-config", "02-4D-56-00-00-0A"},
       "nothing to do: give --ip/--mask/--gateway, --dhcp, --name or --confirm"},
      /* 6 */
      {{"net-config", "02-4D-56-00-00-0A", "--ip=1.2.3.4"},
       "--ip, --mask and --gateway go together"},
      /* 7 */
      {{"net-config", "02-4D-56-00-00-0A", "--ip=1.2.3.4", "--mask=255.0.0.0", "--gateway=1.0.0.1",
        "--dhcp"},
       "give --ip, --mask and --gateway, or --dhcp"},
      /* 8 */
      {{"net-config", "02-4D-56-00-00-0A", "--ip=1.2.3.400", "--mask=255.0.0.0",
        "--gateway=1.0.0.1"},
       "bad value '1.2.3.400' for --ip (an IPv4 address)"},
      /* 9 */ {{"wifi"}, "wifi needs --ssid"},
      /* 10 */ {{"wifi", "--ssid=Lab", "--dhcp"}, "wifi takes no --dhcp"},
      /* 11 */ {{"search", "--bogus"}, "Unknown option 'bogus'."},
      /* 12 */ {{"-n", "127.0.0.1", "search"}, "search takes no --net"},
      /* 13 */ {{"-n", "127.0.0.1", "test", "--ssid=Lab"}, "test takes no --ssid"},
      /* 14 */ {{"doctor", "-n", "127.0.0.1"}, "doctor takes no --net"},
      /* 15 */
      {{"net-config", "02-4D-56-00-00-0A", "02-4D-56-00-00-0B"},
       "unexpected argument '02-4D-56-00-00-0B'"},
  };
  for (const auto &row : rows) {
    const CliRun run = runCli(row.arguments);
    EXPECT_EQ(run.status, 2) << row.arguments.join(' ').toStdString();
    // Only the first line is checked; value(0) gives an empty string when there is none.
    EXPECT_EQ(run.errLines.value(0), QStringLiteral("quorvel-cli: ") + row.message)
        << row.arguments.join(' ').toStdString();
  }
}

}  // namespace

int main(int argc, char **argv) {
  // The QCoreApplication exists for the whole test run and is made before Google Test reads its
  // own options.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
