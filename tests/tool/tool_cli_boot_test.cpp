// quorvel-cli's boot job as a script sees it, against the simulated chips:
// the port opened as the window opens it for each CPU type unless the
// command line says otherwise, the lines, the exit status.
#include "morvane_sim/chip_simulator.h"
#include "support/bytes.h"
#include "support/wait.h"
#include "support/tool_test_support.h"

#include <gtest/gtest.h>

#include <iterator>
#include <stdexcept>

namespace {

using toolsupport::CliRun;
using toolsupport::TempDir;
using morvane::testing_support::Bytes;
using morvane::testing_support::Eventually;
using morvane::testing_support::Pattern;

// Runs the binary whose path the QUORVEL_CLI macro gives, through the shared runProgram helper,
// and returns its exit status and standard-error lines as a CliRun.
CliRun runCli(const QStringList &arguments) {
  return toolsupport::runProgram(QStringLiteral(QUORVEL_CLI), arguments);
}

// Only the kind is set; every other field keeps ChipConfig's default, so a test changes just what
// it needs, such as n32g020_application or faults.
mvsim::ChipConfig chipOf(mvsim::ChipKind kind) {
  mvsim::ChipConfig config;
  config.kind = kind;
  return config;
}

// Starts the simulator in the constructor and throws with the simulator's error text if that
// fails, so no test runs against a chip without a port; path() gives the pty name that -s takes.
class StartedChip : public mvsim::ChipSimulator {
 public:
  explicit StartedChip(const mvsim::ChipConfig &config) : ChipSimulator(config) {
    std::string error;
    if (!start(&error)) throw std::runtime_error("chip: " + error);
  }
  QString path() const { return QString::fromStdString(pty_path()); }
};

TEST(QuorvelCliBoot, ProgramsEachChipAtItsOwnLineSettings) {
  static const struct {
    const char *cpu;
    mvsim::ChipKind kind;
    bool application;
    QStringList options;
    uint32_t rate;  // as the chip heard the host
    int stopBits;
  } cases[] = {
      /* 0 */ {"LPC", mvsim::ChipKind::Lpc, false, {}, 57600, 1},
      /* 1 */ {"yc3121", mvsim::ChipKind::Yc3121, false, {}, 921600, 2},
      /* 2 */ {"N32G020", mvsim::ChipKind::N32g020, false, {}, 115200, 1},
      /* 3 */ {"N32G020_WITHBOOT", mvsim::ChipKind::N32g020, true, {}, 115200, 1},
      // The command line's own settings win; an LPC takes any rate.
      /* 4 */ {"LPC", mvsim::ChipKind::Lpc, false, {"-b", "115200", "--stop-bits", "2"}, 115200, 2},
  };
  // One directory for every row: each row writes boot.bin again with its own contents before
  // running the tool.
  TempDir dir;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto &c = cases[i];
    mvsim::ChipConfig config = chipOf(c.kind);
    config.n32g020_application = c.application;
    StartedChip chip(config);
    // 2500 bytes built from the row index, so each row sends an image of its own.
    const Bytes image = Pattern(2500, uint32_t(i));
    const QString file = dir.write(QStringLiteral("boot.bin"), toolsupport::toQt(image));
    const CliRun run =
        runCli(QStringList({"-s", chip.path(), "boot", "--cpu", c.cpu, file}) + c.options);
    EXPECT_EQ(run.status, 0) << "row " << i << ": " << run.errLines.join('\n').toStdString();
    // At least the opening line and the final success line are needed before first() and last()
    // are read.
    ASSERT_GE(run.errLines.size(), 2) << "row " << i;
    EXPECT_EQ(run.errLines.first(), "Opening Port ... " + chip.path()) << "row " << i;
    EXPECT_TRUE(run.errLines.last().startsWith("Download Success Used Time "))
        << run.errLines.last().toStdString();
    // Not a terminal: of the percentage lines only the first, the last and
    // about one a second between them.
    int percentages = 0;
    // Every line that holds a '%' counts as one progress step; for 2500 bytes 1 to 4 such lines
    // are accepted.
    for (const QString &line : run.errLines) percentages += line.contains('%') ? 1 : 0;
    EXPECT_GE(percentages, 1) << "row " << i;
    EXPECT_LE(percentages, 4) << "row " << i;

    // The chip may record its state after the tool has exited, so the state is polled before it is
    // copied and compared.
    EXPECT_TRUE(Eventually([&] { return chip.state().started; })) << "row " << i;
    const mvsim::ChipState state = chip.state();
    EXPECT_EQ(state.host_rate, c.rate) << "row " << i;
    EXPECT_EQ(state.host_stop_bits, c.stopBits) << "row " << i;
    size_t wrong = 0;
    for (size_t b = 0; b < image.size(); ++b) {
      // For an LPC the stored bytes at offsets 28 to 31 are not expected to match the image, so
      // only the other 2496 of the 2500 bytes are compared.
      if (c.kind == mvsim::ChipKind::Lpc && b >= 28 && b < 32) continue;  // the vector checksum
      // at() throws if the flash holds fewer bytes than the image, which fails the test instead of
      // reading past the end.
      wrong += state.flash.at(b) != image[b] ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u) << "row " << i;
  }
}

