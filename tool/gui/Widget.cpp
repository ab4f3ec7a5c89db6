/*
 * Drives the tool's main window: it builds the five file-list tables, fills the choice boxes,
 * wires the worker's signals and starts a network search at startup. Each request button disables
 * the port, protocol and tab panels, reads the port and protocol settings from the widgets at that
 * moment and emits the request through controller_; the worker's finished signals enable the
 * panels again. Flash reads come back through onReadFlashFinished as a hex dump or a file. Closing
 * saves the settings and waits for a running search.
 */
#include "Widget.h"

#include "AppRelativePath.h"
#include "BoardV2Request.h"
#include "BootCpuTypes.h"
#include "FileListTable.h"
#include "FlashImage.h"
#include "HexDump.h"
#include "KxProtocol.h"
#include "ParaDialog.h"
#include "ui_Widget.h"

#include <morvane.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QListView>
#include <QMessageBox>
#include <QStringList>

namespace {

// The port opens at the chosen start rate, while the update rate goes into the protocol
// parameters; see getPortPara and getProtoPara.
const char *const kStartBaudrates[] = {"1200",   "2400",   "4800",    "9600",   "19200",
                                       "38400",  "57600",  "115200",  "230400", "256000",
                                       "500000", "750000", "1125000", "1500000"};
const char *const kUpdateBaudrates[] = {"9600",   "19200",  "38400",  "57600",   "115200", "230400",
                                        "256000", "500000", "750000", "1125000", "1500000"};
// Display texts only: getProtoPara maps the chosen index, not the text, to a head byte.
const char *const kProtoHeads[] = {"FF", "AF"};
const char *const kPacketSizes[] = {"256"};
const char *const kWindowCounts[] = {"1", "2", "4", "8", "16"};

// cbxProtoHead's entry for the alternate head byte.
constexpr int kAlternateHeadIndex = 1;

// Reads of more than this many bytes go to a file instead of the dump.
constexpr int kLargestDump = 1024;

const char kFileFilter[] = "Binary File(*.bin);;All File(*.*)";
const char kListFileFilter[] = "Binary File(*.bin *.ttf);;All File(*.*)";
const char kConfigFileFilter[] = "Config File(*.ini);;All File(*.*)";
const char kInternalFontFilter[] = "IFlashFont File(*.bin);;All File(*.*)";

// The last read-flash request of the process, offered again by the dialog.
struct LastRead {
  uint32_t command = KxProtocol::kReadFlash;
  uint32_t parameter = 0;
  uint32_t length = 0x100;
};
// Lives for the whole process; it starts as a read of 0x100 = 256 bytes from address 0, small
// enough for the dump.
LastRead lastRead;

void fill(QComboBox *box, const QStringList &entries, const char *initial) {
  box->addItems(entries);
  // A text missing from the entries makes findText return -1, which leaves the box with no
  // selection.
  box->setCurrentIndex(box->findText(QString::fromLatin1(initial)));
}

template <size_t N>
void fill(QComboBox *box, const char *const (&entries)[N], const char *initial) {
  QStringList texts;
  for (const char *entry : entries) texts << QString::fromLatin1(entry);
  fill(box, texts, initial);
}

// A decimal number in the signed 32-bit range; 0 when the text is none.
int decimal(const QString &text) { return text.toInt(nullptr, 10); }

// Names as MV_Port_EnumCom and MV_Port_EnumUsb list them: each ends with a
// zero byte, the list with an empty name.
QStringList enumeratedNames(int (*enumerate)(char *, int, int *)) {
  // Zero-filled; the walk below stops at the first empty name: "COM1\0COM3\0\0" gives COM1 and
  // COM3.
  QByteArray buffer(4096, '\0');
  QStringList names;
  // A zero return from the enumeration yields no names.
  if (enumerate(buffer.data(), buffer.size(), nullptr) == 0) return names;
  for (const char *name = buffer.constData(); *name != '\0'; name += qstrlen(name) + 1) {
    names.append(QString::fromUtf8(name));
  }
  return names;
}

// The config board's configuration and internal font: one entry at 0 when
// a file is named.
QList<KxWriteFlashParameters> singleFileList(int command, const QString &file) {
  // An empty file name sends no entry for that part.
  if (file.isEmpty()) return {};
  return {KxWriteFlashParameters{command, 0, file, QByteArray()}};
}

}  // namespace

