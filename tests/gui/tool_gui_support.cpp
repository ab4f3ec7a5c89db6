#include "tool_gui_support.h"

#include "ToolSettingsFile.h"
#include "support/private_namespaces.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace toolsupport {

namespace {

// The window's tests run the same whatever else the machine has installed.
// With a session bus reachable (dbus-launch even starts one on demand), Qt's
// accessibility bridge, input methods and desktop themes run libdbus
// threads inside the tests and leave a bus process behind; under an X
// server, the GL integration loads Mesa's driver and unloads it before the
// leak report, its blocks then reported from an unknown module. The window
// draws without GL, and the tests see no desktop session.
void leaveTheDesktopSession() {
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/morvane-test-session-bus");
  qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
  qunsetenv("QT_STYLE_OVERRIDE");
  qputenv("QT_QPA_PLATFORMTHEME", "generic");
  qputenv("QT_IM_MODULE", "compose");
  qputenv("QT_XCB_GL_INTEGRATION", "none");
}

// Closes a modal dialog that stays open unanswered (it came late, twice or
// behind another) and fails the running test, naming the dialog: the click
// that opened it returns instead of waiting forever.
class ModalWatchdog : public QObject {
 public:
  ModalWatchdog() {
    connect(&timer_, &QTimer::timeout, this, &ModalWatchdog::check);
    timer_.start(50);
  }

 private:
  void check() {
    QWidget *modal = QApplication::activeModalWidget();
    if (modal != seen_) {
      seen_ = modal;
      since_.start();
      return;
    }
    if (modal == nullptr || since_.elapsed() < kModalBoundMs) return;
    seen_ = nullptr;
    const QByteArray what =
        QStringLiteral("%1 \"%2\" stayed open %3 ms unanswered: closed")
            .arg(QLatin1String(modal->metaObject()->className()), modal->windowTitle())
            .arg(kModalBoundMs)
            .toUtf8();
    QTest::qFail(what.constData(), __FILE__, __LINE__);
    if (auto *dialog = qobject_cast<QDialog *>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
  }

  QTimer timer_;
  QPointer<QWidget> seen_;
  QElapsedTimer since_;
};

}  // namespace

void click(QObject *window, const char *button) {
  QTest::mouseClick(child<QPushButton>(window, button), Qt::LeftButton);
}

bool panelsEnabled(QObject *window) {
  const bool port = child<QWidget>(window, "groupBoxPort")->isEnabled();
  const bool proto = child<QWidget>(window, "groupBoxProto")->isEnabled();
  const bool tabs = child<QWidget>(window, "tabWidget")->isEnabled();
  if (port != proto || proto != tabs) throw std::runtime_error("panels disagree");
  return port;
}

QString messageLine(QObject *window) { return child<QLabel>(window, "labelInfo")->text(); }

void chooseNetwork(QObject *window, const KxIOPortConfiguration &udp) {
  child<QRadioButton>(window, "rbNet")->setChecked(true);
  child<QComboBox>(window, "cbxNetAddress")->setEditText(QStringLiteral("127.0.0.1"));
  child<QLineEdit>(window, "lineEditNetPort")->setText(QString::number(udp.netPort));
}

int runWindowTest(QObject *(*makeTest)(), int argc, char *argv[]) {
  std::string reason;
  if (!morvane::testing_support::EnterPrivateNamespaces(&reason)) {
    std::fprintf(stderr, "cannot leave the machine's network: %s\n", reason.c_str());
    return 1;
  }
  leaveTheDesktopSession();
  QApplication app(argc, argv);
  // Else a closed window would end every later wait of the test at once.
  QApplication::setQuitOnLastWindowClosed(false);
  ModalWatchdog watchdog;
  const std::unique_ptr<QObject> test(makeTest());
  return QTest::qExec(test.get(), argc, argv);
}

ScratchSettings::ScratchSettings() : previousName_(QCoreApplication::applicationName()) {
  static std::atomic<int> next{0};
  QCoreApplication::setApplicationName(
      QStringLiteral("%1-%2-%3").arg(previousName_).arg(getpid()).arg(next++));
  QFile::remove(path());
}

ScratchSettings::~ScratchSettings() {
  QFile::remove(path());
  QCoreApplication::setApplicationName(previousName_);
}

QString ScratchSettings::path() const { return toolSettingsFilePath(); }

void ScratchSettings::write(const QByteArray &text) const {
  QFile file(path());
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
    throw std::runtime_error("cannot write " + path().toStdString());
  }
}

QStringList StandInDialogs::openFiles(QWidget *parent, const QString &caption,
                                      const QString &filter) {
  note("open files", parent, caption, filter);
  return answers_->files;
}

QString StandInDialogs::openFile(QWidget *parent, const QString &caption, const QString &filter) {
  note("open file", parent, caption, filter);
  return answers_->file;
}

QString StandInDialogs::saveFile(QWidget *parent, const QString &caption, const QString &filter) {
  note("save", parent, caption, filter);
  return answers_->saveAs;
}

void StandInDialogs::note(const char *kind, QWidget *parent, const QString &caption,
                          const QString &filter) {
  answers_->asked.append(QStringLiteral("%1 %2 %3%4")
                             .arg(QLatin1String(kind), caption, filter,
                                  parent == nullptr ? QString() : QStringLiteral(" (window)")));
}

ModalAnswer::ModalAnswer(std::function<bool(QWidget *)> act) : act_(std::move(act)) {
  connect(&timer_, &QTimer::timeout, this, [this] {
    QWidget *modal = QApplication::activeModalWidget();
    if (modal == nullptr || !act_(modal)) return;
    answered_ = true;
    timer_.stop();
  });
  timer_.start(10);
}

}  // namespace toolsupport
