// The window's four file-list tabs, offscreen: adding through a stand-in for
// the file dialogs, moving, deleting, the order and flash size an add
// chooses, Save As against the image builder, the lists across a restart,
// and every board job from its button against the simulator.
#include "AppRelativePath.h"
#include "FileDialogs.h"
#include "FlashImage.h"
#include "KxProtocol.h"
#include "Widget.h"
#include "tool_gui_support.h"
#include "support/tool_test_support.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTableWidget>
#include <QTest>

#include <memory>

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

// Filter string the add buttons hand to the open-files dialog. The test compares it, joined into
// the text that StandInDialogs records in `answers.asked`, so a change to the window's filter
// shows up here.
const QString kAddFilter = QStringLiteral("Binary File(*.bin *.ttf);;All File(*.*)");
const QString kBinaryFilter = QStringLiteral("Binary File(*.bin);;All File(*.*)");

// A window whose file dialogs are the stand-in, with a settings file of its
// own unless the test shares one between windows.
struct TabsWindow {
  // Declared before `window`, so it is constructed first and destroyed last; the StandInDialogs
  // that the window owns keeps a pointer to it and never outlives it.
  DialogAnswers answers;
  Widget window;
  // Every dialog the window opens from here on returns what the test put in `answers` and appends
  // a line to `answers.asked`.
  TabsWindow() { window.setFileDialogs(std::make_unique<StandInDialogs>(&answers)); }

  // The click runs the whole add synchronously. An empty `paths` is what the tests use as a
  // cancelled dialog.
  void add(const char *button, const QStringList &paths) {
    answers.files = paths;
    click(&window, button);
  }
  // Lookup is by object name, so each string must match a widget name in the window exactly.
  QTableWidget *table(const char *name) { return child<QTableWidget>(&window, name); }
  QComboBox *box(const char *name) { return child<QComboBox>(&window, name); }
  QLineEdit *edit(const char *name) { return child<QLineEdit>(&window, name); }
};

// Rows as "<command> <address> <file>".
QStringList rows(QTableWidget *table) {
  QStringList texts;
  for (int row = 0; row < table->rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < table->columnCount(); ++column) {
      cells.append(table->item(row, column)->text());
    }
    texts.append(cells.join(QLatin1Char(' ')));
  }
  return texts;
}

// The file column is compared after `makeAppRelativePath`, because that is the form the table
// displays paths in.
QString row(const char *command, const char *address, const QString &path) {
  return QStringLiteral("%1 %2 %3")
      .arg(QLatin1String(command), QLatin1String(address), makeAppRelativePath(path));
}

// Wraps the support `Pattern` of the given size and seed as a `QByteArray`, so flash contents and
// saved images can be compared with Qt types.
QByteArray bytes(int size, uint8_t seed) {
  return toolsupport::toQt(toolsupport::Pattern(size_t(size), seed));
}

// Returns an empty array when the file cannot be opened, so a file that was never written compares
// unequal to any non-empty image.
QByteArray fileBytes(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads `size` bytes of the simulator's flash starting at `address`.
QByteArray flash(TestSimulator &sim, uint32_t address, int size) {
  return toolsupport::toQt(sim->flash(address, size_t(size)));
}

// The fourth field is left empty; these tests pass `buildFlashImage` only a command, an address
// and a path.
KxWriteFlashParameters entry(int command, uint32_t address, const QString &path) {
  return KxWriteFlashParameters{command, address, path, QByteArray()};
}

// The warning box a click opens: its title and text, answered with OK.
struct Warning {
  QString title;
  QString text;
  // `title` and `text` are declared before `answer`, so they already exist when the callback
  // writes them. The callback captures `this`, so a `Warning` must stay where it was built, and it
  // must exist before the click that opens the box.
  std::unique_ptr<ModalAnswer> answer;
  Warning()
      : answer(ModalAnswer::when<QMessageBox>([this](QMessageBox *box) {
          title = box->windowTitle();
          text = box->text();
          box->button(QMessageBox::Ok)->click();
        })) {}
};

// Runs a board job through its button and waits for the window to take
// requests again.
void runJob(TabsWindow &tabs, TestSimulator &sim, const char *button) {
  // The simulator's port is chosen first so that the job has somewhere to send.
  chooseNetwork(&tabs.window, sim.port());
  click(&tabs.window, button);
  // Panels must be disabled straight after the click, which proves the job started. The wait then
  // allows up to `kJobBoundMs` for them to come back.
  QVERIFY(!panelsEnabled(&tabs.window));
  QTRY_VERIFY_WITH_TIMEOUT(panelsEnabled(&tabs.window), kJobBoundMs);
}

}  // namespace

