// Shared by the window's Qt tests: the process in namespaces of its own, a
// settings file of each test's own, and answers to the modal dialogs that a
// click opens.
#pragma once

#include "FileDialogs.h"
#include "KxRequestRecords.h"

#include <QApplication>
#include <QObject>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace toolsupport {

// Long enough for any job here on a loaded machine; a bound, not a timing.
constexpr int kJobBoundMs = 30000;
// How long a modal dialog may stay open unanswered before the tests close
// it and fail: far beyond the moment an answer takes, even on a busy machine.
constexpr int kModalBoundMs = 10000;

// The window's widget of that object name; throws when there is none.
template <typename T>
T *child(QObject *parent, const char *name) {
  T *found = parent->findChild<T *>(QString::fromLatin1(name));
  if (found == nullptr) throw std::runtime_error(std::string("no ") + name);
  return found;
}

void click(QObject *window, const char *button);

// The three panels a request disables; throws when they disagree.
bool panelsEnabled(QObject *window);

QString messageLine(QObject *window);

// The window pointed at a UDP port on loopback, as a user types it.
void chooseNetwork(QObject *window, const KxIOPortConfiguration &udp);

// Runs a Qt test class with the window's environment: the process is moved
// into network and mount namespaces of its own first (the window searches
// the network at start-up); the desktop session (its bus, themes and input
// methods) stays out of reach; closing the last window does not end the
// test's event loops; and a modal dialog left open beyond kModalBoundMs is
// closed, failing the test that opened it instead of hanging it.
int runWindowTest(QObject *(*makeTest)(), int argc, char *argv[]);

// The window reads and writes "<application name>.ini" beside the
// executable: each object gives the application a name of its own, so that
// every test starts without a settings file, and removes the file again.
class ScratchSettings {
 public:
  ScratchSettings();
  ~ScratchSettings();
  QString path() const;
  // Writes the file, before the window that reads it is made.
  void write(const QByteArray &text) const;

 private:
  QString previousName_;
};

// What the stand-in file dialogs answer next, and what they were asked.
struct DialogAnswers {
  QStringList files;  // to the multi-selection open dialog
  QString file;       // to the single-file open dialog
  QString saveAs;     // to the save dialog
  // "<kind> <caption> <filter>", " (window)" appended when it had a parent.
  QStringList asked;
};

// The window's file dialogs answered at once, without opening anything.
class StandInDialogs : public FileDialogs {
 public:
  explicit StandInDialogs(DialogAnswers *answers) : answers_(answers) {}
  QStringList openFiles(QWidget *parent, const QString &caption, const QString &filter) override;
  QString openFile(QWidget *parent, const QString &caption, const QString &filter) override;
  QString saveFile(QWidget *parent, const QString &caption, const QString &filter) override;

 private:
  void note(const char *kind, QWidget *parent, const QString &caption, const QString &filter);
  DialogAnswers *answers_;
};

// Waits (running the event loop) for a modal dialog of type T and acts on
// it once: set up before the click that opens it, since the click returns
// only when the dialog has closed.
class ModalAnswer : public QObject {
 public:
  template <typename T>
  static std::unique_ptr<ModalAnswer> when(const std::function<void(T *)> &act) {
    return std::unique_ptr<ModalAnswer>(new ModalAnswer([act](QWidget *modal) {
      T *dialog = qobject_cast<T *>(modal);
      if (dialog != nullptr) act(dialog);
      return dialog != nullptr;
    }));
  }
  bool answered() const { return answered_; }

 private:
  explicit ModalAnswer(std::function<bool(QWidget *)> act);

  std::function<bool(QWidget *)> act_;
  QTimer timer_;
  bool answered_ = false;
};

}  // namespace toolsupport
