// The update tool's window, offscreen, with real widgets and a real event
// loop: its form, the records it builds from the panels, its jobs against
// the simulator through the buttons, its settings file and the process as a
// desktop starts and ends it.
#include "AppRelativePath.h"
#include "HexDump.h"
#include "ParaDialog.h"
#include "ToolSettingsFile.h"
#include "Widget.h"
#include "WorkController.h"
#include "morvane_sim/netprinter.h"
#include "support/fake_devices.h"
#include "support/network_namespace.h"
#include "support/private_namespaces.h"
#include "support/pty_pair.h"
#include "tool_gui_support.h"
#include "support/tool_test_support.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMetaMethod>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <optional>
#include <stdexcept>

// The read-flash dialog's three texts.
struct ReadValues {
  // Kept as the literal strings a user types, because requestRead compares them as text with what
  // the dialog shows, not as numbers.
  QString command, parameter, length;
};
// Registers the struct with Qt's meta-type system so that QTest::addColumn<ReadValues> and QFETCH
// can carry it as a data column in readFlashIsDumped.
Q_DECLARE_METATYPE(ReadValues)

namespace {

using toolsupport::child;
using toolsupport::chooseNetwork;
using toolsupport::click;
using toolsupport::DialogAnswers;
using toolsupport::kJobBoundMs;
using toolsupport::messageLine;
using toolsupport::ModalAnswer;
using toolsupport::panelsEnabled;
using toolsupport::ScratchSettings;
using toolsupport::StandInDialogs;
using toolsupport::TempDir;
using toolsupport::TestSimulator;

QString accessibleName(QObject *object) {
  QAccessibleInterface *face = QAccessible::queryAccessibleInterface(object);
  return face == nullptr ? QStringLiteral("<none>") : face->text(QAccessible::Name);
}

// Item texts in index order, so a comparison also checks the order; an empty box gives an empty
// list.
QStringList entries(const QComboBox *box) {
  QStringList texts;
  for (int i = 0; i < box->count(); ++i) texts.append(box->itemText(i));
  return texts;
}

// The two parts a request never disables.
bool cancelAndInfoEnabled(QObject *window) {
  // Together with panelsEnabled this splits the window into the parts a running job disables and
  // the two that must stay usable: Cancel to stop the job and the info group to show its messages.
  return child<QWidget>(window, "btnCancel")->isEnabled() &&
         child<QWidget>(window, "groupBoxInfo")->isEnabled();
}

// The read-flash result area: readFlashIsDumped and largeReadIsSaved compare its plain text
// against the expected hex dump or against an empty string.
QString dumpText(QObject *window) {
  return child<QTextEdit>(window, "editHRContent")->toPlainText();
}

// Local wrapper so the tests can write toQt(...) unqualified when comparing simulator bytes with
// QByteArray contents.
QByteArray toQt(const std::vector<uint8_t> &bytes) { return toolsupport::toQt(bytes); }

// The first WorkController below the window. Tests attach QSignalSpy to its request signals, such
// as doDownloadBoot and doReadFlash, to see exactly what a click asked the worker to do, or that
// it asked nothing.
WorkController *controllerOf(QObject *window) {
  auto *controller = window->findChild<WorkController *>();
  if (controller == nullptr) throw std::runtime_error("no WorkController");
  return controller;
}

// "0x%X" of a number as C writes it, the form the dialog offers it again in.
QString offeredForm(const QString &typed) {
  // Parses with base 0, as C's strtol does: "0x1002C" gives 65580 and prints as "0x1002C", "054"
  // is octal 44 and prints as "0x2C", "3" prints as "0x3". The cast to uint32_t makes "-1" print
  // as "0xFFFFFFFF". Text that toInt cannot parse, including values beyond int, yields 0 and so
  // "0x0".
  return QString::asprintf("0x%X", static_cast<uint32_t>(typed.toInt(nullptr, 0)));
}

// Reads the kernel's SigCgt mask from /proc/<pid>/status, a hex bit set of the signals the process
// has a handler for, with signal n at bit n-1. For SIGTERM (15) that is bit 14. Returns false when
// the file cannot be opened, for example once the process has gone, or when the line is absent.
bool processCatches(qint64 pid, int signal) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray &line : status.readAll().split('\n')) {
    if (line.startsWith("SigCgt:")) {
      // mid(7) skips the seven characters of "SigCgt:"; trimmed() drops the tab before the hex
      // digits.
      const qulonglong mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
      return (mask >> (signal - 1)) & 1;
    }
  }
  return false;
}

}  // namespace

// QTest runs these private slots in declaration order, and it runs each x_data slot first to
// supply the rows for x. Almost every test makes its own ScratchSettings before its Widget,
// because the window reads its settings file in the constructor.
class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void form_data();
  void form();
  void frame();
  void slotsInOrder();
  void choiceLists_data();
  void choiceLists();

  void protocolRecord_data();
  void protocolRecord();
  void portRecord_data();
  void portRecord();
  void bootDownloadSwitchesToSerial_data();
  void bootDownloadSwitchesToSerial();
  void portListsFollowTheDevices();
  void networkSearchListsPrinters();

  // From here on the tests drive real jobs against the simulator. Each one waits with kJobBoundMs
  // until the panels are enabled again before the window is destroyed.
  void jobsThroughTheButtons_data();
  void jobsThroughTheButtons();
  void communicationTestOverSerial();
  void readFlashIsDumped_data();
  void readFlashIsDumped();
  void largeReadIsSaved_data();
  void largeReadIsSaved();
  void readFlashDialogDismissed_data();
  void readFlashDialogDismissed();
  void paraDialogNumbers_data();
  void paraDialogNumbers();
  void cancelStopsATransfer();

  void firstRunDefaults();
  void settingsLoading_data();
  void settingsLoading();
  void settingsRoundTrip();
  void settingsFileLocation_data();
  void settingsFileLocation();
  void processEndsCleanly_data();
  void processEndsCleanly();

 private:
  // Opens the read-flash dialog through the button, checks that it offers
  // the last values entered in this process, and answers OK with these.
  void requestRead(QObject *window, const ReadValues &values);

  // The values the read-flash dialog is expected to offer next. It lives on the test object, so it
  // carries across test functions and data rows in run order, just as the dialog's own memory
  // carries across the process. It is empty until the first requestRead, which then expects
  // "0x2C", "0x0" and "0x100". Running a single test alone stays consistent, because both sides
  // then start fresh.
  std::optional<ReadValues> lastRead_;
};

// ---- form -----------------------------------------------------------------