// Each slot builds its own `TempDir`, `ScratchSettings` and window, so no slot depends on what an
// earlier one left behind.
class TabsTest : public QObject {
  Q_OBJECT

 private slots:
  void addSortsAndChoosesTheFlashSize();
  void addressesOfAddedFiles();
  void typedCellsAtTheNextAdd();
  void moveAndDelete_data();
  void moveAndDelete();
  void saveAsWritesTheImage();
  void saveAsRefusals_data();
  void saveAsRefusals();
  void listsSurviveARestart();
  void storedValuesOutOfRange();
  void fontTabDownload();
  void burnBoardDownload();
  void configBoardDownloads();
  void configBoardV2Download();
  void configBoardV2Refusals();
};

// The combo holds 2M, 4M, 8M and 16M at indexes 0 to 3. Choosing 16M first shows that an add can
// also shrink the choice.
void TabsTest::addSortsAndChoosesTheFlashSize() {
  TempDir dir;
  ScratchSettings settings;
  TabsWindow tabs;
  QTableWidget *table = tabs.table("tableWidgetBurnBoardFont");
  QComboBox *size = tabs.box("cbxBurnBoardFlashSize");
  QCOMPARE(size->count(), 4);
  QCOMPARE(size->itemText(3), QStringLiteral("16M"));
  // Column 2's header is compared as a literal, so a change to the window's header text breaks
  // this.
  QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("文件"));

  const QString a = dir.write(QStringLiteral("(100000)a.bin"), QByteArray(0x20000, 'a'));
  const QString b = dir.write(QStringLiteral("(0x80000)b.bin"), QByteArray(0x10000, 'b'));
  size->setCurrentIndex(3);
  tabs.add("btnBurnBoardFontAdd", {a, b});
  // Exactly one dialog was asked for: the multi-file open with the add filter.
  QCOMPARE(tabs.answers.asked,
           QStringList({QStringLiteral("open files Select File ") + kAddFilter}));
  // Rows are sorted by address. The name prefix is read as hex with or without "0x": `b` at
  // 0x80000 comes before `a` at 0x100000. `a` ends at 0x100000 + 0x20000 = 0x120000, which fits 2M
  // (0x200000), so the smallest fitting size is chosen.
  QCOMPARE(rows(table), QStringList({row("0x2D", "0x080000", b), row("0x2D", "0x100000", a)}));
  QCOMPARE(size->currentText(), QStringLiteral("2M"));

  // Ends at 0x410000: the next size up.
  const QString c = dir.write(QStringLiteral("(3F0000)c.bin"), QByteArray(0x20000, 'c'));
  tabs.add("btnBurnBoardFontAdd", {c});
  QCOMPARE(table->rowCount(), 3);
  QCOMPARE(size->currentText(), QStringLiteral("8M"));

  // Beyond the largest board: the choice stays.
  const QString far = dir.write(QStringLiteral("(FFFFF8)far.bin"), QByteArray(16, 'f'));
  // 0xFFFFF8 + 16 = 0x1000008 is past 16M (0x1000000), so no size fits and 8M stays.
  tabs.add("btnBurnBoardFontAdd", {far});
  QCOMPARE(size->currentText(), QStringLiteral("8M"));

  // A cancelled dialog changes nothing.
  const QStringList before = rows(table);
  tabs.add("btnBurnBoardFontAdd", {});
  QCOMPARE(rows(table), before);
}

