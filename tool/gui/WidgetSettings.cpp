// The window's state between runs: read once at start-up, written once when
// the window closes. The chosen ports and the network address are not kept:
// the lists are enumerated and searched afresh at each start.
#include "FileListSettings.h"
#include "ToolSettingsFile.h"
#include "Widget.h"
#include "ui_Widget.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

// Each key is a slash-separated path: in the INI file the part before the last slash becomes the
// group and the last part the key. saveConfig and loadConfig must use the same constant for a
// value to survive a restart.
const QString kComChecked = QStringLiteral("/Port/Com/isChecked");
const QString kNetChecked = QStringLiteral("/Port/Net/isChecked");
const QString kUsbChecked = QStringLiteral("/Port/Usb/isChecked");
const QString kStartBaudrate = QStringLiteral("/Port/Com/StartBaudrate");
const QString kUpdateBaudrate = QStringLiteral("/Port/Com/UpdateBaudrate");
const QString kProtoHead = QStringLiteral("/Proto/ProtoHead");
const QString kPacketSize = QStringLiteral("/Proto/PacketSize");
const QString kWindowCount = QStringLiteral("/Proto/WindowCount");
const QString kCpuType = QStringLiteral("/Boot/CPUType");
const QString kBootFile = QStringLiteral("/Boot/FileName");
const QString kProgramFile = QStringLiteral("/Program/FileName");
const QString kFontList = QStringLiteral("/Font");
const QString kBurnBoardList = QStringLiteral("/BurnBoardFont");
// The flash-size key sits under the same prefix as its list's key.
const QString kBurnBoardFlashSize = QStringLiteral("/BurnBoardFont/FontSizeIndex");
const QString kConfigBoardConfigFile = QStringLiteral("/ConfigBoard/ConfigFile");
const QString kConfigBoardProgramList = QStringLiteral("/ConfigBoardProgramFile");
const QString kConfigBoardFontList = QStringLiteral("/ConfigBoardFontFile");
const QString kConfigBoardFlashSize = QStringLiteral("/ConfigBoardFontFile/FontSizeIndex");
const QString kConfigBoardInternalFont = QStringLiteral("/ConfigBoard/IFlashFontFile");
const QString kConfigBoardV2ConfigFile = QStringLiteral("/ConfigBoardV2/ConfigFile");
const QString kConfigBoardV2BootFile = QStringLiteral("/ConfigBoardV2/BootFile");
const QString kConfigBoardV2FactoryFile = QStringLiteral("/ConfigBoardV2/FactoryProgramFile");
const QString kConfigBoardV2FontList = QStringLiteral("/ConfigBoardV2FontFile");

// The one packet size the devices are known to take; a stored one is
// ignored, and the choice is not offered.
const QString kFixedPacketSize = QStringLiteral("256");

// Selects the entry with exactly this text; any other text changes nothing.
void selectText(QComboBox *box, const QString &text) {
  const int index = box->findText(text);
  // findText gives -1 when nothing matches, such as a stored baud rate the box no longer lists,
  // and then the box keeps its current entry.
  if (index >= 0) box->setCurrentIndex(index);
}

}  // namespace

// Writes the radio buttons' states, the combo boxes' texts, the file names and the five tables'
// lists, each under its own key.
void Widget::saveConfig() {
  const QString path = toolSettingsFilePath();
  // A folder that cannot be made loses the settings, unreported.
  QDir().mkpath(QFileInfo(path).absolutePath());
  // The values reach the file once settings is destroyed at the end of this method.
  QSettings settings(path, QSettings::IniFormat);
  // loadConfig sets the same codec, so file names with non-ASCII characters read back as they were
  // written.
  settings.setIniCodec("UTF-8");
  // All three states are stored, so loadConfig can restore whichever button was checked.
  settings.setValue(kComChecked, ui_->rbCom->isChecked());
  settings.setValue(kNetChecked, ui_->rbNet->isChecked());
  settings.setValue(kUsbChecked, ui_->rbUsb->isChecked());
  settings.setValue(kStartBaudrate, ui_->cbxComStartBaudrate->currentText());
  settings.setValue(kUpdateBaudrate, ui_->cbxComUpdateBaudrate->currentText());
  settings.setValue(kProtoHead, ui_->cbxProtoHead->currentText());
  settings.setValue(kPacketSize, ui_->cbxPacketSize->currentText());
  settings.setValue(kWindowCount, ui_->cbxWindowCount->currentText());
  settings.setValue(kCpuType, ui_->cbxBootCUPType->currentText());
  settings.setValue(kBootFile, ui_->lineEditBootFile->text());
  settings.setValue(kProgramFile, ui_->lineEditProgram->text());
  saveFileList(&settings, kFontList, getFontListFromTableWidget());
  saveFileList(&settings, kBurnBoardList, getBurnBoardFontListFromTableWidget());
  // The flash sizes are stored as indexes, not texts, so they keep their meaning only while the
  // boxes list the same entries in the same order.
  settings.setValue(kBurnBoardFlashSize, ui_->cbxBurnBoardFlashSize->currentIndex());
  settings.setValue(kConfigBoardConfigFile, ui_->lineEditConfigBoardConfigFile->text());
  saveFileList(&settings, kConfigBoardProgramList, getConfigBoardProgramFileListFromTableWidget());
  saveFileList(&settings, kConfigBoardFontList, getConfigBoardFontFileListFromTableWidget());
  settings.setValue(kConfigBoardFlashSize, ui_->cbxConfigBoardFontSize->currentIndex());
  settings.setValue(kConfigBoardInternalFont, ui_->lineEditConfigBoardIFlashFontFile->text());
  settings.setValue(kConfigBoardV2ConfigFile, ui_->lineEditConfigBoardV2ConfigFile->text());
  settings.setValue(kConfigBoardV2BootFile, ui_->lineEditConfigBoardV2BootFile->text());
  settings.setValue(kConfigBoardV2FactoryFile,
                    ui_->lineEditConfigBoardV2FactoryProgramFile->text());
  saveFileList(&settings, kConfigBoardV2FontList, getConfigBoardV2FontFileListFromTableWidget());
}