void WindowTest::form_data() {
  // name is the object name; type is the exact class name, or "tab" for a page of tabWidget;
  // caption is the visible text, which is empty for widgets that show none.
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("type");
  QTest::addColumn<QString>("caption");
  // Rows appear in the form's order, top to bottom. The "tab" rows are checked through the tab
  // bar's text, since a page has no caption of its own.
  const char *const rows[][3] = {
      {"groupBoxPort", "QGroupBox", "端口"},
      {"rbCom", "QRadioButton", "COM"},
      {"cbxComPort", "QComboBox", ""},
      {"labelStartBaudrate", "QLabel", "起始波特率"},
      {"cbxComStartBaudrate", "QComboBox", ""},
      {"labelUpdateBaudrate", "QLabel", "更新波特率"},
      {"cbxComUpdateBaudrate", "QComboBox", ""},
      {"rbNet", "QRadioButton", "NET"},
      {"cbxNetAddress", "QComboBox", ""},
      {"lineEditNetPort", "QLineEdit", "5100"},
      {"btnSearchNetPrinter", "QPushButton", "搜索"},
      {"rbUsb", "QRadioButton", "USB"},
      {"cbxUsbPort", "QComboBox", ""},
      {"groupBoxProto", "QGroupBox", "协议"},
      {"labelProtoHead", "QLabel", "协议头"},
      {"cbxProtoHead", "QComboBox", ""},
      {"labelPacketSize", "QLabel", "包大小"},
      {"cbxPacketSize", "QComboBox", ""},
      {"label_3", "QLabel", "窗口数"},
      {"cbxWindowCount", "QComboBox", ""},
      {"tabWidget", "QTabWidget", ""},
      {"tabDebug", "tab", "调试"},
      {"btnDebugTest", "QPushButton", "通讯测试"},
      {"btnDebugRead", "QPushButton", "读取字库"},
      {"btnDebugClear", "QPushButton", "清空参数"},
      {"btnDebugBoot", "QPushButton", "停在Boot"},
      {"tabBoot", "tab", "BOOT"},
      {"labelBootCPUType", "QLabel", "CPU型号"},
      {"cbxBootCUPType", "QComboBox", ""},
      {"btnSelectBoot", "QPushButton", " 选择"},
      {"lineEditBootFile", "QLineEdit", ""},
      {"btnDownloadBoot", "QPushButton", "下载"},
      {"tabProgram", "tab", "程序"},
      {"btnSelectProgram", "QPushButton", " 选择"},
      {"lineEditProgram", "QLineEdit", ""},
      {"btnUpdateProgram", "QPushButton", "更新"},
      {"tabFont", "tab", "字库"},
      {"tableWidgetFont", "QTableWidget", ""},
      {"btnFontAdd", "QPushButton", "＋"},
      {"btnFontDelete", "QPushButton", "-"},
      {"btnFontMoveUP", "QPushButton", "↑"},
      {"btnFontMoveDown", "QPushButton", "↓"},
      {"btnDownloadFont", "QPushButton", "下载"},
      {"tabBurnBoard", "tab", "字据"},
      {"tableWidgetBurnBoardFont", "QTableWidget", ""},
      {"btnBurnBoardFontAdd", "QPushButton", "＋"},
      {"btnBurnBoardFontDelete", "QPushButton", "-"},
      {"btnBurnBoardFontMoveUP", "QPushButton", "↑"},
      {"btnBurnBoardFontMoveDown", "QPushButton", "↓"},
      {"labelBurnBoardFlashSize", "QLabel", "    字据板FLASH大小"},
      {"cbxBurnBoardFlashSize", "QComboBox", ""},
      {"btnBurnBoardFontSaveAs", "QPushButton", "另存"},
      {"btnDownloadBurnBoardFlash", "QPushButton", "下载"},
      {"tabConfigBoard", "tab", "下载板"},
      {"labelConfigBoardSelectConfigFile", "QLabel", "选择配置文件(0xAD)"},
      {"btnConfigBoardSelectConfigFile", "QPushButton", "选择"},
      {"lineEditConfigBoardConfigFile", "QLineEdit", ""},
      {"labelConfigBoardSelectProgramFile", "QLabel", "选择程序文件(0x2D)"},
      {"tableWidgetConfigBoardProgramFile", "QTableWidget", ""},
      {"btnConfigBoardProgramFileAdd", "QPushButton", "＋"},
      {"btnConfigBoardProgramFileDelete", "QPushButton", "-"},
      {"btnConfigBoardProgramFileMoveUP", "QPushButton", "↑"},
      {"btnConfigBoardProgramFileMoveDown", "QPushButton", "↓"},
      {"labelConfigBoardSelectFontFile", "QLabel", "选择字库文件(0xED)"},
      {"tableWidgetConfigBoardFontFile", "QTableWidget", ""},
      {"btnConfigBoardFontFileAdd", "QPushButton", "＋"},
      {"btnConfigBoardFontFileDelete", "QPushButton", "-"},
      {"btnConfigBoardFontFileMoveUP", "QPushButton", "↑"},
      {"btnConfigBoardFontFileMoveDown", "QPushButton", "↓"},
      {"labelConfigBoardFontSize", "QLabel", "    目标板FLASH大小"},
      {"cbxConfigBoardFontSize", "QComboBox", ""},
      {"btnConfigBoardFontSaveAs", "QPushButton", "另存"},
      {"labelConfigBoardSelectIFlashFontFile", "QLabel", "选择内部字库文件(0x3D)(IFlash_Font.bin)"},
      {"btnConfigBoardSelectIFlashFontFile", "QPushButton", "选择"},
      {"btnConfigBoardClearIFlashFontFile", "QPushButton", "  清空选择"},
      {"lineEditConfigBoardIFlashFontFile", "QLineEdit", ""},
      {"btnDownloadConfigBoardConfigFile", "QPushButton", "下载配置"},
      {"btnDownloadConfigBoardProgramFile", "QPushButton", "下载程序"},
      {"btnDownloadConfigBoardFontFile", "QPushButton", "下载字库"},
      {"btnDownloadConfigBoardIFlashFontFile", "QPushButton", "下载内部字库"},
      {"btnDownloadConfigBoardFlash", "QPushButton", "全部下载"},
      {"tabConfigBoardV2", "tab", "下载板(提速)"},
      {"btnConfigBoardV2SelectConfigFile", "QPushButton", "选择配置文件"},
      {"lineEditConfigBoardV2ConfigFile", "QLineEdit", ""},
      {"btnConfigBoardV2SelectBootFile", "QPushButton", "选择boot"},
      {"lineEditConfigBoardV2BootFile", "QLineEdit", ""},
      {"btnConfigBoardV2SelectFactoryProgramFile", "QPushButton", "选择出厂程序"},
      {"lineEditConfigBoardV2FactoryProgramFile", "QLineEdit", ""},
      {"labelConfigBoardV2SelectFontFile", "QLabel", " 额外字库文件"},
      {"tableWidgetConfigBoardV2FontFile", "QTableWidget", ""},
      {"btnConfigBoardV2FontFileAdd", "QPushButton", "＋"},
      {"btnConfigBoardV2FontFileDelete", "QPushButton", "-"},
      {"btnConfigBoardV2FontFileMoveUP", "QPushButton", "↑"},
      {"btnConfigBoardV2FontFileMoveDown", "QPushButton", "↓"},
      {"btnConfigBoardV2DownloadAll", "QPushButton", "全部下载"},
      {"btnCancel", "QPushButton", " 取消"},
      {"groupBoxInfo", "QGroupBox", "信息"},
      {"editHRContent", "QTextEdit", ""},
      {"labelInfo", "QLabel", ""},
      {"labelTime", "QLabel", ""},
  };
  // The object name doubles as the row name, so a failure report names the widget concerned.
  for (const auto &row : rows) {
    QTest::newRow(row[0]) << QString::fromUtf8(row[0]) << QString::fromUtf8(row[1])
                          << QString::fromUtf8(row[2]);
  }
}

// Every object by name and type with its caption, which is also what a
// screen reader says for it: no accessible name replaces a caption.
void WindowTest::form() {
  QFETCH(QString, name);
  QFETCH(QString, type);
  QFETCH(QString, caption);
  // Made before the Widget, whose constructor reads the settings file; with a fresh name every row
  // starts from the form's own defaults.
  ScratchSettings settings;
  Widget window;
  // child throws std::runtime_error when the name is missing, and QTest reports that as a failure
  // of the row.
  QWidget *widget = child<QWidget>(&window, name.toLatin1().constData());
  if (type == QLatin1String("tab")) {
    auto *tabs = child<QTabWidget>(&window, "tabWidget");
    const int index = tabs->indexOf(widget);
    QVERIFY(index >= 0);
    QCOMPARE(tabs->tabText(index), caption);
    // The tab bar's accessible interface has one child per tab at the same index as tabText, so
    // the tab's spoken name is compared with its caption.
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(tabs->tabBar());
    QVERIFY(bar != nullptr && bar->child(index) != nullptr);
    QCOMPARE(bar->child(index)->text(QAccessible::Name), caption);
    return;
  }
  // Compares the exact class name, so a subclass or a swapped widget type fails even when it
  // behaves alike.
  QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), type);
  // An empty accessibleName property makes Qt derive the spoken name from the visible text; the
  // comparisons below then check that derivation.
  QVERIFY(widget->accessibleName().isEmpty());
  if (auto *group = qobject_cast<QGroupBox *>(widget)) {
    QCOMPARE(group->title(), caption);
    QCOMPARE(accessibleName(widget), caption);
  } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
    QCOMPARE(button->text(), caption);
    QCOMPARE(accessibleName(widget), caption);
  } else if (auto *label = qobject_cast<QLabel *>(widget)) {
    // labelInfo and labelTime have empty captions; their text changes while jobs run.
    QCOMPARE(label->text(), caption);
    // The message line is named by what it shows (jobsThroughTheButtons).
    if (!caption.isEmpty()) QCOMPARE(accessibleName(widget), caption);
    // A label beside an entry field names it for a screen reader.
    if (label->buddy() != nullptr) {
      QAccessibleInterface *field = QAccessible::queryAccessibleInterface(label->buddy());
      QAccessibleInterface *named = QAccessible::queryAccessibleInterface(label);
      // The field's Label relations list the interfaces that label it. The label's own interface
      // must be among them, compared by pointer.
      const auto labels = field->relations(QAccessible::Label);
      QVERIFY(std::any_of(labels.begin(), labels.end(),
                          [named](const auto &relation) { return relation.first == named; }));
    }
  } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
    // Line edits are compared with their starting text, for example "5100" in lineEditNetPort and
    // empty for the file paths.
    QCOMPARE(edit->text(), caption);
  }
}