// On the program-file tab, names without a bracketed address get addresses from their names.
// `Boot_v2` goes to 0x040000, `ForFlashTest_v1` to 0x100000 and plain `app` to 0x200000, while
// `(1A0000)` is used as given. The four rows then sort by address.
void TabsTest::addressesOfAddedFiles() {
  TempDir dir;
  ScratchSettings settings;
  TabsWindow tabs;
  const QString test = dir.write(QStringLiteral("ForFlashTest_v1.bin"), "t");
  const QString boot = dir.write(QStringLiteral("Boot_v2.bin"), "b");
  const QString app = dir.write(QStringLiteral("app.bin"), "a");
  const QString named = dir.write(QStringLiteral("(1A0000)app.bin"), "n");
  tabs.add("btnConfigBoardProgramFileAdd", {test, boot, app, named});
  QCOMPARE(rows(tabs.table("tableWidgetConfigBoardProgramFile")),
           QStringList({row("0x2D", "0x040000", boot), row("0x2D", "0x100000", test),
                        row("0x2D", "0x1A0000", named), row("0x2D", "0x200000", app)}));

  // Elsewhere a name without an address means 0; "abc" leaves "bc".
  const QString font = dir.write(QStringLiteral("font.bin"), "f");
  const QString abc = dir.write(QStringLiteral("abc.bin"), "x");
  tabs.add("btnFontAdd", {abc, font});
  QCOMPARE(rows(tabs.table("tableWidgetFont")),
           QStringList({row("0x2D", "0x000000", font), row("0x2D", "0x0000BC", abc)}));
  // The two config-board font tables give added rows command 0xED, where the other tables give
  // 0x2D.
  tabs.add("btnConfigBoardFontFileAdd", {abc});
  QCOMPARE(rows(tabs.table("tableWidgetConfigBoardFontFile")),
           QStringList({row("0xED", "0x0000BC", abc)}));
  tabs.add("btnConfigBoardV2FontFileAdd", {font});
  QCOMPARE(rows(tabs.table("tableWidgetConfigBoardV2FontFile")),
           QStringList({row("0xED", "0x000000", font)}));
}

// Cells edited in place are what the next add sorts: a configuration
// command before data, an unknown one before both, an address that is no
// number as 0.
void TabsTest::typedCellsAtTheNextAdd() {
  TempDir dir;
  ScratchSettings settings;
  TabsWindow tabs;
  QTableWidget *table = tabs.table("tableWidgetFont");
  const QString one = dir.write(QStringLiteral("(10)one.bin"), "1");
  const QString two = dir.write(QStringLiteral("(20)two.bin"), "2");
  const QString three = dir.write(QStringLiteral("(30)three.bin"), "3");
  tabs.add("btnFontAdd", {one, two, three});
  table->item(1, 0)->setText(QStringLiteral("0xAD"));
  table->item(2, 0)->setText(QStringLiteral("11"));
  table->item(0, 1)->setText(QStringLiteral("zz"));
  const QString four = dir.write(QStringLiteral("(5)four.bin"), "4");
  tabs.add("btnFontAdd", {four});
  QCOMPARE(rows(table), QStringList({row("0x11", "0x000030", three), row("0xAD", "0x000020", two),
                                     row("0x2D", "0x000000", one), row("0x2D", "0x000005", four)}));
}

// A current row of -1 means none. Moving the first row up or the last row down changes nothing.
// Delete with no current row removes the last row, and after a delete the current row is the one
// now at that index, clamped to the new last row.
void TabsTest::moveAndDelete_data() {
  QTest::addColumn<int>("current");
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("order");
  QTest::addColumn<int>("currentAfter");
  QTest::newRow("up without a current row") << -1 << "MoveUP"
                                            << "ABC" << -1;
  QTest::newRow("down without a current row") << -1 << "MoveDown"
                                              << "ABC" << -1;
  QTest::newRow("first up") << 0 << "MoveUP"
                            << "ABC" << 0;
  QTest::newRow("last down") << 2 << "MoveDown"
                             << "ABC" << 2;
  QTest::newRow("first down") << 0 << "MoveDown"
                              << "BAC" << 1;
  QTest::newRow("last up") << 2 << "MoveUP"
                           << "ACB" << 1;
  QTest::newRow("middle down") << 1 << "MoveDown"
                               << "ACB" << 2;
  QTest::newRow("delete without a current row") << -1 << "Delete"
                                                << "AB" << 1;
  QTest::newRow("delete first") << 0 << "Delete"
                                << "BC" << 0;
  QTest::newRow("delete last") << 2 << "Delete"
                               << "AB" << 1;
}