Widget::Widget(QWidget *parent)
    : QWidget(parent), ui_(new Ui::Widget), dialogs_(new FileDialogs), controller_(this) {
  // setupUi also connects every on_<object>_<signal> slot by name, which is how the buttons reach
  // their handlers.
  ui_->setupUi(this);
  using Unaddressed = FileListTable::Unaddressed;
  // Only the burn-board and config-board font lists get a flash-size box, being the lists packed
  // into one image; config-board programs whose name holds no address take the program name's
  // address.
  fontList_ = new FileListTable(ui_->tableWidgetFont, KxProtocol::kWriteFlash, Unaddressed::AtZero,
                                nullptr, this);
  burnBoardList_ = new FileListTable(ui_->tableWidgetBurnBoardFont, KxProtocol::kWriteFlash,
                                     Unaddressed::AtZero, ui_->cbxBurnBoardFlashSize, this);
  configBoardProgramList_ =
      new FileListTable(ui_->tableWidgetConfigBoardProgramFile, KxProtocol::kWriteFlash,
                        Unaddressed::ByProgramName, nullptr, this);
  configBoardFontList_ =
      new FileListTable(ui_->tableWidgetConfigBoardFontFile, KxProtocol::kWriteFonts,
                        Unaddressed::AtZero, ui_->cbxConfigBoardFontSize, this);
  configBoardV2FontList_ =
      new FileListTable(ui_->tableWidgetConfigBoardV2FontFile, KxProtocol::kWriteFonts,
                        Unaddressed::AtZero, nullptr, this);
  ui_->editHRContent->setStyleSheet(QStringLiteral("font-size:12px"));
  // Popup rows at least 30 pixels high, easier to hit.
  for (QComboBox *box : {ui_->cbxComPort, ui_->cbxComStartBaudrate, ui_->cbxComUpdateBaudrate,
                         ui_->cbxNetAddress, ui_->cbxUsbPort, ui_->cbxProtoHead, ui_->cbxPacketSize,
                         ui_->cbxWindowCount, ui_->cbxBootCUPType}) {
    box->setView(new QListView(box));
    box->setStyleSheet(QStringLiteral("QAbstractItemView::item { min-height: 30px; } "));
  }
  fill(ui_->cbxComStartBaudrate, kStartBaudrates, "9600");
  fill(ui_->cbxComUpdateBaudrate, kUpdateBaudrates, "115200");
  fill(ui_->cbxProtoHead, kProtoHeads, "FF");
  fill(ui_->cbxPacketSize, kPacketSizes, "256");
  fill(ui_->cbxWindowCount, kWindowCounts, "1");
  // bootCpuTypeNames already supplies a QStringList, so the plain fill is used.
  fill(ui_->cbxBootCUPType, bootCpuTypeNames(), "LPC");
  // USB is preselected before loadConfig runs.
  ui_->rbUsb->setChecked(true);

  // The event filter below refills these two boxes on each click.
  ui_->cbxComPort->installEventFilter(this);
  ui_->cbxUsbPort->installEventFilter(this);

  WorkObject *worker = controller_.workObject();
  connect(worker, &WorkObject::onMessage, this, &Widget::onMessage);
  using Finished = void (WorkObject::*)();
  // Each finished signal without arguments only re-enables the panels; the read-flash one is
  // connected apart because it carries the data.
  for (Finished finished :
       {&WorkObject::onCommunicationTestFinished, &WorkObject::onClearParametersFinished,
        &WorkObject::onStopAtBootFinished, &WorkObject::onDownloadBootFinished,
        &WorkObject::onUpdateProgramFinished, &WorkObject::onDownloadFontsFinished,
        &WorkObject::onDownloadBurnBoardFlashFinished,
        &WorkObject::onDownloadConfigBoardFlashFinished,
        &WorkObject::onDownloadConfigBoardV2FlashFinished}) {
    connect(worker, finished, this, &Widget::onCommunicationOperateFinished);
  }
  connect(worker, &WorkObject::onReadFlashFinished, this, &Widget::onReadFlashFinished);
  connect(&discoverThread_, &NetPrinterDiscoverThread::netPrinterDiscovered, this,
          &Widget::netPrinterDiscovered);
  connect(&discoverThread_, &QThread::finished, this, &Widget::onNetDiscoverThreadFinished);

  enumComPort();
  enumUsbPort();
  // Clicking through the button starts the first search as a user would, disabling the button
  // until the thread ends.
  ui_->btnSearchNetPrinter->click();
  // Runs last, once every box is filled and every table exists.
  loadConfig();
}