void WindowTest::frame() {
  ScratchSettings settings;
  Widget window;
  // The window has not been shown, so the size is the one the form sets, not one a window manager
  // chose.
  QCOMPARE(window.windowTitle(), QStringLiteral("Quorvel"));
  QCOMPARE(window.size(), QSize(629, 698));

  // Top to bottom, with the form's spacing and margins.
  auto *layout = qobject_cast<QVBoxLayout *>(window.layout());
  QVERIFY(layout != nullptr);
  QCOMPARE(layout->spacing(), 6);
  QCOMPARE(layout->contentsMargins(), QMargins(11, 11, 11, 11));
  QStringList order;
  // Each item of the top layout is read as a widget, and the names must come in exactly this
  // order.
  for (int i = 0; i < layout->count(); ++i) order.append(layout->itemAt(i)->widget()->objectName());
  QCOMPARE(order, QStringList(
                      {"groupBoxPort", "groupBoxProto", "tabWidget", "btnCancel", "groupBoxInfo"}));

  auto *tabs = child<QTabWidget>(&window, "tabWidget");
  // The first page, tabDebug, is open at start.
  QCOMPARE(tabs->currentIndex(), 0);
  QStringList pages;
  for (int i = 0; i < tabs->count(); ++i) pages.append(tabs->widget(i)->objectName());
  QCOMPARE(pages, QStringList({"tabDebug", "tabBoot", "tabProgram", "tabFont", "tabBurnBoard",
                               "tabConfigBoard", "tabConfigBoardV2"}));

  // The three radio buttons exclude each other; USB is the first choice.
  auto *com = child<QRadioButton>(&window, "rbCom");
  auto *net = child<QRadioButton>(&window, "rbNet");
  auto *usb = child<QRadioButton>(&window, "rbUsb");
  QVERIFY(usb->isChecked());
  // Auto-exclusive radio buttons exclude one another only among siblings, so a shared parent is
  // what makes checking one uncheck the others.
  QVERIFY(com->parent() == net->parent() && net->parent() == usb->parent());
  // Checking NET must uncheck USB, the start choice, which shows the exclusion works.
  net->setChecked(true);
  QVERIFY(!usb->isChecked());

  for (const char *name :
       {"cbxComPort", "cbxComStartBaudrate", "cbxComUpdateBaudrate", "cbxNetAddress", "cbxUsbPort",
        "cbxProtoHead", "cbxPacketSize", "cbxWindowCount", "cbxBootCUPType"}) {
    auto *box = child<QComboBox>(&window, name);
    // Every drop-down must use a QListView and carry this exact style sheet, trailing space
    // included, which makes each item at least 30 pixels high.
    QVERIFY2(qobject_cast<QListView *>(box->view()) != nullptr, name);
    QCOMPARE(box->styleSheet(), QStringLiteral("QAbstractItemView::item { min-height: 30px; } "));
  }
  // Buttons, combo boxes and line edits are at least 25 pixels high.
  for (QWidget *control : window.findChildren<QWidget *>()) {
    const QString name = control->objectName();
    if (name.startsWith(QLatin1String("btn")) || name.startsWith(QLatin1String("cbx")) ||
        name.startsWith(QLatin1String("lineEdit")) || name.startsWith(QLatin1String("rb"))) {
      QVERIFY2(control->minimumHeight() >= 25, qPrintable(name));
    }
  }
  // These three accept typed text. protocolRecord and settingsRoundTrip rely on that when they
  // call setEditText with values that are not in the list.
  for (const char *editable : {"cbxNetAddress", "cbxPacketSize", "cbxWindowCount"}) {
    QVERIFY2(child<QComboBox>(&window, editable)->isEditable(), editable);
  }
  QCOMPARE(child<QTextEdit>(&window, "editHRContent")->styleSheet(),
           QStringLiteral("font-size:12px"));
  // Tested with & because the alignment may also carry a vertical flag.
  QVERIFY(child<QLabel>(&window, "labelTime")->alignment() & Qt::AlignRight);
}

// The slots a front end may call, in the order of the meta-object; the
// window declares no signals of its own.
void WindowTest::slotsInOrder() {
  // methodOffset skips the methods inherited from QWidget and QObject, so only Widget's own are
  // walked. Each of them must be a slot, so a signal or invokable declared in Widget fails at the
  // first such method. methodSignature gives the normalized form, with parameter types only and no
  // spaces. Adding, renaming or reordering a slot in the class means updating this list.
  const QMetaObject &meta = Widget::staticMetaObject;
  QStringList names;
  for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
    const QMetaMethod method = meta.method(i);
    QCOMPARE(method.methodType(), QMetaMethod::Slot);
    names.append(QString::fromLatin1(method.methodSignature()));
  }
  QCOMPARE(names,
           QStringList({"enumComPort()",
                        "enumUsbPort()",
                        "on_btnSearchNetPrinter_clicked()",
                        "stopDiscovery()",
                        "onNetDiscoverThreadFinished()",
                        "netPrinterDiscovered(QString,QString,QString,QString)",
                        "loadConfig()",
                        "saveConfig()",
                        "onMessage(QString)",
                        "disableUI()",
                        "enableUI()",
                        "on_btnCancel_clicked()",
                        "getPortPara()",
                        "getProtoPara()",
                        "onCommunicationOperateFinished()",
                        "on_btnDebugTest_clicked()",
                        "on_btnDebugClear_clicked()",
                        "on_btnDebugBoot_clicked()",
                        "on_btnDebugRead_clicked()",
                        "onReadFlashFinished(bool,KxReadFlashParameters,QByteArray)",
                        "on_btnSelectBoot_clicked()",
                        "on_btnDownloadBoot_clicked()",
                        "on_btnSelectProgram_clicked()",
                        "on_btnUpdateProgram_clicked()",
                        "setFontListToTableWidget(QList<KxWriteFlashParameters>)",
                        "getFontListFromTableWidget()",
                        "on_btnFontAdd_clicked()",
                        "on_btnFontDelete_clicked()",
                        "on_btnFontMoveUP_clicked()",
                        "on_btnFontMoveDown_clicked()",
                        "on_btnDownloadFont_clicked()",
                        "setBurnBoardFontListToTableWidget(QList<KxWriteFlashParameters>)",
                        "getBurnBoardFontListFromTableWidget()",
                        "on_btnBurnBoardFontAdd_clicked()",
                        "on_btnBurnBoardFontDelete_clicked()",
                        "on_btnBurnBoardFontMoveUP_clicked()",
                        "on_btnBurnBoardFontMoveDown_clicked()",
                        "on_btnBurnBoardFontSaveAs_clicked()",
                        "on_btnDownloadBurnBoardFlash_clicked()",
                        "on_btnConfigBoardSelectConfigFile_clicked()",
                        "setConfigBoardProgramFileListToTableWidget(QList<KxWriteFlashParameters>)",
                        "getConfigBoardProgramFileListFromTableWidget()",
                        "on_btnConfigBoardProgramFileAdd_clicked()",
                        "on_btnConfigBoardProgramFileDelete_clicked()",
                        "on_btnConfigBoardProgramFileMoveUP_clicked()",
                        "on_btnConfigBoardProgramFileMoveDown_clicked()",
                        "setConfigBoardFontFileListToTableWidget(QList<KxWriteFlashParameters>)",
                        "getConfigBoardFontFileListFromTableWidget()",
                        "on_btnConfigBoardFontFileAdd_clicked()",
                        "on_btnConfigBoardFontFileDelete_clicked()",
                        "on_btnConfigBoardFontFileMoveUP_clicked()",
                        "on_btnConfigBoardFontFileMoveDown_clicked()",
                        "on_btnConfigBoardFontSaveAs_clicked()",
                        "on_btnConfigBoardSelectIFlashFontFile_clicked()",
                        "on_btnConfigBoardClearIFlashFontFile_clicked()",
                        "on_btnDownloadConfigBoardFlash_clicked()",
                        "on_btnDownloadConfigBoardConfigFile_clicked()",
                        "on_btnDownloadConfigBoardProgramFile_clicked()",
                        "on_btnDownloadConfigBoardIFlashFontFile_clicked()",
                        "on_btnDownloadConfigBoardFontFile_clicked()",
                        "on_btnConfigBoardV2SelectConfigFile_clicked()",
                        "on_btnConfigBoardV2SelectBootFile_clicked()",
                        "on_btnConfigBoardV2SelectFactoryProgramFile_clicked()",
                        "setConfigBoardV2FontFileListToTableWidget(QList<KxWriteFlashParameters>)",
                        "getConfigBoardV2FontFileListFromTableWidget()",
                        "on_btnConfigBoardV2FontFileAdd_clicked()",
                        "on_btnConfigBoardV2FontFileDelete_clicked()",
                        "on_btnConfigBoardV2FontFileMoveUP_clicked()",
                        "on_btnConfigBoardV2FontFileMoveDown_clicked()",
                        "on_btnConfigBoardV2DownloadAll_clicked()"}));
}

void WindowTest::choiceLists_data() {
  // For each drop-down: every entry in order, and the text shown at start when there is no
  // settings file.
  QTest::addColumn<QString>("name");
  QTest::addColumn<QStringList>("texts");
  QTest::addColumn<QString>("initial");
  QTest::newRow("start baud rates")
      << "cbxComStartBaudrate"
      << QStringList({"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200", "230400",
                      "256000", "500000", "750000", "1125000", "1500000"})
      << "9600";
  QTest::newRow("transfer baud rates")
      << "cbxComUpdateBaudrate"
      << QStringList({"9600", "19200", "38400", "57600", "115200", "230400", "256000", "500000",
                      "750000", "1125000", "1500000"})
      << "115200";
  QTest::newRow("head") << "cbxProtoHead" << QStringList({"FF", "AF"}) << "FF";
  // The packet-size list offers a single entry; settingsLoading also expects that box to be
  // hidden.
  QTest::newRow("packet size") << "cbxPacketSize" << QStringList({"256"}) << "256";
  QTest::newRow("window count") << "cbxWindowCount" << QStringList({"1", "2", "4", "8", "16"})
                                << "1";
  QTest::newRow("CPU") << "cbxBootCUPType"
                       << QStringList({"LPC", "YC3121", "N32G020", "N32G020_WITHBOOT"}) << "LPC";
}

// A fresh ScratchSettings keeps a file left from an earlier row from changing the initial choice.
void WindowTest::choiceLists() {
  QFETCH(QString, name);
  QFETCH(QStringList, texts);
  QFETCH(QString, initial);
  ScratchSettings settings;
  Widget window;
  auto *box = child<QComboBox>(&window, name.toLatin1().constData());
  QCOMPARE(entries(box), texts);
  QCOMPARE(box->currentText(), initial);
}

// ---- the records of a request ---------------------------------------------