void TabsTest::moveAndDelete() {
  QFETCH(int, current);
  QFETCH(QString, button);
  QFETCH(QString, order);
  QFETCH(int, currentAfter);
  TempDir dir;
  ScratchSettings settings;
  TabsWindow tabs;
  QTableWidget *table = tabs.table("tableWidgetConfigBoardV2FontFile");
  // Files named `(1)`, `(2)` and `(3)` sort to A, B, C at addresses 1, 2 and 3.
  tabs.add("btnConfigBoardV2FontFileAdd",
           {dir.write(QStringLiteral("(1)A.bin"), "a"), dir.write(QStringLiteral("(2)B.bin"), "b"),
            dir.write(QStringLiteral("(3)C.bin"), "c")});
  table->setCurrentCell(current, 0);
  // Builds the button name from the data column, e.g. "btnConfigBoardV2FontFile" + "MoveUP".
  click(&tabs.window, ("btnConfigBoardV2FontFile" + button).toLatin1().constData());
  QString shown;
  for (int i = 0; i < table->rowCount(); ++i) {
    // For "(1)A.bin", the character after ')' gives 'A' for `shown`. `name.at(3)` is also 'A', so
    // the address must read 'A' - 'A' + 1 = 0x000001. The address moved with its file.
    const QString name = QFileInfo(table->item(i, 2)->text()).fileName();
    shown += name.at(name.indexOf(QLatin1Char(')')) + 1);
    // Each row moves whole.
    QCOMPARE(table->item(i, 1)->text(),
             QString::asprintf("0x%06X", int(name.at(3).unicode()) - 'A' + 1));
  }
  QCOMPARE(shown, order);
  QCOMPARE(table->currentRow(), currentAfter);

  // Deleting the rest, then once more from the empty table.
  for (int i = 0; i < 4; ++i) click(&tabs.window, "btnConfigBoardV2FontFileDelete");
  // At most three rows exist, so the fourth Delete runs on an empty table and must leave it at
  // zero rows.
  QCOMPARE(table->rowCount(), 0);
}

// The saved file is the image the builder makes of the table's list at the
// chosen size; overlapping files are said in the message line.
void TabsTest::saveAsWritesTheImage() {
  TempDir dir;
  ScratchSettings settings;
  TabsWindow tabs;
  const QString a = dir.write(QStringLiteral("(1000)a.bin"), bytes(0x3000, 1));
  const QString b = dir.write(QStringLiteral("(2000)b.bin"), bytes(0x100, 2));
  tabs.add("btnBurnBoardFontAdd", {b, a});
  // Index 1 is 4M, matching the 0x400000 passed to the builder below.
  tabs.box("cbxBurnBoardFlashSize")->setCurrentIndex(1);
  tabs.answers.saveAs = dir.path() + QStringLiteral("/burn.bin");
  // Cleared so that only the save dialog's entry is compared; " (window)" marks a dialog opened
  // with the window as parent.
  tabs.answers.asked.clear();
  click(&tabs.window, "btnBurnBoardFontSaveAs");
  QCOMPARE(tabs.answers.asked,
           QStringList({QStringLiteral("save Select Path ") + kBinaryFilter + " (window)"}));
  const FlashImage expected =
      buildFlashImage({entry(0x2D, 0x1000, a), entry(0x2D, 0x2000, b)}, 0x400000);
  QVERIFY(expected.ok);
  QCOMPARE(fileBytes(tabs.answers.saveAs), expected.image);
  // The message line shows the last of the builder's warnings.
  QCOMPARE(messageLine(&tabs.window), expected.warnings.last());
  QVERIFY(messageLine(&tabs.window).contains(QFileInfo(a).fileName()));

  // An empty list at 4M; an existing file is truncated to the image.
  tabs.box("cbxConfigBoardFontSize")->setCurrentIndex(1);
  click(&tabs.window, "btnConfigBoardFontSaveAs");
  QCOMPARE(fileBytes(tabs.answers.saveAs), QByteArray(4194304, char(0xFF)));

  // A cancelled save dialog writes nothing.
  tabs.answers.saveAs.clear();
  click(&tabs.window, "btnConfigBoardFontSaveAs");
  QCOMPARE(QFileInfo(dir.path() + QStringLiteral("/burn.bin")).size(), qint64(4194304));
}