// Reads the same keys back. A missing key falls back to the default given to value, or to an empty
// string, which clears a file name field.
void Widget::loadConfig() {
  QSettings settings(toolSettingsFilePath(), QSettings::IniFormat);
  settings.setIniCodec("UTF-8");
  // The buttons exclude each other: the last one set wins.
  if (settings.value(kComChecked, false).toBool()) ui_->rbCom->setChecked(true);
  // If none of the three was stored as true, the buttons keep the state the form gave them.
  if (settings.value(kNetChecked, false).toBool()) ui_->rbNet->setChecked(true);
  if (settings.value(kUsbChecked, false).toBool()) ui_->rbUsb->setChecked(true);

  // The numeric defaults are turned into text, so 9600 selects the entry whose text is exactly
  // 9600.
  selectText(ui_->cbxComStartBaudrate, settings.value(kStartBaudrate, 9600).toString());
  selectText(ui_->cbxComUpdateBaudrate, settings.value(kUpdateBaudrate, 115200).toString());
  selectText(ui_->cbxProtoHead, settings.value(kProtoHead, QStringLiteral("FF")).toString());

  // The stored packet size is never read back. The box gets the fixed text and is hidden along
  // with its label.
  ui_->cbxPacketSize->setEditText(kFixedPacketSize);
  ui_->cbxPacketSize->hide();
  ui_->labelPacketSize->hide();

  // Unlike the boxes above, the window count is set as edit text rather than chosen from the list.
  ui_->cbxWindowCount->setEditText(settings.value(kWindowCount, QStringLiteral("1")).toString());
  selectText(ui_->cbxBootCUPType, settings.value(kCpuType).toString());
  ui_->lineEditBootFile->setText(settings.value(kBootFile).toString());
  ui_->lineEditProgram->setText(settings.value(kProgramFile).toString());
  // Each loaded list replaces its table's contents, in the order stored.
  setFontListToTableWidget(loadFileList(&settings, kFontList));
  setBurnBoardFontListToTableWidget(loadFileList(&settings, kBurnBoardList));
  // The index is applied as stored, with 0 when there is none.
  ui_->cbxBurnBoardFlashSize->setCurrentIndex(settings.value(kBurnBoardFlashSize, 0).toInt());
  ui_->lineEditConfigBoardConfigFile->setText(settings.value(kConfigBoardConfigFile).toString());
  setConfigBoardProgramFileListToTableWidget(loadFileList(&settings, kConfigBoardProgramList));
  setConfigBoardFontFileListToTableWidget(loadFileList(&settings, kConfigBoardFontList));
  ui_->cbxConfigBoardFontSize->setCurrentIndex(settings.value(kConfigBoardFlashSize, 0).toInt());
  ui_->lineEditConfigBoardIFlashFontFile->setText(
      settings.value(kConfigBoardInternalFont).toString());
  ui_->lineEditConfigBoardV2ConfigFile->setText(
      settings.value(kConfigBoardV2ConfigFile).toString());
  ui_->lineEditConfigBoardV2BootFile->setText(settings.value(kConfigBoardV2BootFile).toString());
  ui_->lineEditConfigBoardV2FactoryProgramFile->setText(
      settings.value(kConfigBoardV2FactoryFile).toString());
  setConfigBoardV2FontFileListToTableWidget(loadFileList(&settings, kConfigBoardV2FontList));
}