void WindowTest::protocolRecord_data() {
  // Inputs: the text typed into the window-count and packet-size boxes, the head entry's index and
  // the transfer rate's text. Expected: the KxProtoParameters fields that getProtoPara fills from
  // them.
  QTest::addColumn<QString>("windowCount");
  QTest::addColumn<QString>("packetSize");
  QTest::addColumn<int>("headIndex");
  QTest::addColumn<QString>("transferRate");
  QTest::addColumn<uint>("packets");
  QTest::addColumn<uint>("size");
  QTest::addColumn<uint>("head");
  QTest::addColumn<uint>("recvTimeout");
  QTest::addColumn<int>("baudrate");
  // name: window count, packet size, head entry, transfer rate -> packets,
  // size, head, receive time-out, transfer baud rate
  QTest::newRow("defaults") << "1"
                            << "256" << 0 << "115200" << 1u << 256u << 0xFFu << 1100u << 115200;
  // A window count of "0" or text that is not a number falls back to 1 packet.
  QTest::newRow("window 0") << "0"
                            << "256" << 0 << "115200" << 1u << 256u << 0xFFu << 1100u << 115200;
  QTest::newRow("window abc") << "abc"
                              << "256" << 0 << "115200" << 1u << 256u << 0xFFu << 1100u << 115200;
  QTest::newRow("window 16") << "16"
                             << "256" << 0 << "9600" << 16u << 256u << 0xFFu << 2600u << 9600;
  // 32 is not among the list's entries but is typed into the editable box, and it is taken as it
  // stands.
  QTest::newRow("typed window 32")
      << "32"
      << "256" << 0 << "1500000" << 32u << 256u << 0xFFu << 4200u << 1500000;
  // A size of 100 comes out as 256, and 70000 and -5 both come out as the 65535 ceiling.
  QTest::newRow("packet 100") << "1"
                              << "100" << 0 << "115200" << 1u << 256u << 0xFFu << 1100u << 115200;
  QTest::newRow("packet 70000") << "1"
                                << "70000" << 0 << "115200" << 1u << 65535u << 0xFFu << 26500u
                                << 115200;
  QTest::newRow("packet -5") << "1"
                             << "-5" << 0 << "115200" << 1u << 65535u << 0xFFu << 26500u << 115200;
  // 4294967296 does not fit an int, and the size comes out as 256, the same as the default.
  QTest::newRow("packet beyond int")
      << "1"
      << "4294967296" << 0 << "115200" << 1u << 256u << 0xFFu << 1100u << 115200;
  QTest::newRow("head AF") << "1"
                           << "256" << 1 << "115200" << 1u << 256u << 0xAFu << 1100u << 115200;
}

// Sets the panels through the widgets' own setters, without clicks, then reads the record the
// window would send with a request.
void WindowTest::protocolRecord() {
  QFETCH(QString, windowCount);
  QFETCH(QString, packetSize);
  QFETCH(int, headIndex);
  QFETCH(QString, transferRate);
  ScratchSettings settings;
  Widget window;
  child<QComboBox>(&window, "cbxWindowCount")->setEditText(windowCount);
  child<QComboBox>(&window, "cbxPacketSize")->setEditText(packetSize);
  child<QComboBox>(&window, "cbxProtoHead")->setCurrentIndex(headIndex);
  auto *rates = child<QComboBox>(&window, "cbxComUpdateBaudrate");
  // findText returns the entry's index; every rate in the rows is in cbxComUpdateBaudrate's list.
  rates->setCurrentIndex(rates->findText(transferRate));

  const KxProtoParameters proto = window.getProtoPara();
  QTEST(proto.packetsPerWindow, "packets");
  QTEST(proto.packetSize, "size");
  // The head is widened to uint to match the column type, since QTEST needs the fetched value and
  // the actual value to have the same type.
  QTEST(uint(proto.head), "head");
  QTEST(proto.recvTimeout, "recvTimeout");
  QTEST(proto.transferBaudrate, "baudrate");
  // The send time-out and the retry count stay fixed, whatever the panels hold.
  QCOMPARE(proto.sendTimeout, 60000u);
  QCOMPARE(proto.retryCount, 20u);
}

// The same text goes into every source the record might draw on, so the radio choice alone decides
// which one is read.
void WindowTest::portRecord_data() {
  QTest::addColumn<QString>("choice");  // the radio button checked, or none
  QTest::addColumn<QString>("port");    // the text of the chosen port's box
  QTest::addColumn<QString>("netPort");
  QTest::addColumn<int>("type");
  QTest::addColumn<QByteArray>("name");  // the record's name or address field
  QTest::addColumn<int>("number");       // baud rate or network port
  QTest::addColumn<QByteArray>("description");
  // A 400-character name comes back as 299 bytes in both the name field and the description.
  const QByteArray cut(299, 'x');
  QTest::newRow("serial") << "rbCom"
                          << "/dev/ttyUSB3"
                          << "5100" << 1 << QByteArray("/dev/ttyUSB3") << 9600
                          << QByteArray("/dev/ttyUSB3");
  // A network record's description is "address:port". A port that is not a number becomes 0, as in
  // "printer-7:0".
  QTest::newRow("typed address") << "rbNet"
                                 << "192.168.1.50"
                                 << "5100" << 16 << QByteArray("192.168.1.50") << 5100
                                 << QByteArray("192.168.1.50:5100");
  QTest::newRow("port no number") << "rbNet"
                                  << "printer-7"
                                  << "abc" << 16 << QByteArray("printer-7") << 0
                                  << QByteArray("printer-7:0");
  // Non-ASCII text is stored as its UTF-8 bytes, both as the name and as the description.
  QTest::newRow("USB, UTF-8") << "rbUsb"
                              << "打印机\\SN0001"
                              << "5100" << 4 << QString::fromUtf8("打印机\\SN0001").toUtf8() << 0
                              << QString::fromUtf8("打印机\\SN0001").toUtf8();
  QTest::newRow("name cut to the field")
      << "rbUsb" << QString(400, 'x') << "5100" << 4 << cut << 0 << cut;
  // With no radio button checked, the whole record must equal KxEmptyPortConfiguration byte for
  // byte.
  QTest::newRow("none checked") << ""
                                << "/dev/ttyUSB3"
                                << "5100" << 0 << QByteArray() << 0 << QByteArray();
}

void WindowTest::portRecord() {
  QFETCH(QString, choice);
  QFETCH(QString, port);
  QFETCH(QString, netPort);
  QFETCH(int, type);
  QFETCH(QByteArray, name);
  QFETCH(int, number);
  QFETCH(QByteArray, description);
  ScratchSettings settings;
  Widget window;
  // The text is put at index 0 of both the COM and USB lists and selected, so either choice reads
  // the same text.
  for (const char *box : {"cbxComPort", "cbxUsbPort"}) {
    child<QComboBox>(&window, box)->insertItem(0, port);
    child<QComboBox>(&window, box)->setCurrentIndex(0);
  }
  child<QComboBox>(&window, "cbxNetAddress")->setEditText(port);
  child<QLineEdit>(&window, "lineEditNetPort")->setText(netPort);
  if (choice.isEmpty()) {
    // Auto-exclusive buttons refuse to let the checked one be unchecked by setChecked(false), so
    // exclusion is turned off first; only then can all three end up unchecked.
    for (auto *radio : window.findChildren<QRadioButton *>()) {
      radio->setAutoExclusive(false);
      radio->setChecked(false);
    }
  } else {
    child<QRadioButton>(&window, choice.toLatin1().constData())->setChecked(true);
  }

  // getPortPara fills the record from whichever radio button is checked. The switch then checks
  // only the fields of that port type, together with the fixed serial framing of 8 data bits, no
  // parity and stop-bit code 0.
  const KxIOPortConfiguration record = window.getPortPara();
  QCOMPARE(record.portType, type);
  QCOMPARE(QByteArray(record.portDescription), description);
  switch (type) {
    case KX_PORT_SERIAL:
      QCOMPARE(QByteArray(record.comName), name);
      QCOMPARE(record.baudrate, number);
      QCOMPARE(record.dataBits, 8);
      QCOMPARE(record.parity, 0);
      QCOMPARE(record.stopBits, 0);
      break;
    case KX_PORT_NET:
      QCOMPARE(QByteArray(record.netAddress), name);
      QCOMPARE(record.netPort, number);
      break;
    case KX_PORT_USB: QCOMPARE(QByteArray(record.usbName), name); break;
    default: {
      const KxIOPortConfiguration zero = KxEmptyPortConfiguration();
      // memcmp compares the whole record, padding included, so it holds only if the empty record
      // and the one built by the window are both fully zeroed in the same places.
      QVERIFY(std::memcmp(&record, &zero, sizeof record) == 0);
    }
  }
}

// Maps each CPU name to the baud rate and stop-bit code the download must use, whatever start rate
// the panel shows.
void WindowTest::bootDownloadSwitchesToSerial_data() {
  QTest::addColumn<QString>("cpu");
  QTest::addColumn<int>("baudrate");
  QTest::addColumn<int>("stopBits");
  QTest::newRow("LPC") << "LPC" << 57600 << 0;
  QTest::newRow("YC3121") << "YC3121" << 921600 << 2;
  QTest::newRow("N32G020") << "N32G020" << 115200 << 0;
  QTest::newRow("N32G020_WITHBOOT") << "N32G020_WITHBOOT" << 115200 << 0;
  // Compared exactly: the window's own start rate stays.
  QTest::newRow("lpc") << "lpc" << 19200 << 0;
}