// Exact fit: 0x1FFFF0 + 16 = 0x200000, which fits 2M at index 0. One byte over: 0x1FFFF1 + 16 =
// 0x200001. Index -1 leaves no size chosen, and a zero-length file is refused as unreadable.
void TabsTest::saveAsRefusals_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("size");
  QTest::addColumn<int>("sizeIndex");
  QTest::addColumn<QString>("message");  // "" saves; a path follows the others
  QTest::newRow("exact fit") << "(1FFFF0)f.bin" << 16 << 0 << "";
  QTest::newRow("one byte over") << "(1FFFF1)f.bin" << 16 << 0 << "文件超出FLASH大小";
  QTest::newRow("no size chosen") << "(0)f.bin" << 16 << -1 << "Invalid FontSize";
  QTest::newRow("empty file") << "(0)f.bin" << 0 << 0 << "无法读取文件";
}

void TabsTest::saveAsRefusals() {
  QFETCH(QString, name);
  QFETCH(int, size);
  QFETCH(int, sizeIndex);
  QFETCH(QString, message);
  TempDir dir;
  ScratchSettings settings;
  TabsWindow tabs;
  const QString path = dir.write(name, QByteArray(size, 'x'));
  tabs.add("btnConfigBoardFontFileAdd", {path});
  tabs.box("cbxConfigBoardFontSize")->setCurrentIndex(sizeIndex);
  const QString out = dir.path() + QStringLiteral("/out.bin");
  tabs.answers.saveAs = out;
  // Armed before the click so that the modal box, if one opens, is answered instead of blocking
  // the test.
  Warning warning;
  click(&tabs.window, "btnConfigBoardFontSaveAs");
  if (message.isEmpty()) {
    QVERIFY(!warning.answer->answered());
    // A successful save writes the full 2M image.
    QCOMPARE(QFileInfo(out).size(), qint64(0x200000));
    return;
  }
  QVERIFY(warning.answer->answered());
  QCOMPARE(warning.title, QStringLiteral("错误"));
  // The two file messages are followed by the file's path; the size message is not.
  QCOMPARE(warning.text, message == QLatin1String("Invalid FontSize") ? message : message + path);
  // A refusal creates no output file and leaves the window taking requests.
  QVERIFY(!QFile::exists(out));
  QVERIFY(panelsEnabled(&tabs.window));
}

