// The worker's boot-loader download against the simulated chips on a
// pseudo-terminal, with a real Qt event loop: the port opened as the window
// opens it for each CPU type, the downloaders' lines and steps, the result.
#include "BootCpuTypes.h"
#include "WorkController.h"
#include "WorkObject.h"
#include "morvane_sim/chip_simulator.h"
#include "support/bytes.h"
#include "support/wait.h"
#include "support/tool_test_support.h"

#include <morvane.h>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace {

using toolsupport::Recorder;
using toolsupport::Step;
using toolsupport::TempDir;
using morvane::testing_support::Bytes;
using morvane::testing_support::Eventually;
using morvane::testing_support::Pattern;

// A chip of the simulator, started for one test.
class TestChip {
 public:
  explicit TestChip(mvsim::ChipKind kind,
                    const std::function<void(mvsim::ChipConfig &)> &tweak = {})
      : chip_(configOf(kind, tweak)) {
    std::string error;
    if (!chip_.start(&error)) throw std::runtime_error("chip: " + error);
  }

  mvsim::ChipSimulator *operator->() { return &chip_; }
  QString path() { return QString::fromStdString(chip_.pty_path()); }
  // The serial port as the window builds it for a boot download of cpu.
  KxIOPortConfiguration port(const QString &cpu) {
    KxIOPortConfiguration port = KxSerialPortConfiguration(path(), 9600);
    if (const BootCpuType *type = findBootCpuType(cpu)) {
      port.baudrate = type->baudrate;
      port.stopBits = type->stopBits;
    }
    return port;
  }

 private:
  static mvsim::ChipConfig configOf(mvsim::ChipKind kind,
                                    const std::function<void(mvsim::ChipConfig &)> &tweak) {
    mvsim::ChipConfig config;
    config.kind = kind;
    if (tweak) tweak(config);
    return config;
  }

  mvsim::ChipSimulator chip_;
};

KxProtoParameters proto() { return KxDefaultProtoParameters(115200, 0xFF, 1, 256); }

bool flashHolds(const mvsim::ChipState &state, const Bytes &image, size_t skipFrom = SIZE_MAX) {
  for (size_t i = 0; i < image.size(); ++i) {
    if (i >= skipFrom && i < skipFrom + 4) continue;
    if (state.flash.at(i) != image[i]) return false;
  }
  return true;
}

TEST(WorkerBoot, EachCpuTypeProgramsItsChip) {
  static const struct {
    const char *cpu;
    mvsim::ChipKind kind;
    bool application;
    uint32_t rate;  // the host's, as the chip heard it last
    int stopBits;
    const char *first;  // the downloader's first line
    const char *finished;
  } cases[] = {
      /* 0 */ {"LPC", mvsim::ChipKind::Lpc, false, 57600, 1, "download_lpc_isp...",
               "download_lpc_isp finished"},
      /* 1 */
      {"YC3121", mvsim::ChipKind::Yc3121, false, 921600, 2, "download_yc3121_isp...",
       "download_yc3121_isp finished"},
      /* 2 */
      {"N32G020", mvsim::ChipKind::N32g020, false, 115200, 1, "download_n32g020_isp...",
       "download_n32g020_isp finished"},
      /* 3 */
      {"N32G020_WITHBOOT", mvsim::ChipKind::N32g020, true, 115200, 1, "n32g020_enter_boot...",
       "download_n32g020_isp finished"},
  };
  TempDir dir;
  WorkController controller;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto &c = cases[i];
    TestChip chip(c.kind,
                  [&](mvsim::ChipConfig &config) { config.n32g020_application = c.application; });
    const Bytes image = Pattern(3000, uint32_t(i));
    const QString file = dir.write(QStringLiteral("boot%1.bin").arg(i), toolsupport::toQt(image));
    const QString cpu = QString::fromLatin1(c.cpu);
    Recorder recorder(controller.workObject());
    emit controller.doDownloadBoot(chip.port(cpu), proto(), {cpu, file});
    ASSERT_TRUE(recorder.waitFor("onDownloadBootFinished")) << "row " << i;
    EXPECT_EQ(recorder.results(), QList<KxJobResult>({{KxJob::DownloadBoot, KxJobFailure::None}}))
        << "row " << i;

    const QStringList lines = recorder.messages();
    ASSERT_GE(lines.size(), 5) << "row " << i;
    EXPECT_EQ(lines.mid(0, 3), QStringList({"Opening Port ... " + chip.path(),
                                            "Open Port Success " + chip.path(), c.first}))
        << "row " << i;
    EXPECT_EQ(lines.at(lines.size() - 2), c.finished) << "row " << i;
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Download Success Used Time 00:0")))
        << lines.last().toStdString();

    // Each step comes with the downloader's own line for it.
    const QList<Step> steps = recorder.steps();
    ASSERT_FALSE(steps.isEmpty()) << "row " << i;
    for (const Step &step : steps) {
      EXPECT_EQ(step.hint, QStringLiteral("boot%1.bin...").arg(i));
      EXPECT_LE(step.done, step.total);
    }

    // An LPC chip starts on "G", which the download does not wait for.
    EXPECT_TRUE(Eventually([&] { return chip->state().started; })) << "row " << i;
    const mvsim::ChipState state = chip->state();
    EXPECT_EQ(state.host_rate, c.rate) << "row " << i;
    EXPECT_EQ(state.host_stop_bits, c.stopBits) << "row " << i;
    const size_t checksum = c.kind == mvsim::ChipKind::Lpc ? 28 : SIZE_MAX;
    EXPECT_TRUE(flashHolds(state, image, checksum)) << "row " << i;
    EXPECT_EQ(controller.workObject()->handle(), nullptr);
  }
}