// The tables are children of this and go with it; dialogs_ is owned through its unique_ptr.
Widget::~Widget() { delete ui_; }

// Replaces the dialogs the window asks, for example with one that answers without opening
// anything.
void Widget::setFileDialogs(std::unique_ptr<FileDialogs> dialogs) { dialogs_ = std::move(dialogs); }

void Widget::enumComPort() {
  ui_->cbxComPort->clear();
  ui_->cbxComPort->addItems(enumeratedNames(MV_Port_EnumCom));
}

void Widget::enumUsbPort() {
  ui_->cbxUsbPort->clear();
  ui_->cbxUsbPort->addItems(enumeratedNames(MV_Port_EnumUsb));
}

void Widget::on_btnSearchNetPrinter_clicked() {
  // A click during a running search does nothing; the button is disabled then anyway.
  if (discoverThread_.isRunning()) return;
  ui_->cbxNetAddress->clear();
  ui_->btnSearchNetPrinter->setEnabled(false);
  // Clears a stop flag that an earlier stopDiscovery may have left set, which the SDK's threads
  // would otherwise see at once.
  discoverThread_.allowRun();
  discoverThread_.start();
}

void Widget::stopDiscovery() {
  discoverThread_.requestStop();
  // Blocks the window's thread until the discovery call in run() returns.
  discoverThread_.wait();
}

void Widget::onNetDiscoverThreadFinished() { ui_->btnSearchNetPrinter->setEnabled(true); }

void Widget::netPrinterDiscovered(QString local_ip, QString discovered_mac, QString discovered_ip,
                                  QString discovered_name) {
  qDebug().noquote() << local_ip << discovered_mac << discovered_ip << discovered_name;
  // Both the address and the name are offered, so either can be picked to open the port.
  offerNetAddress(discovered_ip);
  offerNetAddress(discovered_name);
}