void TabsTest::listsSurviveARestart() {
  TempDir dir;
  ScratchSettings settings;
  // The five tables and five line edits whose contents the settings file must carry into a new
  // window.
  const char *const tables[] = {
      "tableWidgetFont", "tableWidgetBurnBoardFont", "tableWidgetConfigBoardProgramFile",
      "tableWidgetConfigBoardFontFile", "tableWidgetConfigBoardV2FontFile"};
  const char *const edits[] = {"lineEditConfigBoardConfigFile", "lineEditConfigBoardIFlashFontFile",
                               "lineEditConfigBoardV2ConfigFile", "lineEditConfigBoardV2BootFile",
                               "lineEditConfigBoardV2FactoryProgramFile"};
  QList<QStringList> shown;
  {
    TabsWindow tabs;
    const QString a = dir.write(QStringLiteral("(1000)a.bin"), "a");
    const QString b = dir.write(QStringLiteral("(200)b.bin"), "b");
    const QString boot = dir.write(QStringLiteral("boot.bin"), "c");
    // On the font tab, `boot.bin` gets address 0, so the rows are boot, b (0x200), a (0x1000)
    // until the two moves push boot to the end.
    tabs.add("btnFontAdd", {a, b, boot});
    tabs.add("btnBurnBoardFontAdd", {a});
    tabs.add("btnConfigBoardProgramFileAdd", {boot, b});
    tabs.add("btnConfigBoardFontFileAdd", {b});
    tabs.add("btnConfigBoardV2FontFileAdd", {a, b});
    // Stored as shown, not re-sorted: the first row moved to the end.
    QTableWidget *font = tabs.table("tableWidgetFont");
    font->setCurrentCell(0, 0);
    click(&tabs.window, "btnFontMoveDown");
    click(&tabs.window, "btnFontMoveDown");
    tabs.box("cbxBurnBoardFlashSize")->setCurrentIndex(2);
    tabs.box("cbxConfigBoardFontSize")->setCurrentIndex(3);
    for (const char *edit : edits) tabs.edit(edit)->setText(QStringLiteral("../%1.bin").arg(edit));
    for (const char *table : tables) shown.append(rows(tabs.table(table)));
    // The inner scope ends here, so the first window is closed and destroyed before the file is
    // read.
    tabs.window.close();
  }
  QSettings file(settings.path(), QSettings::IniFormat);
  // Layout of the file: one group per table, `FileCount`, then `<row>/Cmd`, `<row>/Para` and
  // `<row>/FileName`. The path is stored app-relative, and the line-edit text is stored as typed.
  QCOMPARE(file.value(QStringLiteral("/Font/FileCount")).toInt(), 3);
  QCOMPARE(file.value(QStringLiteral("/ConfigBoardV2FontFile/1/Cmd")).toInt(), 0xED);
  QCOMPARE(file.value(QStringLiteral("/ConfigBoardFontFile/0/Para")).toInt(), 0x200);
  QCOMPARE(file.value(QStringLiteral("/BurnBoardFont/0/FileName")).toString(),
           makeAppRelativePath(dir.path() + QStringLiteral("/(1000)a.bin")));
  QCOMPARE(file.value(QStringLiteral("/ConfigBoardFontFile/FontSizeIndex")).toInt(), 3);
  QCOMPARE(file.value(QStringLiteral("/ConfigBoard/IFlashFontFile")).toString(),
           QStringLiteral("../lineEditConfigBoardIFlashFontFile.bin"));

  // Reads the same `ScratchSettings` file back into a fresh window.
  TabsWindow again;
  for (int i = 0; i < int(std::size(tables)); ++i) {
    QCOMPARE(rows(again.table(tables[i])), shown[i]);
  }
  // Index 2 restores as 8M and index 3 as 16M.
  QCOMPARE(again.box("cbxBurnBoardFlashSize")->currentText(), QStringLiteral("8M"));
  QCOMPARE(again.box("cbxConfigBoardFontSize")->currentText(), QStringLiteral("16M"));
  for (const char *edit : edits) {
    QCOMPARE(again.edit(edit)->text(), QStringLiteral("../%1.bin").arg(edit));
  }
}

// An address above the signed range reads back as 0; a size index outside
// the list leaves no size chosen; a first run starts at "2M" and empty.
void TabsTest::storedValuesOutOfRange() {
  ScratchSettings settings;
  {
    TabsWindow first;
    QCOMPARE(first.box("cbxBurnBoardFlashSize")->currentText(), QStringLiteral("2M"));
    QCOMPARE(first.box("cbxConfigBoardFontSize")->currentText(), QStringLiteral("2M"));
    QCOMPARE(first.table("tableWidgetFont")->rowCount(), 0);
  }
  // `Cmd=45` is 0x2D in decimal. `Para` is 2^31, one past INT_MAX, and reads back as address 0.
  // Index 7 lies past the combo's four items and so selects nothing.
  settings.write(
      "[BurnBoardFont]\nFileCount=1\n0\\Cmd=45\n0\\Para=2147483648\n0\\FileName=x.bin\n"
      "FontSizeIndex=7\n");
  TabsWindow tabs;
  QCOMPARE(rows(tabs.table("tableWidgetBurnBoardFont")),
           QStringList({QStringLiteral("0x2D 0x000000 x.bin")}));
  QCOMPARE(tabs.box("cbxBurnBoardFlashSize")->currentIndex(), -1);
}

// No network is chosen before the first click: with an empty list no request is made, so the
// panels never disable.
void TabsTest::fontTabDownload() {
  TestSimulator sim;
  TempDir dir;
  ScratchSettings settings;
  TabsWindow tabs;
  // Nothing to send: no request at all.
  click(&tabs.window, "btnDownloadFont");
  QVERIFY(panelsEnabled(&tabs.window));

  const QByteArray a = bytes(3000, 3);
  const QByteArray b = bytes(500, 4);
  tabs.add("btnFontAdd", {dir.write(QStringLiteral("(1000)a.bin"), a),
                          dir.write(QStringLiteral("(30000)b.bin"), b)});
  runJob(tabs, sim, "btnDownloadFont");
  // Each file lands at the address taken from its name.
  QCOMPARE(flash(sim, 0x1000, a.size()), a);
  QCOMPARE(flash(sim, 0x30000, b.size()), b);
}

