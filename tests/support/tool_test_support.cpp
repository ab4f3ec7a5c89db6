/*
 * Helpers for the tool's tests: temporary files and a set of files no job may send, a program run
 * to its end, a simulator host with UDP or pseudo-terminal settings and the port choices that
 * reach it, and a Recorder. The Recorder connects to a WorkObject's signals and appends each one
 * to its lists. After each append it checks the condition of a pending wait. waitUntil runs a
 * nested QEventLoop until that condition holds or a single-shot timer quits the loop.
 */
#include "support/tool_test_support.h"

#include "InputFile.h"

#include <QFile>
#include <QProcess>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>

#include <stdexcept>
#include <string>

namespace toolsupport {

// The size is narrowed to int for QByteArray's constructor.
QByteArray toQt(const Bytes &bytes) {
  return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<int>(bytes.size()));
}

QString TempDir::write(const QString &name, const QByteArray &bytes) const {
  const QString path = dir_.path() + QLatin1Char('/') + name;
  QFile file(path);
  // A short write fails like a failed open: both throw instead of returning the path of an
  // incomplete file.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    throw std::runtime_error("cannot write " + path.toStdString());
  }
  return path;
}

// Only the empty file, the FIFO and the large file are made here. The missing path is never
// created, and the folder itself and /dev/zero already exist.
std::vector<UnsendableFile> unsendableFiles(const TempDir &dir, qint64 largeSize) {
  const QString missing = dir.path() + QStringLiteral("/missing.bin");
  const QString empty = dir.write(QStringLiteral("empty.bin"), QByteArray());
  const QString fifo = dir.path() + QStringLiteral("/fifo.bin");
  const QString large = dir.path() + QStringLiteral("/large.bin");
  QFile largeFile(large);
  // Sparse: the size without the disk space.
  if (mkfifo(fifo.toLocal8Bit().constData(), 0600) != 0 || !largeFile.open(QIODevice::WriteOnly) ||
      !largeFile.resize(largeSize)) {
    throw std::runtime_error("cannot make the files in " + dir.path().toStdString());
  }
  // Each reason is the exact text the tool is expected to print. The large file's text embeds its
  // size and kMaxInputFileSize; for example, largeSize 100 gives "... has 100 bytes, more than the
  // ...".
  return {
      {missing, "No such file: " + missing},
      {empty, "Empty file: " + empty},
      {dir.path(), "Not a regular file: " + dir.path()},
      {fifo, "Not a regular file: " + fifo},
      {QStringLiteral("/dev/zero"), QStringLiteral("Not a regular file: /dev/zero")},
      {large, QStringLiteral("File too large: %1 has %2 bytes, more than the %3 a transfer takes")
                  .arg(large)
                  .arg(largeSize)
                  .arg(kMaxInputFileSize)},
  };
}