// With the network chosen, the BOOT tab's download switches the window to
// the serial port for good and sends that port with the CPU's settings.
void WindowTest::bootDownloadSwitchesToSerial() {
  QFETCH(QString, cpu);
  // The fake device tree exposes ttyUSB0 as the machine's only serial port, linked to one end of a
  // pseudo-terminal, so the switch to serial has exactly one port to pick.
  FakeDeviceTree tree;
  PtyPair line;
  tree.AddTty("ttyUSB0");
  tree.LinkNode("ttyUSB0", line.SlavePath());
  ScratchSettings settings;
  Widget window;
  auto *cpus = child<QComboBox>(&window, "cbxBootCUPType");
  // Names outside the list, such as "lpc", are added so they can be selected.
  if (cpus->findText(cpu) < 0) cpus->addItem(cpu);
  cpus->setCurrentIndex(cpus->findText(cpu));
  auto *start = child<QComboBox>(&window, "cbxComStartBaudrate");
  start->setCurrentIndex(start->findText(QStringLiteral("19200")));
  // Head AF, not the default FF, shows that the protocol record still comes from the panels after
  // the switch.
  child<QComboBox>(&window, "cbxProtoHead")->setCurrentIndex(1);
  // A file that is not there: the job ends before it opens the port.
  child<QLineEdit>(&window, "lineEditBootFile")->setText(QStringLiteral("boot/none.bin"));
  child<QRadioButton>(&window, "rbNet")->setChecked(true);

  // The spy is attached before the click, because the request is emitted during the click.
  QSignalSpy requests(controllerOf(&window), &WorkController::doDownloadBoot);
  click(&window, "btnDownloadBoot");
  // Checked straight after the click returns: the panels are disabled before any job event is
  // processed.
  QVERIFY(!panelsEnabled(&window));
  QVERIFY(cancelAndInfoEnabled(&window));
  // After the click the serial button stays checked; the window does not go back to the network
  // choice.
  QVERIFY(child<QRadioButton>(&window, "rbCom")->isChecked());
  QCOMPARE(requests.size(), 1);
  const auto port = requests.at(0).at(0).value<KxIOPortConfiguration>();
  const auto proto = requests.at(0).at(1).value<KxProtoParameters>();
  const auto boot = requests.at(0).at(2).value<KxDownloadBootParameters>();
  QCOMPARE(port.portType, int(KX_PORT_SERIAL));
  QCOMPARE(QString::fromUtf8(port.comName), QString::fromStdString(tree.DevPath("ttyUSB0")));
  QCOMPARE(QString::fromUtf8(port.portDescription), QString::fromUtf8(port.comName));
  QTEST(port.baudrate, "baudrate");
  QTEST(port.stopBits, "stopBits");
  QCOMPARE(port.dataBits, 8);
  QCOMPARE(uint(proto.head), 0xAFu);
  QCOMPARE(boot.cpuType, cpu);
  QCOMPARE(boot.bootFile, QStringLiteral("boot/none.bin"));
  // The missing boot file ends the job. Waiting for that keeps the window alive until the worker
  // is done with it.
  QTRY_VERIFY_WITH_TIMEOUT(panelsEnabled(&window), kJobBoundMs);
}

// The lists show the machine's ports at start-up, and again each time a
// list is pressed open.
void WindowTest::portListsFollowTheDevices() {
  // The tree starts with one serial port and one USB printer with known IDs, before the Widget
  // lists them in its constructor.
  FakeDeviceTree tree;
  tree.AddTty("ttyUSB0");
  tree.AddUsbPrinter(FakeDeviceTree::Printer("lp1", "1-3", 0x1FC9, 0x2016));
  ScratchSettings settings;
  Widget window;
  auto *com = child<QComboBox>(&window, "cbxComPort");
  auto *usb = child<QComboBox>(&window, "cbxUsbPort");
  const QString ttyUSB0 = QString::fromStdString(tree.DevPath("ttyUSB0"));
  QCOMPARE(entries(com), QStringList({ttyUSB0}));
  // A USB printer appears as two entries: its "VID:...,PID:..." text and its device node.
  QCOMPARE(entries(usb),
           QStringList({"VID:0x1FC9,PID:0x2016", QString::fromStdString(tree.DevPath("usb/lp1"))}));

  tree.AddTty("ttyACM0");
  tree.AddUsbPrinter(FakeDeviceTree::Printer("lp0", "1-2"));
  // Devices added after start-up do not appear until the list is pressed.
  QCOMPARE(entries(com), QStringList({ttyUSB0}));  // not before it is pressed
  // Shown first, because a press on a widget that is not visible opens no list.
  window.show();
  QTest::mousePress(com, Qt::LeftButton);
  // Closes the popup the press opened, so no popup stays open over the later presses.
  com->hidePopup();
  QCOMPARE(entries(com), QStringList({QString::fromStdString(tree.DevPath("ttyACM0")), ttyUSB0}));
  QTest::mousePress(usb, Qt::LeftButton);
  usb->hidePopup();
  // Two printers give four entries; the second printer's IDs are among them.
  QCOMPARE(entries(usb).size(), 4);
  QVERIFY(entries(usb).contains(QStringLiteral("VID:0x0483,PID:0x5720")));
}

// A simulated printer behind a link of its own from the test's private
// namespace, which answers every query cycle on both protocols: the window
// lists its address and its name once each, at start-up and on every press.
void WindowTest::networkSearchListsPrinters() {
  morvane::testing_support::NetworkNamespace printerSide;
  // Skips rather than fails when a separate namespace for the printer cannot be made, passing on
  // the reason.
  if (!printerSide.Made()) QSKIP(printerSide.Reason().c_str());
  const auto here = [](const QString &arguments) {
    return QProcess::execute(QStringLiteral("ip"), arguments.split(QLatin1Char(' '))) == 0;
  };
  QVERIFY(here("link add search0 type veth peer name search1 netns " +
               QString::fromStdString(printerSide.Name())));
  QVERIFY(here("addr add 10.78.0.1/24 brd + dev search0"));
  QVERIFY(here("link set search0 up"));
  QVERIFY(printerSide.Ip("addr add 10.78.0.2/24 brd + dev search1"));
  QVERIFY(printerSide.Ip("link set search1 up"));
  mvsim::NetPrinterConfig config;
  config.name = "Kitchen";
  mvsim::NetPrinter printer(config);
  bool started = false;
  std::string error;
  // Starting the printer inside its namespace binds its sockets there, on the far side of the
  // link.
  QVERIFY(printerSide.Run([&] { started = printer.start(&error); }));
  QVERIFY2(started, error.c_str());

  ScratchSettings settings;
  Widget window;
  auto *search = child<QPushButton>(&window, "btnSearchNetPrinter");
  auto *address = child<QComboBox>(&window, "cbxNetAddress");
  const QStringList found = {"10.78.0.2", "Kitchen"};
  // Checked before any event runs: the constructor has already started a search and disabled the
  // button.
  QVERIFY(!search->isEnabled());  // the constructor's search is under way
  QTRY_VERIFY_WITH_TIMEOUT(search->isEnabled(), kJobBoundMs);
  // The address comes first and the name second, each once, even though the printer answers every
  // query cycle on both protocols.
  QCOMPARE(entries(address), found);
  QCOMPARE(address->currentText(), found.first());

  // A typed address is cleared when a search starts, and the first found entry is selected once it
  // ends.
  address->setEditText(QStringLiteral("10.0.0.9"));
  search->click();
  QVERIFY(!search->isEnabled());
  QCOMPARE(address->currentText(), QString());
  QTRY_VERIFY_WITH_TIMEOUT(search->isEnabled(), kJobBoundMs);
  QCOMPARE(entries(address), found);
  QCOMPARE(address->currentText(), found.first());

  // Closing during a search waits for the thread, whose end comes next.
  search->click();
  // close() must return true. The thread's finished handler runs on the next event pass and
  // enables the button again.
  QVERIFY(window.close());
  QCoreApplication::processEvents();
  QVERIFY(search->isEnabled());
}

// ---- jobs against the simulator -------------------------------------------

void WindowTest::jobsThroughTheButtons_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("lastLine");  // a prefix of it
  // lastLine is a prefix, because the message may go on past it, as with the update's elapsed
  // time.
  QTest::newRow("communication test") << "btnDebugTest"
                                      << "Find Printer MORVANE-SIM V1.0";
  QTest::newRow("clear parameters") << "btnDebugClear"
                                    << "Clear Successful";
  QTest::newRow("stop at boot") << "btnDebugBoot"
                                << "Stoped at boot";
  QTest::newRow("update program") << "btnUpdateProgram"
                                  << "Update Success Used Time 00:";
}

// Each request disables the panels (not Cancel, not the messages), shows the
// worker's latest line with its time, and ends with the panels enabled.
void WindowTest::jobsThroughTheButtons() {
  QFETCH(QString, button);
  QFETCH(QString, lastLine);
  // A simulator reached over UDP on loopback; chooseNetwork types its port into the window as a
  // user would.
  TestSimulator sim;
  TempDir dir;
  // 3000 pattern bytes written to a temporary app.bin, so the simulator's received program can be
  // compared byte for byte.
  const QByteArray program = toQt(toolsupport::Pattern(3000, 9));
  const QString programFile = dir.write(QStringLiteral("app.bin"), program);
  ScratchSettings settings;
  Widget window;
  chooseNetwork(&window, sim.port());
  if (button == QLatin1String("btnUpdateProgram")) {
    // Chosen through the dialog, kept in the stored form, resolved by the
    // worker.
    DialogAnswers answers;
    answers.file = programFile;
    window.setFileDialogs(std::make_unique<StandInDialogs>(&answers));
    click(&window, "btnSelectProgram");
    // One single-file open question with this caption and filter, and " (window)" because the
    // window was passed as the parent.
    QCOMPARE(answers.asked,
             QStringList({"open file Select File Binary File(*.bin);;All File(*.*) (window)"}));
    const QString stored = child<QLineEdit>(&window, "lineEditProgram")->text();
    // The field stores the path relative to the executable's folder, not the absolute path that
    // was chosen; the worker has to resolve it.
    QCOMPARE(stored, makeAppRelativePath(programFile));
    QVERIFY(stored.startsWith(QStringLiteral("../")));
  }

  click(&window, button.toLatin1().constData());
  QVERIFY(!panelsEnabled(&window));
  QVERIFY(cancelAndInfoEnabled(&window));
  // The job runs on the worker, so the test polls until the panels come back, with kJobBoundMs as
  // a bound rather than a timing.
  QTRY_VERIFY_WITH_TIMEOUT(panelsEnabled(&window), kJobBoundMs);
  QVERIFY2(messageLine(&window).startsWith(lastLine), qPrintable(messageLine(&window)));
  // A screen reader reads the line as it changes.
  QCOMPARE(accessibleName(child<QLabel>(&window, "labelInfo")), messageLine(&window));
  // The time label shows hh:mm:ss.zzz, for example 14:03:27.512.
  QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"))
              .match(child<QLabel>(&window, "labelTime")->text())
              .hasMatch());
  if (button == QLatin1String("btnUpdateProgram")) {
    // The simulator saw the whole program, and it matches the file's bytes exactly.
    QVERIFY(sim->program_complete());
    QCOMPARE(toQt(sim->program()), program);
  }
}