// `b` ends at 0x1F0000 + 700, under 0x200000, so the add keeps 2M and the image is 0x200000 bytes.
void TabsTest::burnBoardDownload() {
  TestSimulator sim;
  TempDir dir;
  ScratchSettings settings;
  TabsWindow tabs;
  const QString a = dir.write(QStringLiteral("(1000)a.bin"), bytes(5000, 5));
  const QString b = dir.write(QStringLiteral("(1F0000)b.bin"), bytes(700, 6));
  tabs.add("btnBurnBoardFontAdd", {a, b});
  runJob(tabs, sim, "btnDownloadBurnBoardFlash");
  const FlashImage expected =
      buildFlashImage({entry(0x2D, 0x1000, a), entry(0x2D, 0x1F0000, b)}, 0x200000);
  // The whole image is sent, blank areas included, as 0x200000 / 256 = 8192 write packets.
  QVERIFY(flash(sim, 0, 0x200000) == expected.image);
  // The whole image, in the window's 256-byte packets.
  QCOMPARE(sim->counters().packets_of(KxProtocol::kWriteFlash), uint64_t(0x200000 / 256));
}

// "All" sends the configuration, the programs, the font image and the
// internal font, in that order; each group's own button sends it alone.
void TabsTest::configBoardDownloads() {
  TestSimulator sim;
  TempDir dir;
  ScratchSettings settings;
  TabsWindow tabs;
  const QByteArray config = "[BOARD]\nX=1\n";
  const QByteArray boot = bytes(600, 7);
  const QByteArray font = bytes(3000, 8);
  const QByteArray internal = bytes(20, 9);
  const QString fontFile = dir.write(QStringLiteral("(800)font.bin"), font);
  tabs.answers.file = dir.write(QStringLiteral("board.ini"), config);
  // Each selection opens a single-file dialog whose filter is checked just below, and fills the
  // matching line edit with the app-relative path.
  click(&tabs.window, "btnConfigBoardSelectConfigFile");
  tabs.answers.file = dir.write(QStringLiteral("IFlash_Font.bin"), internal);
  click(&tabs.window, "btnConfigBoardSelectIFlashFontFile");
  QCOMPARE(tabs.answers.asked.mid(0, 2),
           QStringList({"open file Select File Config File(*.ini);;All File(*.*) (window)",
                        "open file Select File IFlashFont File(*.bin);;All File(*.*) (window)"}));
  QCOMPARE(tabs.edit("lineEditConfigBoardIFlashFontFile")->text(),
           makeAppRelativePath(tabs.answers.file));
  // The name `Boot_v2` places this program at 0x40000, where the flash is checked after the
  // program job.
  tabs.add("btnConfigBoardProgramFileAdd", {dir.write(QStringLiteral("Boot_v2.bin"), boot)});
  tabs.add("btnConfigBoardFontFileAdd", {fontFile});

  runJob(tabs, sim, "btnDownloadConfigBoardProgramFile");
  QCOMPARE(flash(sim, 0x40000, boot.size()), boot);
  // The program button alone sends neither configuration nor font packets.
  QCOMPARE(sim->counters().packets_of(KxProtocol::kWriteConfiguration), uint64_t(0));
  QCOMPARE(sim->counters().packets_of(KxProtocol::kWriteFonts), uint64_t(0));

  runJob(tabs, sim, "btnDownloadConfigBoardFlash");
  // The internal font's bytes end up at flash offset 0, over the first 20 bytes of the font image.
  QByteArray expected = buildFlashImage({entry(0xED, 0x800, fontFile)}, 0x200000).image;
  expected.replace(0, internal.size(), internal);
  QVERIFY(flash(sim, 0, 0x200000) == expected);
  QCOMPARE(toolsupport::toQt(sim->last_data(KxProtocol::kWriteConfiguration)), config);
  // Exactly one internal-font packet is sent for 20 bytes.
  QCOMPARE(sim->counters().packets_of(KxProtocol::kWriteInternalFont), uint64_t(1));

  // Cleared, the internal font is left out: its button sends an empty list.
  click(&tabs.window, "btnConfigBoardClearIFlashFontFile");
  QVERIFY(tabs.edit("lineEditConfigBoardIFlashFontFile")->text().isEmpty());
  // The job still runs and re-enables the panels, but the count stays at 1: nothing is sent for
  // the internal font.
  runJob(tabs, sim, "btnDownloadConfigBoardIFlashFontFile");
  QCOMPARE(sim->counters().packets_of(KxProtocol::kWriteInternalFont), uint64_t(1));
}