void Widget::offerNetAddress(const QString &text) {
  // Several answers from the same printer add it once; the match is exact and case-sensitive.
  if (text.isEmpty() ||
      ui_->cbxNetAddress->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
    return;
  ui_->cbxNetAddress->addItem(text);
}

bool Widget::eventFilter(QObject *watched, QEvent *event) {
  // Refilled before the popup opens, so that it shows the ports of now.
  if (event->type() == QEvent::MouseButtonPress) {
    if (watched == ui_->cbxComPort) enumComPort();
    if (watched == ui_->cbxUsbPort) enumUsbPort();
  }
  // Passing the event on lets the popup open, now with the refreshed entries.
  return QWidget::eventFilter(watched, event);
}

void Widget::onMessage(QString msg) {
  // Stamped with the arrival time to the millisecond, since only the latest line is shown.
  ui_->labelTime->setText(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")));
  ui_->labelInfo->setText(msg);
}

void Widget::setPanelsEnabled(bool enabled) {
  // Only these three panels are toggled; the rest of the window stays usable.
  ui_->groupBoxPort->setEnabled(enabled);
  ui_->groupBoxProto->setEnabled(enabled);
  ui_->tabWidget->setEnabled(enabled);
}

void Widget::disableUI() { setPanelsEnabled(false); }

void Widget::enableUI() { setPanelsEnabled(true); }

// Shared by every request without data: the worker emits its finished signal also when the port
// did not open, so the panels come back in that case as well.
void Widget::onCommunicationOperateFinished() { enableUI(); }

void Widget::on_btnCancel_clicked() {
  // Null between requests, where the call does nothing.
  MV_Proto_SetWorkEnabled(controller_.workObject()->handle(), 0);
}

KxIOPortConfiguration Widget::getPortPara() {
  // The first checked radio button decides, and with none checked the empty configuration goes to
  // the worker; the serial port opens at the start baud rate.
  if (ui_->rbCom->isChecked()) {
    return KxSerialPortConfiguration(ui_->cbxComPort->currentText(),
                                     decimal(ui_->cbxComStartBaudrate->currentText()));
  }
  if (ui_->rbNet->isChecked()) {
    // A port text that is no number gives port 0.
    return KxNetPortConfiguration(ui_->cbxNetAddress->currentText(),
                                  decimal(ui_->lineEditNetPort->text()));
  }
  if (ui_->rbUsb->isChecked()) return KxUsbPortConfiguration(ui_->cbxUsbPort->currentText());
  return KxEmptyPortConfiguration();
}

KxProtoParameters Widget::getProtoPara() {
  // Any index other than the alternate one, also -1 for no selection, gives the default head.
  const uint8_t head = ui_->cbxProtoHead->currentIndex() == kAlternateHeadIndex
                           ? KxProtocol::kAlternateHead
                           : KxProtocol::kHead;
  // The update baud rate travels here, apart from the start rate the port opens with.
  return KxDefaultProtoParameters(
      decimal(ui_->cbxComUpdateBaudrate->currentText()), head,
      static_cast<uint32_t>(decimal(ui_->cbxWindowCount->currentText())),
      static_cast<uint32_t>(decimal(ui_->cbxPacketSize->currentText())));
}

void Widget::on_btnDebugTest_clicked() {
  // Panels go off before the request is queued, so no second request can start until its finished
  // signal arrives.
  disableUI();
  emit controller_.doCommunicationTest(getPortPara(), getProtoPara());
}

void Widget::on_btnDebugClear_clicked() {
  disableUI();
  emit controller_.doClearParameters(getPortPara(), getProtoPara());
}

void Widget::on_btnDebugBoot_clicked() {
  disableUI();
  emit controller_.doStopAtBoot(getPortPara(), getProtoPara());
}

void Widget::on_btnDebugRead_clicked() {
  ParaDialog dialog(this);
  // Prefilled with the last accepted request of this run.
  dialog.setValues(lastRead.command, lastRead.parameter, lastRead.length);
  dialog.exec();
  // Closing the dialog any way but OK keeps the remembered values and sends nothing.
  if (!dialog.isAccepted()) return;

  // Remembered before the request runs, so a failed read is offered again too.
  lastRead = {dialog.command(), dialog.parameter(), dialog.length()};
  disableUI();
  // The command is cut to 16 bits here: 0x12345 becomes 0x2345.
  const KxReadFlashParameters read{static_cast<uint16_t>(lastRead.command), lastRead.parameter,
                                   lastRead.length};
  emit controller_.doReadFlash(getPortPara(), getProtoPara(), read);
}

void Widget::onReadFlashFinished(bool result, KxReadFlashParameters kxReadPara,
                                 QByteArray received) {
  // Enabled before anything else, also for a failed read, which shows nothing.
  enableUI();
  if (!result) return;
  // Over 1024 bytes the data goes to a file instead: a read of 0x100 bytes is dumped, one of 0x401
  // opens the save dialog.
  if (received.size() > kLargestDump) {
    saveAs(received);
    return;
  }
  // The dump is given the read's start address along with the bytes.
  ui_->editHRContent->setPlainText(hexDump(received, kxReadPara.parameter));
}

void Widget::saveAs(const QByteArray &bytes) {
  const QString path =
      dialogs_->saveFile(this, QStringLiteral("Select Path"), QString::fromLatin1(kFileFilter));
  // Cancelling the dialog discards the bytes.
  if (path.isEmpty()) return;
  // The read itself succeeded and its line says so; a file that cannot be
  // written is left unreported, as for every file the window saves.
  QFile file(path);
  // Truncate replaces any earlier content of a chosen existing file.
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

void Widget::warn(const QString &message) { QMessageBox::warning(this, tr("错误"), message); }

void Widget::selectFileInto(QLineEdit *edit, const char *filter) {
  const QString path =
      dialogs_->openFile(this, QStringLiteral("Select File"), QString::fromLatin1(filter));
  // Cancelling keeps the previous text; a chosen path is stored as makeAppRelativePath returns it.
  if (!path.isEmpty()) edit->setText(makeAppRelativePath(path));
}

void Widget::on_btnSelectBoot_clicked() { selectFileInto(ui_->lineEditBootFile, kFileFilter); }

void Widget::on_btnSelectProgram_clicked() { selectFileInto(ui_->lineEditProgram, kFileFilter); }

void Widget::on_btnDownloadBoot_clicked() {
  // Read before the click below; the protocol settings do not depend on the port choice.
  const KxProtoParameters proto = getProtoPara();
  const KxDownloadBootParameters boot{ui_->cbxBootCUPType->currentText(),
                                      ui_->lineEditBootFile->text()};
  // A boot loader only speaks over the serial line: the choice sticks.
  ui_->rbCom->click();
  // Read after the click, so it is a serial configuration.
  KxIOPortConfiguration port = getPortPara();
  // Opened as the chip's boot loader listens; a CPU no downloader knows
  // keeps the window's settings and fails in the worker with its reason.
  if (const BootCpuType *type = findBootCpuType(boot.cpuType)) {
    port.baudrate = type->baudrate;
    port.stopBits = type->stopBits;
  }
  disableUI();
  emit controller_.doDownloadBoot(port, proto, boot);
}

void Widget::on_btnUpdateProgram_clicked() {
  disableUI();
  // The program's begin/end and data commands are fixed; only the file comes from the window.
  const KxUpdateProgramParameters update{KxProtocol::kProgramBeginEnd, KxProtocol::kProgramData,
                                         ui_->lineEditProgram->text()};
  emit controller_.doUpdateProgram(getPortPara(), getProtoPara(), update);
}

// The set/get pairs below hand each whole list to or from its table, which is the list's only
// store.
void Widget::setFontListToTableWidget(QList<KxWriteFlashParameters> kxWriteFlashParametersList) {
  fontList_->setList(kxWriteFlashParametersList);
}

QList<KxWriteFlashParameters> Widget::getFontListFromTableWidget() { return fontList_->list(); }

void Widget::on_btnFontAdd_clicked() { fontList_->add(chooseListFiles()); }

void Widget::on_btnFontDelete_clicked() { fontList_->removeCurrent(); }

void Widget::on_btnFontMoveUP_clicked() { fontList_->moveCurrentUp(); }

void Widget::on_btnFontMoveDown_clicked() { fontList_->moveCurrentDown(); }

void Widget::setBurnBoardFontListToTableWidget(
    QList<KxWriteFlashParameters> kxWriteFlashParametersList) {
  burnBoardList_->setList(kxWriteFlashParametersList);
}

QList<KxWriteFlashParameters> Widget::getBurnBoardFontListFromTableWidget() {
  return burnBoardList_->list();
}

void Widget::on_btnBurnBoardFontAdd_clicked() { burnBoardList_->add(chooseListFiles()); }

void Widget::on_btnBurnBoardFontDelete_clicked() { burnBoardList_->removeCurrent(); }

void Widget::on_btnBurnBoardFontMoveUP_clicked() { burnBoardList_->moveCurrentUp(); }

void Widget::on_btnBurnBoardFontMoveDown_clicked() { burnBoardList_->moveCurrentDown(); }

void Widget::setConfigBoardProgramFileListToTableWidget(
    QList<KxWriteFlashParameters> kxWriteFlashParametersList) {
  configBoardProgramList_->setList(kxWriteFlashParametersList);
}

QList<KxWriteFlashParameters> Widget::getConfigBoardProgramFileListFromTableWidget() {
  return configBoardProgramList_->list();
}

void Widget::on_btnConfigBoardProgramFileAdd_clicked() {
  configBoardProgramList_->add(chooseListFiles());
}

void Widget::on_btnConfigBoardProgramFileDelete_clicked() {
  configBoardProgramList_->removeCurrent();
}

void Widget::on_btnConfigBoardProgramFileMoveUP_clicked() {
  configBoardProgramList_->moveCurrentUp();
}

void Widget::on_btnConfigBoardProgramFileMoveDown_clicked() {
  configBoardProgramList_->moveCurrentDown();
}

void Widget::setConfigBoardFontFileListToTableWidget(
    QList<KxWriteFlashParameters> kxWriteFlashParametersList) {
  configBoardFontList_->setList(kxWriteFlashParametersList);
}

QList<KxWriteFlashParameters> Widget::getConfigBoardFontFileListFromTableWidget() {
  return configBoardFontList_->list();
}

void Widget::on_btnConfigBoardFontFileAdd_clicked() {
  configBoardFontList_->add(chooseListFiles());
}

void Widget::on_btnConfigBoardFontFileDelete_clicked() { configBoardFontList_->removeCurrent(); }

void Widget::on_btnConfigBoardFontFileMoveUP_clicked() { configBoardFontList_->moveCurrentUp(); }

void Widget::on_btnConfigBoardFontFileMoveDown_clicked() {
  configBoardFontList_->moveCurrentDown();
}

void Widget::setConfigBoardV2FontFileListToTableWidget(
    QList<KxWriteFlashParameters> kxWriteFlashParametersList) {
  configBoardV2FontList_->setList(kxWriteFlashParametersList);
}

QList<KxWriteFlashParameters> Widget::getConfigBoardV2FontFileListFromTableWidget() {
  return configBoardV2FontList_->list();
}

void Widget::on_btnConfigBoardV2FontFileAdd_clicked() {
  configBoardV2FontList_->add(chooseListFiles());
}

void Widget::on_btnConfigBoardV2FontFileDelete_clicked() {
  configBoardV2FontList_->removeCurrent();
}

void Widget::on_btnConfigBoardV2FontFileMoveUP_clicked() {
  configBoardV2FontList_->moveCurrentUp();
}

void Widget::on_btnConfigBoardV2FontFileMoveDown_clicked() {
  configBoardV2FontList_->moveCurrentDown();
}

QStringList Widget::chooseListFiles() {
  // Opened without a parent, unlike the window's other dialogs.
  return dialogs_->openFiles(nullptr, QStringLiteral("Select File"),
                             QString::fromLatin1(kListFileFilter));
}

void Widget::on_btnDownloadFont_clicked() {
  const QList<KxWriteFlashParameters> fonts = fontList_->list();
  // An empty font list starts nothing and keeps the panels enabled; the other list downloads are
  // sent even when empty.
  if (fonts.isEmpty()) return;
  disableUI();
  emit controller_.doDownloadFonts(getPortPara(), getProtoPara(), fonts);
}

void Widget::saveFlashImage(const FileListTable &list) {
  // Built from the table's rows and its chosen flash size, which is 0 when none is chosen.
  const FlashImage built = buildFlashImage(list.list(), list.flashSize());
  // Each warning goes through onMessage, which leaves only the last one in view.
  for (const QString &warning : built.warnings) onMessage(warning);
  // A failed build shows its message in a box and saves nothing.
  if (!built.ok) {
    warn(built.message);
    return;
  }
  saveAs(built.image);
}

void Widget::on_btnBurnBoardFontSaveAs_clicked() { saveFlashImage(*burnBoardList_); }

void Widget::on_btnDownloadBurnBoardFlash_clicked() {
  disableUI();
  // The flash size chosen in the burn-board box goes along with the list.
  emit controller_.doDownloadBurnBoardFlash(getPortPara(), getProtoPara(), burnBoardList_->list(),
                                            burnBoardList_->flashSize());
}

void Widget::on_btnConfigBoardSelectConfigFile_clicked() {
  selectFileInto(ui_->lineEditConfigBoardConfigFile, kConfigFileFilter);
}

void Widget::on_btnConfigBoardFontSaveAs_clicked() { saveFlashImage(*configBoardFontList_); }

void Widget::on_btnConfigBoardSelectIFlashFontFile_clicked() {
  selectFileInto(ui_->lineEditConfigBoardIFlashFontFile, kInternalFontFilter);
}

void Widget::on_btnConfigBoardClearIFlashFontFile_clicked() {
  // Emptied, the field sends no internal font entry with the next full download.
  ui_->lineEditConfigBoardIFlashFontFile->clear();
}

void Widget::downloadConfigBoard(bool configuration, bool programs, bool fonts, bool internalFont) {
  // Parts not chosen go as empty lists, while the font flash size goes in every case; the
  // font-only button, for example, sends only the font list with fonts true.
  const QList<KxWriteFlashParameters> none;
  disableUI();
  emit controller_.doDownloadConfigBoardFlash(
      getPortPara(), getProtoPara(), configuration,
      configuration ? singleFileList(KxProtocol::kWriteConfiguration,
                                     ui_->lineEditConfigBoardConfigFile->text())
                    : none,
      programs, programs ? configBoardProgramList_->list() : none, fonts,
      fonts ? configBoardFontList_->list() : none, configBoardFontList_->flashSize(), internalFont,
      internalFont ? singleFileList(KxProtocol::kWriteInternalFont,
                                    ui_->lineEditConfigBoardIFlashFontFile->text())
                   : none);
}

void Widget::on_btnDownloadConfigBoardFlash_clicked() {
  // Every part at once; an empty configuration or internal font name contributes no entry.
  downloadConfigBoard(true, true, true, true);
}

void Widget::on_btnDownloadConfigBoardConfigFile_clicked() {
  downloadConfigBoard(true, false, false, false);
}

void Widget::on_btnDownloadConfigBoardProgramFile_clicked() {
  downloadConfigBoard(false, true, false, false);
}

void Widget::on_btnDownloadConfigBoardIFlashFontFile_clicked() {
  downloadConfigBoard(false, false, false, true);
}

void Widget::on_btnDownloadConfigBoardFontFile_clicked() {
  downloadConfigBoard(false, false, true, false);
}

void Widget::on_btnConfigBoardV2SelectConfigFile_clicked() {
  selectFileInto(ui_->lineEditConfigBoardV2ConfigFile, kConfigFileFilter);
}

void Widget::on_btnConfigBoardV2SelectBootFile_clicked() {
  selectFileInto(ui_->lineEditConfigBoardV2BootFile, kFileFilter);
}

void Widget::on_btnConfigBoardV2SelectFactoryProgramFile_clicked() {
  selectFileInto(ui_->lineEditConfigBoardV2FactoryProgramFile, kFileFilter);
}

void Widget::on_btnConfigBoardV2DownloadAll_clicked() {
  BoardV2Request request;
  QString error;
  // Builds the four parts from the three named files and the font list; a false return shows its
  // error and starts nothing, with the panels still enabled.
  if (!prepareBoardV2Request(ui_->lineEditConfigBoardV2ConfigFile->text(),
                             ui_->lineEditConfigBoardV2BootFile->text(),
                             ui_->lineEditConfigBoardV2FactoryProgramFile->text(),
                             configBoardV2FontList_->list(), &request, &error)) {
    warn(error);
    return;
  }
  disableUI();
  // Every part is flagged for download; the prepared request decides what each list holds.
  emit controller_.doDownloadConfigBoardV2Flash(getPortPara(), getProtoPara(), true,
                                                request.configuration, true, request.programs, true,
                                                request.fonts, true, request.extraData);
}

void Widget::closeEvent(QCloseEvent *event) {
  // Settings are saved before the wait for a running search, which blocks until that search ends.
  saveConfig();
  stopDiscovery();
  // Accepted in every case: a running request does not keep the window open.
  event->accept();
}