// The serial choice end to end: the port as the SDK lists it, opened at the
// start rate, the simulator on the other side of a pseudo-terminal.
void WindowTest::communicationTestOverSerial() {
  // The simulator's pseudo-terminal runs at 9600, the window's default start rate, so the two
  // sides agree without the panel being touched.
  TestSimulator sim(TestSimulator::ptyConfig(9600));
  FakeDeviceTree tree;
  tree.AddTty("ttyUSB0");
  // ttyUSB0 in the fake tree points at the simulator's end of the pseudo-terminal, which is the
  // port the window lists and opens.
  tree.LinkNode("ttyUSB0", sim->pty_path());
  ScratchSettings settings;
  Widget window;
  child<QRadioButton>(&window, "rbCom")->setChecked(true);
  click(&window, "btnDebugTest");
  QTRY_VERIFY_WITH_TIMEOUT(panelsEnabled(&window), kJobBoundMs);
  QCOMPARE(messageLine(&window), QStringLiteral("Find Printer MORVANE-SIM V1.0"));
}

void WindowTest::requestRead(QObject *window, const ReadValues &typed) {
  // On the first call in the process the dialog must offer its own defaults; after that it must
  // offer the previous call's values in "0x%X" form.
  const ReadValues expected = lastRead_.value_or(ReadValues{"0x2C", "0x0", "0x100"});
  QString title;
  ReadValues offered;
  // Set up before the click, since the click returns only once the dialog has closed. The lambda
  // records the title and the offered texts, types the new values and presses OK.
  auto answer = ModalAnswer::when<ParaDialog>([&](ParaDialog *dialog) {
    title = dialog->windowTitle();
    auto *command = child<QLineEdit>(dialog, "lineEditCmd");
    auto *parameter = child<QLineEdit>(dialog, "lineEditPara");
    auto *length = child<QLineEdit>(dialog, "lineEditLen");
    offered = {command->text(), parameter->text(), length->text()};
    command->setText(typed.command);
    parameter->setText(typed.parameter);
    length->setText(typed.length);
    QTest::mouseClick(child<QPushButton>(dialog, "pushButtonOk"), Qt::LeftButton);
  });
  click(window, "btnDebugRead");
  // lastRead_ is updated before the checks below. A failed check returns from this function early,
  // and updating first keeps the next call's expectation in step with what the dialog will offer.
  lastRead_ = ReadValues{offeredForm(typed.command), offeredForm(typed.parameter),
                         offeredForm(typed.length)};
  // If no ParaDialog ever opened, the lambda never ran and title and offered would be empty; this
  // check reports that case directly.
  QVERIFY(answer->answered());
  QCOMPARE(title, QStringLiteral("ParaDialog"));
  QCOMPARE(offered.command, expected.command);
  QCOMPARE(offered.parameter, expected.parameter);
  QCOMPARE(offered.length, expected.length);
}

// typed is what goes into the dialog, flash is placed at the typed address, and dump is the exact
// text expected in the result area.
void WindowTest::readFlashIsDumped_data() {
  QTest::addColumn<ReadValues>("typed");
  QTest::addColumn<QByteArray>("flash");  // put at the address typed
  QTest::addColumn<QString>("dump");
  // Address 0x12340 prints as "0001-2340", its two 16-bit halves joined by a dash. In the
  // character column 0x0A shows as a space.
  QTest::newRow("three bytes") << ReadValues{"0x2C", "0x12340", "3"} << QByteArray("AB\n")
                               << "0001-2340  41 42 0A  AB \n";
  // The command travels in 16 bits: 0x1002C reads as 0x2C does.
  QTest::newRow("character column")
      << ReadValues{"0x1002C", "0x7FF0", "4"} << QByteArray("\x7F\x80\x1F~", 4)
      << QString::fromLatin1("0000-7FF0  7F 80 1F 7E  \x7F  ~\n");
  // Octal and decimal, as C writes them; nothing to read is a success.
  QTest::newRow("nothing read clears the dump")
      << ReadValues{"054", "0", "0"} << QByteArray() << QString();
}

// The dialog's values become the request (and the dialog's next offer); a
// read of up to 1024 bytes replaces the dump.
void WindowTest::readFlashIsDumped() {
  QFETCH(ReadValues, typed);
  QFETCH(QByteArray, flash);
  QFETCH(QString, dump);
  TestSimulator sim;
  // The flash is filled at the same address the dialog will send, parsed with base 0 as the dialog
  // parses it.
  sim->fill_flash(typed.parameter.toUInt(nullptr, 0),
                  std::vector<uint8_t>(flash.begin(), flash.end()));
  ScratchSettings settings;
  Widget window;
  chooseNetwork(&window, sim.port());
  // Text placed before the read shows that a read replaces the dump rather than appending to it.
  child<QTextEdit>(&window, "editHRContent")->setPlainText(QStringLiteral("earlier"));

  requestRead(&window, typed);
  // Checked as soon as the dialog closes: accepting it starts the job and disables the panels.
  QVERIFY(!panelsEnabled(&window));
  QTRY_VERIFY_WITH_TIMEOUT(panelsEnabled(&window), kJobBoundMs);
  QVERIFY2(messageLine(&window).startsWith(QStringLiteral("Read Success Used Time 00:")),
           qPrintable(messageLine(&window)));
  QCOMPARE(dumpText(&window), dump);
}

void WindowTest::largeReadIsSaved_data() {
  QTest::addColumn<int>("length");
  QTest::addColumn<bool>("saved");  // a name given in the save dialog
  // 1024 bytes at 16 per line make 64 dump lines. One byte more goes to a save dialog instead.
  QTest::newRow("1024 bytes: 64 dump lines") << 1024 << false;
  QTest::newRow("1025 bytes: saved") << 1025 << true;
  // An empty saveAs answer acts as a cancelled save dialog: nothing is written.
  QTest::newRow("1025 bytes: dialog cancelled") << 1025 << false;
}

void WindowTest::largeReadIsSaved() {
  QFETCH(int, length);
  QFETCH(bool, saved);
  TestSimulator sim;
  const std::vector<uint8_t> bytes = toolsupport::Pattern(size_t(length), 3);
  // The flash is filled at 0x1000 with a pattern of exactly length bytes, the same amount that is
  // then requested.
  sim->fill_flash(0x1000, bytes);
  TempDir dir;
  const QString target = dir.path() + QStringLiteral("/read.bin");
  ScratchSettings settings;
  Widget window;
  chooseNetwork(&window, sim.port());

  DialogAnswers answers;
  if (saved) answers.saveAs = target;
  window.setFileDialogs(std::make_unique<StandInDialogs>(&answers));
  requestRead(&window, {"0x2C", "0x1000", QString::number(length)});
  QTRY_VERIFY_WITH_TIMEOUT(panelsEnabled(&window), kJobBoundMs);
  if (length <= 1024) {
    QCOMPARE(answers.asked, QStringList());
    // hexDump with base 0x1000 builds the expected text, so the window's dump must equal it
    // exactly.
    QCOMPARE(dumpText(&window), hexDump(toQt(bytes), 0x1000));
    QCOMPARE(dumpText(&window).count(QLatin1Char('\n')), 64);
    return;
  }
  // The save question comes only after the read completes, so it is polled for rather than checked
  // at once.
  QTRY_COMPARE_WITH_TIMEOUT(answers.asked.size(), 1, kJobBoundMs);
  QCOMPARE(answers.asked.first(),
           QStringLiteral("save Select Path Binary File(*.bin);;All File(*.*) (window)"));
  // A large read never fills the dump, whether the file is saved or not.
  QCOMPARE(dumpText(&window), QString());
  QFile file(target);
  // The file must exist only when a name was given; a cancelled dialog leaves no file.
  QCOMPARE(file.exists(), saved);
  if (saved) {
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), toQt(bytes));
  }
}

void WindowTest::readFlashDialogDismissed_data() {
  QTest::addColumn<bool>("closeBox");
  QTest::newRow("Cancel") << false;
  QTest::newRow("close box") << true;
}

