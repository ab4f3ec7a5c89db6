#include "tool_gui_support.h"

#include "ToolSettingsFile.h"
#include "support/private_namespaces.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace toolsupport {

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
  QApplication app(argc, argv);
  // Else a closed window would end every later wait of the test at once.
  QApplication::setQuitOnLastWindowClosed(false);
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