// `APP_FAC_ADDR` is decimal 1048576, which is 0x100000, so both number forms are accepted.
void TabsTest::configBoardV2Download() {
  TestSimulator sim;
  TempDir dir;
  ScratchSettings settings;
  TabsWindow tabs;
  const QByteArray factory = bytes(900, 10);
  const QByteArray font1 = bytes(0x2000, 11);
  const QByteArray font2 = bytes(0x300, 12);
  tabs.answers.file = dir.write(QStringLiteral("board.ini"),
                                "[APPADDR]\nISP_ADDR=0x40000\nAPP_FAC_ADDR=1048576\n"
                                "FONT_ADDR=0x180000\n");
  click(&tabs.window, "btnConfigBoardV2SelectConfigFile");
  // No boot loader named: only the factory program goes.
  tabs.answers.file = dir.write(QStringLiteral("fac.bin"), factory);
  click(&tabs.window, "btnConfigBoardV2SelectFactoryProgramFile");
  tabs.add("btnConfigBoardV2FontFileAdd", {dir.write(QStringLiteral("(1A0000)f2.bin"), font2),
                                           dir.write(QStringLiteral("(180000)f1.bin"), font1)});
  runJob(tabs, sim, "btnConfigBoardV2DownloadAll");
  // Without a boot file, the `ISP_ADDR` region stays erased at 0xFF.
  QCOMPARE(flash(sim, 0x40000, 16), QByteArray(16, char(0xFF)));
  QCOMPARE(flash(sim, 0x100000, factory.size()), factory);
  QCOMPARE(flash(sim, 0x180000, font1.size()), font1);
  QCOMPARE(flash(sim, 0x1A0000, font2.size()), font2);
  // The font table lists each font as address and size, sorted by address, so f1 comes first
  // although it was added second.
  QCOMPARE(toolsupport::toQt(sim->last_data(KxProtocol::kWriteExtraData)),
           QByteArray("[EXFONTTBL]\r\nFONTTBL=[0x180000-0x2000],[0x1A0000-0x300]"));
  QVERIFY(!sim->last_data(KxProtocol::kWriteConfiguration).empty());
}

// Each refusal is a warning box; no request goes out.
void TabsTest::configBoardV2Refusals() {
  TempDir dir;
  ScratchSettings settings;
  TabsWindow tabs;
  const QString missing = dir.path() + QStringLiteral("/(180000)gone.bin");
  const struct {
    QString config;
    QString message;
  } cases[] = {
      {QString(), QStringLiteral("请选择配置文件")},
      {dir.write(QStringLiteral("bad.ini"), "[APPADDR]\nISP_ADDR=1\nAPP_FAC_ADDR=2\n"),
       QStringLiteral("无效配置文件，ISP_ADDR或APP_FAC_ADDR或FONT_ADDR无效。")},
      {dir.write(QStringLiteral("good.ini"),
                 "[APPADDR]\nISP_ADDR=1\nAPP_FAC_ADDR=2\nFONT_ADDR=3\n"),
       QStringLiteral("读取文件失败") + missing},
  };
  // The add accepts a path that does not exist; the refusal only comes at download time.
  tabs.add("btnConfigBoardV2FontFileAdd", {missing});
  for (const auto &refused : cases) {
    tabs.edit("lineEditConfigBoardV2ConfigFile")->setText(refused.config);
    // A fresh `Warning` each pass, so each case's title and text are read from its own box.
    Warning warning;
    click(&tabs.window, "btnConfigBoardV2DownloadAll");
    QVERIFY(warning.answer->answered());
    QCOMPARE(warning.title, QStringLiteral("错误"));
    QCOMPARE(warning.text, refused.message);
    QVERIFY(panelsEnabled(&tabs.window));
  }
}

// The factory hands `runWindowTest` a new `TabsTest` object for the test run.
int main(int argc, char *argv[]) {
  return toolsupport::runWindowTest([]() -> QObject * { return new TabsTest; }, argc, argv);
}

#include "tool_tabs_test.moc"