void WindowTest::readFlashDialogDismissed() {
  QFETCH(bool, closeBox);
  TestSimulator sim;
  ScratchSettings settings;
  Widget window;
  chooseNetwork(&window, sim.port());
  QSignalSpy requests(controllerOf(&window), &WorkController::doReadFlash);
  // Types a length so that a dismissed dialog could be seen to leak it. The close event goes to
  // the dialog's QWindow, as the platform's close box delivers it.
  auto answer = ModalAnswer::when<ParaDialog>([&](ParaDialog *dialog) {
    child<QLineEdit>(dialog, "lineEditLen")->setText(QStringLiteral("0x10"));
    if (closeBox) {
      QCloseEvent close;
      QCoreApplication::sendEvent(dialog->windowHandle(), &close);
    } else {
      QTest::mouseClick(child<QPushButton>(dialog, "pushButtonCancel"), Qt::LeftButton);
    }
  });
  click(&window, "btnDebugRead");
  QVERIFY(answer->answered());
  // A dismissed dialog starts nothing: the panels are never disabled, no request is emitted and
  // the message line stays empty.
  QVERIFY(panelsEnabled(&window));
  QCOMPARE(requests.size(), 0);
  QCOMPARE(messageLine(&window), QString());
  // Nothing typed there is kept: the next dialog offers what it did.
  requestRead(&window, {"0x2C", "0x0", "0x10"});
  QTRY_VERIFY_WITH_TIMEOUT(panelsEnabled(&window), kJobBoundMs);
}

void WindowTest::paraDialogNumbers_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<uint>("value");
  // Every text is parsed like C's strtol with base 0: 0x or 0X means hex, a leading 0 means octal,
  // anything else is decimal.
  QTest::newRow("hex") << "0x2c" << 0x2Cu;
  QTest::newRow("hex upper") << "0X1F" << 0x1Fu;
  QTest::newRow("octal") << "010" << 8u;
  QTest::newRow("decimal") << "256" << 256u;
  // "-1" keeps its 32-bit pattern; "0x80000000" is beyond int and, like text that is not a number
  // or empty text, gives 0.
  QTest::newRow("negative keeps its pattern") << "-1" << 0xFFFFFFFFu;
  QTest::newRow("largest") << "0x7FFFFFFF" << 0x7FFFFFFFu;
  QTest::newRow("beyond int") << "0x80000000" << 0u;
  QTest::newRow("not a number") << "abc" << 0u;
  QTest::newRow("empty") << "" << 0u;
}

void WindowTest::paraDialogNumbers() {
  QFETCH(QString, text);
  QFETCH(uint, value);
  // The dialog on its own, without a window; the same text goes into all three fields, so all
  // three getters must agree.
  ParaDialog dialog;
  QVERIFY(!dialog.isAccepted());
  for (const char *edit : {"lineEditCmd", "lineEditPara", "lineEditLen"}) {
    child<QLineEdit>(&dialog, edit)->setText(text);
  }
  dialog.show();
  QTest::mouseClick(child<QPushButton>(&dialog, "pushButtonOk"), Qt::LeftButton);
  QVERIFY(dialog.isAccepted());
  // OK both accepts the dialog and hides it.
  QVERIFY(!dialog.isVisible());
  QCOMPARE(dialog.command(), value);
  QCOMPARE(dialog.parameter(), value);
  QCOMPARE(dialog.length(), value);
}

// Cancel during a long read: the worker stops at its next check, the panels
// come back, and the partial read is neither shown nor saved.
void WindowTest::cancelStopsATransfer() {
  mvsim::SimConfig config = TestSimulator::udpConfig();
  // A 20 ms delay on every reply makes a 0x100000-byte read take minutes, leaving plenty of time
  // to cancel during it.
  config.faults.delay = 1;  // every reply 20 ms late: the read takes minutes
  config.faults.delay_ms = 20;
  TestSimulator sim(config);
  ScratchSettings settings;
  Widget window;
  chooseNetwork(&window, sim.port());
  child<QTextEdit>(&window, "editHRContent")->setPlainText(QStringLiteral("earlier"));
  DialogAnswers answers;
  window.setFileDialogs(std::make_unique<StandInDialogs>(&answers));

  requestRead(&window, {"0x2C", "0x0", "0x100000"});
  // Waits until the worker reports that it is reading, so Cancel lands mid-transfer and not before
  // the transfer begins.
  QTRY_VERIFY_WITH_TIMEOUT(messageLine(&window).startsWith(QStringLiteral("Reading...")),
                           kJobBoundMs);
  QVERIFY(cancelAndInfoEnabled(&window));
  click(&window, "btnCancel");
  QTRY_VERIFY_WITH_TIMEOUT(panelsEnabled(&window), kJobBoundMs);
  QVERIFY2(messageLine(&window).endsWith(QStringLiteral(": cancelled")),
           qPrintable(messageLine(&window)));
  // The partial data is discarded: the earlier dump text stays and no save dialog is asked, even
  // though the length is far above 1024.
  QCOMPARE(dumpText(&window), QStringLiteral("earlier"));
  QCOMPARE(answers.asked, QStringList());
}

// ---- settings file --------------------------------------------------------

void WindowTest::firstRunDefaults() {
  ScratchSettings settings;
  // A fresh ScratchSettings name means no file exists before the window is made.
  QVERIFY(!QFile::exists(settings.path()));
  Widget window;
  QVERIFY(child<QRadioButton>(&window, "rbUsb")->isChecked());
  QCOMPARE(child<QComboBox>(&window, "cbxComStartBaudrate")->currentText(), QStringLiteral("9600"));
  QCOMPARE(child<QComboBox>(&window, "cbxComUpdateBaudrate")->currentText(),
           QStringLiteral("115200"));
  QCOMPARE(child<QComboBox>(&window, "cbxProtoHead")->currentText(), QStringLiteral("FF"));
  QCOMPARE(child<QComboBox>(&window, "cbxWindowCount")->currentText(), QStringLiteral("1"));
  QCOMPARE(child<QComboBox>(&window, "cbxBootCUPType")->currentText(), QStringLiteral("LPC"));
  QCOMPARE(child<QLineEdit>(&window, "lineEditBootFile")->text(), QString());
  QCOMPARE(child<QLineEdit>(&window, "lineEditProgram")->text(), QString());
  // Reading makes no file.
  QVERIFY(!QFile::exists(settings.path()));
}

void WindowTest::settingsLoading_data() {
  QTest::addColumn<QByteArray>("file");
  // Each row gives a file's text and the checked radio button, start rate, window count, packets
  // per window and CPU that the window must show after loading it.
  QTest::addColumn<QString>("radio");
  QTest::addColumn<QString>("startRate");
  QTest::addColumn<QString>("windowCount");
  QTest::addColumn<uint>("packets");
  QTest::addColumn<QString>("cpu");
  // 14400 is not a start-rate entry, so the default 9600 stays.
  QTest::newRow("start rate not offered")
      << QByteArray("[Port]\nCom\\StartBaudrate=14400\n") << "rbUsb"
      << "9600"
      << "1" << 1u << "LPC";
  // 32 is not a listed window count, yet it is loaded into the editable box and used as the packet
  // count.
  QTest::newRow("window count 32") << QByteArray("[Proto]\nWindowCount=32\n") << "rbUsb"
                                   << "9600"
                                   << "32" << 32u << "LPC";
  QTest::newRow("packet size ignored") << QByteArray("[Proto]\nPacketSize=1024\n") << "rbUsb"
                                       << "9600"
                                       << "1" << 1u << "LPC";
  // When more than one is checked in the file, the rows expect USB over NET and NET over COM.
  QTest::newRow("COM") << QByteArray("[Port]\nCom\\isChecked=true\nUsb\\isChecked=false\n")
                       << "rbCom"
                       << "9600"
                       << "1" << 1u << "LPC";
  QTest::newRow("COM and NET: NET wins")
      << QByteArray("[Port]\nCom\\isChecked=true\nNet\\isChecked=true\n") << "rbNet"
      << "9600"
      << "1" << 1u << "LPC";
  QTest::newRow("all three: USB wins")
      << QByteArray("[Port]\nCom\\isChecked=true\nNet\\isChecked=true\nUsb\\isChecked=true\n")
      << "rbUsb"
      << "9600"
      << "1" << 1u << "LPC";
  QTest::newRow("rate and CPU") << QByteArray(
                                       "[Port]\nCom\\StartBaudrate=230400\n[Boot]\nCPUType="
                                       "N32G020_WITHBOOT\n")
                                << "rbUsb"
                                << "230400"
                                << "1" << 1u << "N32G020_WITHBOOT";
  // A CPU name is matched exactly, so "yc3121" leaves LPC selected.
  QTest::newRow("CPU compared exactly") << QByteArray("[Boot]\nCPUType=yc3121\n") << "rbUsb"
                                        << "9600"
                                        << "1" << 1u << "LPC";
  // The explicit length of 16 keeps the leading NUL byte in the file; unreadable content leaves
  // every default in place.
  QTest::newRow("not an INI file") << QByteArray("\x00\xFF garbage \n[[[\n", 16) << "rbUsb"
                                   << "9600"
                                   << "1" << 1u << "LPC";
}

void WindowTest::settingsLoading() {
  QFETCH(QByteArray, file);
  QFETCH(QString, radio);
  QFETCH(QString, startRate);
  QFETCH(QString, windowCount);
  QFETCH(uint, packets);
  QFETCH(QString, cpu);
  ScratchSettings settings;
  // Written before the Widget, which reads the file in its constructor.
  settings.write(file);
  Widget window;
  QVERIFY(child<QRadioButton>(&window, radio.toLatin1().constData())->isChecked());
  QCOMPARE(child<QComboBox>(&window, "cbxComStartBaudrate")->currentText(), startRate);
  QCOMPARE(child<QComboBox>(&window, "cbxWindowCount")->currentText(), windowCount);
  QCOMPARE(window.getProtoPara().packetsPerWindow, packets);
  QCOMPARE(child<QComboBox>(&window, "cbxBootCUPType")->currentText(), cpu);
  // Always 256, and not offered.
  QCOMPARE(child<QComboBox>(&window, "cbxPacketSize")->currentText(), QStringLiteral("256"));
  QCOMPARE(window.getProtoPara().packetSize, 256u);
  QVERIFY(child<QComboBox>(&window, "cbxPacketSize")->isHidden());
  QVERIFY(child<QLabel>(&window, "labelPacketSize")->isHidden());
}

