// One picture of the window as an X server shows it, for a person to look
// at: run under xvfb-run, it saves the window into the build folder.
#include "Widget.h"
#include "tool_gui_support.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTest>

namespace {

// Distinct colours of a picture, counted up to limit.
int colours(const QImage &image, int limit) {
  QSet<QRgb> seen;
  for (int y = 0; y < image.height() && seen.size() < limit; ++y) {
    for (int x = 0; x < image.width() && seen.size() < limit; ++x) seen.insert(image.pixel(x, y));
  }
  return seen.size();
}

}  // namespace

class ScreenshotTest : public QObject {
  Q_OBJECT

 private slots:
  void window();
};

void ScreenshotTest::window() {
  QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
  toolsupport::ScratchSettings settings;
  Widget window;
  window.onMessage(QStringLiteral("Find Printer MORVANE-SIM V1.0"));
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  // Until the server holds the painted window: frames, captions and text
  // in many shades (anti-aliased), not one flat background.
  QImage shot;
  QTRY_VERIFY(
      (shot = window.screen()->grabWindow(window.winId()).toImage(), colours(shot, 64) >= 64));
  QCOMPARE(shot.size(), window.size() * window.devicePixelRatioF());
  QVERIFY(shot.save(QStringLiteral(QUORVEL_SCREENSHOT)));
  qInfo("saved %s", QUORVEL_SCREENSHOT);
}

int main(int argc, char *argv[]) {
  return toolsupport::runWindowTest([]() -> QObject * { return new ScreenshotTest; }, argc, argv);
}

#include "tool_gui_screenshot.moc"
