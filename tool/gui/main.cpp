// Quorvel: the update tool's window over the worker that quorvel-cli uses.
#include "StopSignals.h"
#include "Widget.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  // The desktop entry's name: a desktop matches the window to it, and so to
  // its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("quorvel"));

  // SIGINT and SIGTERM close the window as its close box does: the settings
  // are saved, and the last window closed ends the event loop with 0.
  StopSignals stopSignals;
  QObject::connect(&stopSignals, &StopSignals::received, &app, &QApplication::closeAllWindows);

  Widget widget;
  widget.show();
  return app.exec();
}