// The close box saves the window's state; the next window starts from it.
// Keys the window does not write are left as they were.
void WindowTest::settingsRoundTrip() {
  ScratchSettings settings;
  // Keys in the Font section are written beforehand so the test can show that saving leaves keys
  // it does not own in place.
  settings.write("[Font]\nFileCount=1\n0\\Cmd=45\n0\\Para=1703936\n0\\FileName=fonts/a.bin\n");
  // A name with non-ASCII characters and a space checks that the file path survives the round trip
  // unchanged.
  const QString bootFile = QString::fromUtf8("boot/引导 1.bin");
  {
    // Scoped so the first window is destroyed, and its file written, before the file is read and a
    // second window loads it.
    Widget window;
    child<QRadioButton>(&window, "rbNet")->setChecked(true);
    auto select = [&](const char *name, const char *text) {
      auto *box = child<QComboBox>(&window, name);
      box->setCurrentIndex(box->findText(QString::fromLatin1(text)));
    };
    select("cbxComStartBaudrate", "1500000");
    select("cbxComUpdateBaudrate", "750000");
    select("cbxProtoHead", "AF");
    select("cbxBootCUPType", "YC3121");
    child<QComboBox>(&window, "cbxWindowCount")->setEditText(QStringLiteral("8"));
    child<QLineEdit>(&window, "lineEditBootFile")->setText(bootFile);
    child<QLineEdit>(&window, "lineEditProgram")->setText(QStringLiteral("../app.bin"));
    window.show();
    // Exposure gives the window a QWindow, which the close event below is sent to.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCloseEvent close;  // as the platform delivers the close box
    QCoreApplication::sendEvent(window.windowHandle(), &close);
    // The window closed, so the close event was accepted and the save ran.
    QVERIFY(!window.isVisible());
  }
  QFile file(settings.path());
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  for (const char *line :
       {"[Port]\n", "Com\\isChecked=false\n", "Net\\isChecked=true\n", "Usb\\isChecked=false\n",
        "Com\\StartBaudrate=1500000\n", "Com\\UpdateBaudrate=750000\n", "[Proto]\n",
        "ProtoHead=AF\n", "PacketSize=256\n", "WindowCount=8\n", "[Boot]\n", "CPUType=YC3121\n",
        "[Program]\n", "FileName=../app.bin\n", "[Font]\n", "0\\FileName=fonts/a.bin\n"}) {
    QVERIFY2(text.contains(line), line);
  }
  // The boot file name appears in the file as its plain UTF-8 bytes.
  QVERIFY(text.contains("FileName=" + bootFile.toUtf8() + "\n"));

  // A second window, made after the first is gone, loads each saved choice.
  Widget again;
  QVERIFY(child<QRadioButton>(&again, "rbNet")->isChecked());
  QCOMPARE(child<QComboBox>(&again, "cbxComStartBaudrate")->currentText(),
           QStringLiteral("1500000"));
  QCOMPARE(child<QComboBox>(&again, "cbxComUpdateBaudrate")->currentText(),
           QStringLiteral("750000"));
  QCOMPARE(child<QComboBox>(&again, "cbxProtoHead")->currentText(), QStringLiteral("AF"));
  QCOMPARE(child<QComboBox>(&again, "cbxBootCUPType")->currentText(), QStringLiteral("YC3121"));
  QCOMPARE(child<QComboBox>(&again, "cbxWindowCount")->currentText(), QStringLiteral("8"));
  QCOMPARE(child<QLineEdit>(&again, "lineEditBootFile")->text(), bootFile);
  QCOMPARE(child<QLineEdit>(&again, "lineEditProgram")->text(), QStringLiteral("../app.bin"));
}

void WindowTest::settingsFileLocation_data() {
  QTest::addColumn<bool>("readOnly");
  QTest::newRow("folder of its own") << false;
  QTest::newRow("installed into a read-only folder") << true;
}

void WindowTest::settingsFileLocation() {
  QFETCH(bool, readOnly);
  QTemporaryDir folder;
  // The user's settings folder passed as the fallback; it need not exist.
  const QString user = folder.path() + QStringLiteral("/config/quorvel");
  std::string reason;
  if (readOnly &&
      !morvane::testing_support::MakeFolderReadOnly(folder.path().toStdString(), &reason)) {
    QFAIL(reason.c_str());
  }
  // toolSettingsFilePath returns the file beside the executable when that folder can be written,
  // and the file in the user's folder otherwise.
  const QString path = toolSettingsFilePath(folder.path(), QStringLiteral("quorvel"), user);
  // Released again so QTemporaryDir can delete the folder; done before QCOMPARE, which returns
  // early on failure.
  if (readOnly) morvane::testing_support::ReleaseReadOnlyFolder(folder.path().toStdString());
  QCOMPARE(path, (readOnly ? user : folder.path()) + QStringLiteral("/quorvel.ini"));
}

void WindowTest::processEndsCleanly_data() {
  QTest::addColumn<bool>("readOnly");
  QTest::addColumn<int>("signal");
  // Each row ends the process with a different signal, and the read-only row also moves the
  // settings into the user's folder.
  QTest::newRow("copied into a folder, SIGTERM") << false << SIGTERM;
  QTest::newRow("read-only folder, SIGINT") << true << SIGINT;
}

// The executable copied with its library into another folder runs on that
// library; a signal ends it as the close box does, saving the settings
// (beside it, or in the user's folder when its own is read-only), with
// exit status 0.
void WindowTest::processEndsCleanly() {
  QFETCH(bool, readOnly);
  QFETCH(int, signal);
  QTemporaryDir home;
  const QString bin = home.path() + QStringLiteral("/quorvel-copy");
  QVERIFY(QDir().mkpath(bin));
  // QUORVEL and MORVANE_LIBRARY are paths fixed at build time. The executable and its library are
  // copied side by side, so the process must load the library from the copy's folder.
  QVERIFY(QFile::copy(QStringLiteral(QUORVEL), bin + QStringLiteral("/quorvel")));
  QVERIFY(
      QFile::copy(QStringLiteral(MORVANE_LIBRARY),
                  bin + QLatin1Char('/') + QFileInfo(QStringLiteral(MORVANE_LIBRARY)).fileName()));
  // Only one location holds the seeded file, the one the tool should use; the last check makes
  // sure the other stays without one.
  const QString settingsFile = readOnly
                                   ? home.path() + QStringLiteral("/config/quorvel/quorvel.ini")
                                   : bin + QStringLiteral("/quorvel.ini");
  QVERIFY(QDir().mkpath(QFileInfo(settingsFile).absolutePath()));
  {
    QFile file(settingsFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Seeds a window count of 32, which is not a list entry, so the saved file shows that the
    // loaded state was written back.
    file.write("[Proto]\nWindowCount=32\n");
  }
  std::string reason;
  if (readOnly && !morvane::testing_support::MakeFolderReadOnly(bin.toStdString(), &reason)) {
    QFAIL(reason.c_str());
  }

  QProcess tool;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // XDG_CONFIG_HOME points the user's folder into the temporary home, so the run writes nothing
  // outside it.
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
  tool.setProcessEnvironment(environment);
  tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  tool.start(bin + QStringLiteral("/quorvel"), QStringList());
  QVERIFY(tool.waitForStarted());
  // Ready once it catches the signal: before, the signal would kill it.
  QTRY_VERIFY_WITH_TIMEOUT(processCatches(tool.processId(), signal), kJobBoundMs);
  QFile maps(QStringLiteral("/proc/%1/maps").arg(tool.processId()));
  QVERIFY(maps.open(QIODevice::ReadOnly));
  // The memory map must name the library under the copy's folder, which shows that the copied
  // library was the one loaded.
  QVERIFY(maps.readAll().contains((bin + QStringLiteral("/libmorvane")).toUtf8()));

  kill(static_cast<pid_t>(tool.processId()), signal);
  QVERIFY(tool.waitForFinished(kJobBoundMs));
  // The folder is made writable again before any check can return early, so the temporary home can
  // still be removed.
  if (readOnly) morvane::testing_support::ReleaseReadOnlyFolder(bin.toStdString());
  QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
  QCOMPARE(tool.exitCode(), 0);
  QSettings saved(settingsFile, QSettings::IniFormat);
  QCOMPARE(saved.value(QStringLiteral("/Proto/WindowCount")).toString(), QStringLiteral("32"));
  // USB is the default choice and none was made, so the save writes it as checked.
  QCOMPARE(saved.value(QStringLiteral("/Port/Usb/isChecked")).toString(), QStringLiteral("true"));
  QVERIFY(!QFile::exists(readOnly ? bin + QStringLiteral("/quorvel.ini")
                                  : home.path() + QStringLiteral("/config/quorvel/quorvel.ini")));
}

int main(int argc, char *argv[]) {
  // A capture-less lambda converts to the function pointer runWindowTest takes. The WindowTest is
  // made only after the process has entered its own namespaces.
  return toolsupport::runWindowTest([]() -> QObject * { return new WindowTest; }, argc, argv);
}

#include "tool_gui_test.moc"