TEST(WorkerBoot, PercentageLinesArePacedAndTheLastAlwaysShows) {
  // A YC3121 whose sixth chunk is refused: the download ends on its last
  // percentage, which the worker still shows; the chunks before it went
  // faster than the lines may.
  TestChip chip(mvsim::ChipKind::Yc3121, [](mvsim::ChipConfig &c) { c.faults.refuse = 9; });
  TempDir dir;
  const QString file = dir.write(QStringLiteral("boot.bin"), QByteArray(10240, 'b'));
  WorkController controller;
  Recorder recorder(controller.workObject());
  emit controller.doDownloadBoot(chip.port(QStringLiteral("YC3121")), proto(),
                                 {QStringLiteral("YC3121"), file});
  ASSERT_TRUE(recorder.waitFor("onDownloadBootFinished"));
  EXPECT_EQ(recorder.results(),
            QList<KxJobResult>({{KxJob::DownloadBoot, KxJobFailure::BootDownloadFailed}}));
  EXPECT_EQ(recorder.messages().last(), QStringLiteral("50.00%"));
  ASSERT_FALSE(recorder.steps().isEmpty());
  EXPECT_EQ(recorder.steps().last(), (Step{"boot.bin...", 5120, 10240}));
  int percentages = 0;
  for (const QString &line : recorder.messages()) percentages += line.endsWith('%') ? 1 : 0;
  EXPECT_EQ(percentages, recorder.steps().size());
  EXPECT_LE(recorder.steps().size(), 5);
}

TEST(WorkerBoot, FailuresEndWithTheDownloadersOwnLines) {
  TempDir dir;
  const QString file = dir.write(QStringLiteral("boot.bin"), QByteArray(100, 'b'));
  WorkController controller;
  {
    // A part the table does not know.
    TestChip chip(mvsim::ChipKind::Lpc, [](mvsim::ChipConfig &c) { c.lpc_part_id = 1; });
    Recorder recorder(controller.workObject());
    emit controller.doDownloadBoot(chip.port(QStringLiteral("LPC")), proto(),
                                   {QStringLiteral("LPC"), file});
    ASSERT_TRUE(recorder.waitFor("onDownloadBootFinished"));
    EXPECT_EQ(recorder.messages().last(), QStringLiteral("getpid failed"));
    EXPECT_EQ(recorder.results(),
              QList<KxJobResult>({{KxJob::DownloadBoot, KxJobFailure::BootDownloadFailed}}));
  }
  {
    // CPU types are compared exactly: the port opens and closes, nothing else.
    TestChip chip(mvsim::ChipKind::Lpc);
    Recorder recorder(controller.workObject());
    emit controller.doDownloadBoot(chip.port(QStringLiteral("LPC")), proto(),
                                   {QStringLiteral("lpc"), file});
    ASSERT_TRUE(recorder.waitFor("onDownloadBootFinished"));
    EXPECT_EQ(recorder.messages(),
              QStringList({"Opening Port ... " + chip.path(), "Open Port Success " + chip.path()}));
    EXPECT_EQ(recorder.results(),
              QList<KxJobResult>({{KxJob::DownloadBoot, KxJobFailure::UnknownCpuType}}));
    EXPECT_EQ(chip->state().requests, 0u);
  }
}

TEST(WorkerBoot, CancelEndsTheWaitForABoardsFirmware) {
  // A bare boot loader, not the board's firmware, never answers the test.
  TestChip chip(mvsim::ChipKind::N32g020);
  TempDir dir;
  const QString file = dir.write(QStringLiteral("boot.bin"), QByteArray(100, 'b'));
  WorkController controller;
  Recorder recorder(controller.workObject());
  const QString cpu = QStringLiteral("N32G020_WITHBOOT");
  emit controller.doDownloadBoot(chip.port(cpu), proto(), {cpu, file});
  ASSERT_TRUE(recorder.waitForMessage(QStringLiteral("n32g020_enter_boot...")));
  ASSERT_TRUE(Eventually([&] { return chip->state().garbled_bytes > 0; }));
  MV_Proto_SetWorkEnabled(controller.workObject()->handle(), 0);  // the window's Cancel
  ASSERT_TRUE(recorder.waitFor("onDownloadBootFinished"));
  EXPECT_EQ(recorder.messages().last(), QStringLiteral("n32g020_enter_boot..."));
  EXPECT_EQ(recorder.results(),
            QList<KxJobResult>({{KxJob::DownloadBoot, KxJobFailure::BootDownloadFailed}}));
}

}  // namespace