TEST(QuorvelCliBoot, AFailedDownloadExitsWithOne) {
  mvsim::ChipConfig config = chipOf(mvsim::ChipKind::N32g020);
  // The chip refuses, so the download stops at the boot-version query, as the last two lines below
  // show.
  config.faults.refuse = 1;
  StartedChip chip(config);
  TempDir dir;
  const QString file = dir.write(QStringLiteral("boot.bin"), QByteArray(100, 'b'));
  const CliRun run = runCli({"-s", chip.path(), "boot", "--cpu", "N32G020", file});
  EXPECT_EQ(run.status, 1);
  ASSERT_GE(run.errLines.size(), 2);
  // Only the last two lines are checked; any lines before them are left unchecked.
  EXPECT_EQ(run.errLines.mid(run.errLines.size() - 2),
            QStringList({"n32g020_query_boot_version fail", "quorvel-cli: boot failed"}));
}

TEST(QuorvelCliBoot, CommandLinesItRefuses) {
  TempDir dir;
  const QString file = dir.write(QStringLiteral("boot.bin"), QByteArray(100, 'b'));
  static const struct {
    QStringList arguments;
    const char *error;
  } cases[] = {
      /* 0 */ {{"-s", "/dev/null", "boot", "FILE"},
               "boot needs --cpu LPC|YC3121|N32G020|N32G020_WITHBOOT"},
      /* 1 */
      {{"-s", "/dev/null", "boot", "--cpu", "STM32", "FILE"},
       "bad value 'STM32' for --cpu (LPC|YC3121|N32G020|N32G020_WITHBOOT)"},
      /* 2 */
      {{"-n", "127.0.0.1", "boot", "--cpu", "LPC", "FILE"}, "boot needs a serial port (--serial)"},
      /* 3 */ {{"-s", "/dev/null", "test", "--cpu", "LPC"}, "--cpu is for boot"},
      /* 4 */ {{"-s", "/dev/null", "boot", "--cpu", "LPC"}, "boot needs a file"},
      /* 5 */
      {{"-s", "/dev/null", "--stop-bits", "3", "test"},
       "bad value '3' for --stop-bits (1, 1.5 or 2)"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    QStringList arguments = cases[i].arguments;
    // FILE is a placeholder, so the table can stay static while each row gets this run's temporary
    // file.
    arguments.replaceInStrings(QStringLiteral("FILE"), file);
    const CliRun run = runCli(arguments);
    // Status 2 marks a command line the tool refuses; value(0) gives an empty string when there is
    // no line, so the comparison fails instead of crashing.
    EXPECT_EQ(run.status, 2) << "row " << i;
    EXPECT_EQ(run.errLines.value(0), "quorvel-cli: " + QString::fromLatin1(cases[i].error))
        << "row " << i;
  }
  // A file that cannot be sent stops the job before the port opens.
  const CliRun run = runCli({"-s", "/dev/null", "boot", "--cpu", "LPC", dir.path() + "/none.bin"});
  // Status 1 rather than 2: the command line is valid, and the job fails on the file, with the
  // missing-file message as the only line.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errLines, QStringList({"quorvel-cli: No such file: " + dir.path() + "/none.bin"}));
}

}  // namespace
