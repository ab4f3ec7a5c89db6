// Shared by the tool's tests: the simulator on loopback UDP, temporary
// files, and a recorder of the work object's signals that runs the Qt event
// loop until what a test waits for has arrived.
#pragma once

#include "KxJobResult.h"
#include "KxRequestRecords.h"
#include "WorkObject.h"

#include "morvane_sim/simulator.h"
#include "support/bytes.h"
#include "support/sim_host.h"

#include <QByteArray>
#include <QEventLoop>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <vector>

#include <ostream>

// Readable failure output for Qt texts.
inline void PrintTo(const QString &text, std::ostream *out) {
  *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *out) {
  *out << '{';
  for (const QString &text : list) *out << " \"" << text.toStdString() << '"';
  *out << " }";
}

inline bool operator==(const KxJobResult &a, const KxJobResult &b) {
  return a.job == b.job && a.failure == b.failure;
}
inline void PrintTo(const KxJobResult &result, std::ostream *out) {
  *out << "{job " << static_cast<int>(result.job) << ", failure "
       << static_cast<int>(result.failure) << '}';
}

namespace toolsupport {

using morvane::testing_support::Bytes;
using morvane::testing_support::Pattern;

QByteArray toQt(const Bytes &bytes);

class TempDir {
 public:
  QString path() const { return dir_.path(); }
  // Writes a file into the folder; returns its absolute path.
  QString write(const QString &name, const QByteArray &bytes) const;

 private:
  QTemporaryDir dir_;
};

// A file that no job may send, and the line that says why.
struct UnsendableFile {
  QString path;
  QString reason;
};
// One of each kind, in dir: missing, empty, a directory, a FIFO nobody
// writes, /dev/zero, and a sparse file of largeSize bytes (too large).
std::vector<UnsendableFile> unsendableFiles(const TempDir &dir, qint64 largeSize);

// A program run to its end, as a script sees it: exit status, standard
// output, and standard error as lines.
struct CliRun {
  int status = -1;
  QByteArray out;
  QStringList errLines;
};
// A run that does not end within a minute counts as hung: killed, status -1.
CliRun runProgram(const QString &program, const QStringList &arguments);

// The simulator running in-process for one test.
class TestSimulator {
 public:
  // UDP on 127.0.0.1, a free port, a 2 MiB flash.
  static mvsim::SimConfig udpConfig();
  // A pseudo-terminal whose device side starts at baud, a 2 MiB flash.
  static mvsim::SimConfig ptyConfig(uint32_t baud);

  explicit TestSimulator(const mvsim::SimConfig &config = udpConfig());

  mvsim::Simulator *operator->() { return &sim_.sim(); }
  // The UDP port, as the window's network choice.
  KxIOPortConfiguration port() const;
  // The pseudo-terminal, as the window's serial choice at baud.
  KxIOPortConfiguration serialPort(int baud) const;
  // The front ends' defaults: window 1, 256-byte packets, 20 attempts.
  KxProtoParameters proto() const;
  QString description() const;

 private:
  morvane::testing_support::SimHost sim_;
};

// One onProgress signal.
struct Step {
  QString hint;
  qint64 done;
  qint64 total;

  bool operator==(const Step &other) const {
    return hint == other.hint && done == other.done && total == other.total;
  }
};
inline void PrintTo(const Step &step, std::ostream *out) {
  *out << '{' << step.hint.toStdString() << ' ' << step.done << '/' << step.total << '}';
}

class Recorder : public QObject {
  Q_OBJECT

 public:
  explicit Recorder(WorkObject *worker);

  // Run the event loop until the finished signal of that name (or the
  // job's result, or the message) has arrived; false after timeoutMs.
  bool waitFor(const char *finishedSignal, int timeoutMs = 30000);
  bool waitForResult(KxJob job, int timeoutMs = 30000);
  bool waitForMessage(const QString &message, int timeoutMs = 30000);
  // Until a step of that hint with at least done bytes through has arrived.
  bool waitForStep(const QString &hint, qint64 done, int timeoutMs = 30000);

  QStringList messages() const { return messages_; }
  QStringList finished() const { return finished_; }
  QList<KxJobResult> results() const { return results_; }
  QList<Step> steps() const { return steps_; }
  bool readResult() const { return readResult_; }
  QByteArray readData() const { return readData_; }
  KxReadFlashParameters readParameters() const { return readParameters_; }

 private:
  void record(QStringList *list, const QString &entry);
  // Ends a wait whose condition now holds.
  void wake();
  bool waitUntil(const std::function<bool()> &condition, int timeoutMs);

  QStringList messages_;
  QStringList finished_;
  QList<KxJobResult> results_;
  QList<Step> steps_;
  bool readResult_ = false;
  QByteArray readData_;
  KxReadFlashParameters readParameters_{};
  std::function<bool()> condition_;
  QEventLoop *loop_ = nullptr;
};

}  // namespace toolsupport
