// The update tool's window. It collects a port choice and the protocol
// settings, hands every operation to the worker as a request with copies of
// both, shows the worker's latest message, and stays disabled until the
// request's finished signal comes back. Apart from listing ports and
// cancelling, it never touches a device itself.
#pragma once

#include "FileDialogs.h"
#include "KxRequestRecords.h"
#include "NetPrinterDiscoverThread.h"
#include "WorkController.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <memory>

class FileListTable;
class QLineEdit;

namespace Ui {
class Widget;
}

class Widget : public QWidget {
  Q_OBJECT

 public:
  explicit Widget(QWidget *parent = nullptr);
  ~Widget() override;

  // Every file dialog the window opens is asked through dialogs.
  void setFileDialogs(std::unique_ptr<FileDialogs> dialogs);

 public slots:
  void enumComPort();
  void enumUsbPort();
  void on_btnSearchNetPrinter_clicked();
  void stopDiscovery();
  void onNetDiscoverThreadFinished();
  void netPrinterDiscovered(QString local_ip, QString discovered_mac, QString discovered_ip,
                            QString discovered_name);
  void loadConfig();
  void saveConfig();
  void onMessage(QString msg);
  void disableUI();
  void enableUI();
  void on_btnCancel_clicked();
  KxIOPortConfiguration getPortPara();
  KxProtoParameters getProtoPara();
  void onCommunicationOperateFinished();
  void on_btnDebugTest_clicked();
  void on_btnDebugClear_clicked();
  void on_btnDebugBoot_clicked();
  void on_btnDebugRead_clicked();
  void onReadFlashFinished(bool result, KxReadFlashParameters kxReadPara, QByteArray received);
  void on_btnSelectBoot_clicked();
  void on_btnDownloadBoot_clicked();
  void on_btnSelectProgram_clicked();
  void on_btnUpdateProgram_clicked();
  void setFontListToTableWidget(QList<KxWriteFlashParameters> kxWriteFlashParametersList);
  QList<KxWriteFlashParameters> getFontListFromTableWidget();
  void on_btnFontAdd_clicked();
  void on_btnFontDelete_clicked();
  void on_btnFontMoveUP_clicked();
  void on_btnFontMoveDown_clicked();
  void on_btnDownloadFont_clicked();
  void setBurnBoardFontListToTableWidget(QList<KxWriteFlashParameters> kxWriteFlashParametersList);
  QList<KxWriteFlashParameters> getBurnBoardFontListFromTableWidget();
  void on_btnBurnBoardFontAdd_clicked();
  void on_btnBurnBoardFontDelete_clicked();
  void on_btnBurnBoardFontMoveUP_clicked();
  void on_btnBurnBoardFontMoveDown_clicked();
  void on_btnBurnBoardFontSaveAs_clicked();
  void on_btnDownloadBurnBoardFlash_clicked();
  void on_btnConfigBoardSelectConfigFile_clicked();
  void setConfigBoardProgramFileListToTableWidget(
      QList<KxWriteFlashParameters> kxWriteFlashParametersList);
  QList<KxWriteFlashParameters> getConfigBoardProgramFileListFromTableWidget();
  void on_btnConfigBoardProgramFileAdd_clicked();
  void on_btnConfigBoardProgramFileDelete_clicked();
  void on_btnConfigBoardProgramFileMoveUP_clicked();
  void on_btnConfigBoardProgramFileMoveDown_clicked();
  void setConfigBoardFontFileListToTableWidget(
      QList<KxWriteFlashParameters> kxWriteFlashParametersList);
  QList<KxWriteFlashParameters> getConfigBoardFontFileListFromTableWidget();
  void on_btnConfigBoardFontFileAdd_clicked();
  void on_btnConfigBoardFontFileDelete_clicked();
  void on_btnConfigBoardFontFileMoveUP_clicked();
  void on_btnConfigBoardFontFileMoveDown_clicked();
  void on_btnConfigBoardFontSaveAs_clicked();
  void on_btnConfigBoardSelectIFlashFontFile_clicked();
  void on_btnConfigBoardClearIFlashFontFile_clicked();
  void on_btnDownloadConfigBoardFlash_clicked();
  void on_btnDownloadConfigBoardConfigFile_clicked();
  void on_btnDownloadConfigBoardProgramFile_clicked();
  void on_btnDownloadConfigBoardIFlashFontFile_clicked();
  void on_btnDownloadConfigBoardFontFile_clicked();
  void on_btnConfigBoardV2SelectConfigFile_clicked();
  void on_btnConfigBoardV2SelectBootFile_clicked();
  void on_btnConfigBoardV2SelectFactoryProgramFile_clicked();
  void setConfigBoardV2FontFileListToTableWidget(
      QList<KxWriteFlashParameters> kxWriteFlashParametersList);
  QList<KxWriteFlashParameters> getConfigBoardV2FontFileListFromTableWidget();
  void on_btnConfigBoardV2FontFileAdd_clicked();
  void on_btnConfigBoardV2FontFileDelete_clicked();
  void on_btnConfigBoardV2FontFileMoveUP_clicked();
  void on_btnConfigBoardV2FontFileMoveDown_clicked();
  void on_btnConfigBoardV2DownloadAll_clicked();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

 private:
  void setPanelsEnabled(bool enabled);
  // The open dialog of the select buttons; the chosen file goes into edit
  // in its stored form.
  void selectFileInto(QLineEdit *edit, const char *filter);
  // Asks where to save bytes and writes them there.
  void saveAs(const QByteArray &bytes);
  // The add buttons' dialog; empty when cancelled.
  QStringList chooseListFiles();
  void warn(const QString &message);
  // Save As of a list packed into one image at its table's flash size.
  void saveFlashImage(const FileListTable &list);
  // The config board's download buttons: which of its four groups to send.
  void downloadConfigBoard(bool configuration, bool programs, bool fonts, bool internalFont);

  // Appends text unless it is empty or listed already.
  void offerNetAddress(const QString &text);

  // Destroyed in reverse: the controller before the search thread.
  Ui::Widget *ui_;
  std::unique_ptr<FileDialogs> dialogs_;
  // The tab's lists; children of the window.
  FileListTable *fontList_;
  FileListTable *burnBoardList_;
  FileListTable *configBoardProgramList_;
  FileListTable *configBoardFontList_;
  FileListTable *configBoardV2FontList_;
  NetPrinterDiscoverThread discoverThread_;
  WorkController controller_;
};