CliRun runProgram(const QString &program, const QStringList &arguments) {
  QProcess process;
  process.start(program, arguments);
  CliRun run;
  // On time-out the process is killed and waited for before QProcess goes out of scope. The
  // returned run keeps its defaults: status -1, no output, no lines.
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  // A crash also gives -1, the same value as a hang.
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput();
  // Empty lines are dropped, including the one after a final newline.
  run.errLines = QString::fromUtf8(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
  return run;
}

mvsim::SimConfig TestSimulator::udpConfig() {
  mvsim::SimConfig config;
  config.udp.enabled = true;
  config.udp.address = "127.0.0.1";
  // Port 0 lets the simulator take a free port; port() and description() read back the port it
  // took.
  config.udp.port = 0;
  // 2u << 20 is 2 MiB.
  config.device.flash_size = 2u << 20;
  return config;
}

mvsim::SimConfig TestSimulator::ptyConfig(uint32_t baud) {
  mvsim::SimConfig config;
  config.pty.enabled = true;
  config.pty.baud = baud;
  config.device.flash_size = 2u << 20;
  return config;
}

TestSimulator::TestSimulator(const mvsim::SimConfig &config) : sim_(config) {
  // A simulator that did not start throws here, so the other methods only ever see a running one.
  if (!sim_.Started()) throw std::runtime_error("simulator: " + sim_.Error());
}

KxIOPortConfiguration TestSimulator::port() const {
  return KxNetPortConfiguration(QStringLiteral("127.0.0.1"), sim_->udp_port());
}

KxIOPortConfiguration TestSimulator::serialPort(int baud) const {
  return KxSerialPortConfiguration(QString::fromStdString(sim_->pty_path()), baud);
}

KxProtoParameters TestSimulator::proto() const {
  return KxDefaultProtoParameters(115200, 0xFF, 1, 256);
}

QString TestSimulator::description() const {
  return QStringLiteral("127.0.0.1:%1").arg(sim_->udp_port());
}

// Each lambda has this as its context object, so Qt drops the connections when the Recorder is
// destroyed.
Recorder::Recorder(WorkObject *worker) {
  connect(worker, &WorkObject::onMessage, this,
          [this](const QString &message) { record(&messages_, message); });
  // Results and steps are not string lists, so they append directly and call wake themselves.
  connect(worker, &WorkObject::onJobResult, this, [this](const KxJobResult &result) {
    results_.append(result);
    wake();
  });
  connect(worker, &WorkObject::onProgress, this,
          [this](const QString &hint, qint64 done, qint64 total) {
            steps_.append({hint, done, total});
            wake();
          });
  // Only the last read's outcome, parameters and data are kept. Its name then goes into finished_
  // like every other finished signal.
  connect(worker, &WorkObject::onReadFlashFinished, this,
          [this](bool result, KxReadFlashParameters parameters, QByteArray received) {
            readResult_ = result;
            readParameters_ = parameters;
            readData_ = received;
            record(&finished_, QStringLiteral("onReadFlashFinished"));
          });
  using Signal = void (WorkObject::*)();
  // The parameterless finished signals share one member-pointer type. One loop can therefore
  // connect them all, each recorded under the name waitFor later looks for.
  const std::pair<Signal, const char *> plain[] = {
      {&WorkObject::onCommunicationTestFinished, "onCommunicationTestFinished"},
      {&WorkObject::onClearParametersFinished, "onClearParametersFinished"},
      {&WorkObject::onStopAtBootFinished, "onStopAtBootFinished"},
      {&WorkObject::onDownloadBootFinished, "onDownloadBootFinished"},
      {&WorkObject::onUpdateProgramFinished, "onUpdateProgramFinished"},
      {&WorkObject::onWriteFlashFinished, "onWriteFlashFinished"},
      {&WorkObject::onDownloadFontsFinished, "onDownloadFontsFinished"},
      {&WorkObject::onDownloadBurnBoardFlashFinished, "onDownloadBurnBoardFlashFinished"},
      {&WorkObject::onDownloadConfigBoardFlashFinished, "onDownloadConfigBoardFlashFinished"},
      {&WorkObject::onDownloadConfigBoardV2FlashFinished, "onDownloadConfigBoardV2FlashFinished"},
  };
  for (const auto &[signal, name] : plain) {
    const QString entry = QString::fromLatin1(name);
    connect(worker, signal, this, [this, entry] { record(&finished_, entry); });
  }
}

void Recorder::record(QStringList *list, const QString &entry) {
  list->append(entry);
  wake();
}

void Recorder::wake() {
  // Only a pending wait (loop_ set) whose condition now holds is ended. Signals that arrive
  // outside a wait are just recorded.
  if (loop_ != nullptr && condition_ && condition_()) loop_->quit();
}

bool Recorder::waitUntil(const std::function<bool()> &condition, int timeoutMs) {
  // A condition that already holds returns at once, so a signal that arrived before the wait still
  // counts.
  if (condition()) return true;
  QEventLoop loop;
  // The loop is the timer's context, so the timer cannot fire once this loop has gone.
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  condition_ = condition;
  loop_ = &loop;
  loop.exec();
  // Clearing both afterwards keeps a later signal from quitting a loop that no longer exists.
  loop_ = nullptr;
  condition_ = nullptr;
  // The condition is checked again, so a time-out that comes together with the awaited signal
  // still returns true.
  return condition();
}

bool Recorder::waitFor(const char *finishedSignal, int timeoutMs) {
  const QString name = QString::fromLatin1(finishedSignal);
  // finished_ is never cleared, so a finished signal recorded earlier in the test also satisfies
  // this wait.
  return waitUntil([this, name] { return finished_.contains(name); }, timeoutMs);
}

bool Recorder::waitForResult(KxJob job, int timeoutMs) {
  return waitUntil(
      [this, job] {
        return std::any_of(results_.begin(), results_.end(),
                           [job](const KxJobResult &result) { return result.job == job; });
      },
      timeoutMs);
}

bool Recorder::waitForMessage(const QString &message, int timeoutMs) {
  return waitUntil([this, message] { return messages_.contains(message); }, timeoutMs);
}

bool Recorder::waitForStep(const QString &hint, qint64 done, int timeoutMs) {
  return waitUntil(
      [this, hint, done] {
        return std::any_of(steps_.begin(), steps_.end(), [&](const Step &step) {
          // done is a lower bound: a step that jumped past it, such as 2048 when 1024 is asked
          // for, also ends the wait.
          return step.hint == hint && step.done >= done;
        });
      },
      timeoutMs);
}

}  // namespace toolsupport
