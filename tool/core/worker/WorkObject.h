// Runs every device operation of the tool on the worker thread. Requests
// arrive as queued slot calls; each opens the port, runs its steps, reports
// one line per step through onMessage, closes the port and emits its result
// and its ...Finished signal, also when the port did not open. Each slot
// hands its work to a job under jobs/.
#pragma once

#include "KxJobResult.h"
#include "KxProtoWorkObject.h"
#include "KxRequestRecords.h"

#include <morvane.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>

class WorkObject : public KxProtoWorkObject {
  Q_OBJECT

 public:
  explicit WorkObject(QObject *parent = nullptr);
  ~WorkObject() override;

  // The handle of the port the current request opened, null between
  // requests. Any thread may read it to cancel: the handle registry makes
  // MV_Proto_SetWorkEnabled(handle, 0) safe against a concurrent close.
  MV_HANDLE handle() const { return handle_.load(); }

  // Closes the port of the current request, also one that closed by itself,
  // so that its handle is released; the handle is null afterwards.
  void closePort();

  // "Used Time mm:ss" for an elapsed time in milliseconds.
  static QString usedTimeText(qint64 elapsedMs);

  // The write request inside a list job: doWriteFlash with its result and
  // its finished signal; returns its failure.
  KxJobFailure writeFlashRequest(const KxIOPortConfiguration &port, const KxProtoParameters &proto,
                                 const QList<KxWriteFlashParameters> &list);

 signals:
  void onMessage(QString msg);
  void onCommunicationTestFinished();
  void onClearParametersFinished();
  void onStopAtBootFinished();
  void onReadFlashFinished(bool result, KxReadFlashParameters kxReadPara, QByteArray received);
  void onDownloadBootFinished();
  void onUpdateProgramFinished();
  void onWriteFlashFinished();
  void onDownloadFontsFinished();
  void onDownloadBurnBoardFlashFinished();
  void onDownloadConfigBoardFlashFinished();
  void onDownloadConfigBoardV2FlashFinished();
  // Beside the message lines, as data. A request's result comes right
  // before its ...Finished signal; a list job's inner write reports its own
  // first. Each step of a transfer comes right before the message line that
  // shows it as a percentage; steps and their lines come at most about 20
  // a second, the first and the last of every transfer always.
  void onJobResult(KxJobResult result);
  void onProgress(QString hint, qint64 done, qint64 total);

 public slots:
  void doOpenPort(KxIOPortConfiguration kxPortPara, KxProtoParameters kxProtoPara);
  void doCommunicationTest(KxIOPortConfiguration kxPortPara, KxProtoParameters kxProtoPara);
  void doClearParameters(KxIOPortConfiguration kxPortPara, KxProtoParameters kxProtoPara);
  void doStopAtBoot(KxIOPortConfiguration kxPortPara, KxProtoParameters kxProtoPara);
  bool doChangeBaudrate(uint8_t sendhead, uint32_t sendtimeout, uint32_t recvtimeout,
                        uint32_t baudrate);
  QByteArray doRecvData(uint8_t sendhead, uint16_t cmd, uint32_t para, uint32_t data_length,
                        uint32_t pktcount, uint32_t pktsendtimeout, uint32_t pktrecvtimeout,
                        uint32_t pktmaxretry);
  void doReadFlash(KxIOPortConfiguration kxPortPara, KxProtoParameters kxProtoPara,
                   KxReadFlashParameters kxReadPara);
  void onDownloadBootMessage(const char *message, const void *private_data);
  void doDownloadBoot(KxIOPortConfiguration kxPortPara, KxProtoParameters kxProtoPara,
                      KxDownloadBootParameters kxDownloadPara);
  bool doSendData(uint8_t sendhead, uint16_t cmd, uint32_t para, uint32_t data_length,
                  uint8_t *data_buffer, uint16_t pktsize, uint32_t pktcount,
                  uint32_t pktsendtimeout, uint32_t pktrecvtimeout, uint32_t pktmaxretry,
                  QString progress_hint);
  void doUpdateProgram(KxIOPortConfiguration kxPortPara, KxProtoParameters kxProtoPara,
                       KxUpdateProgramParameters kxUpdatePara);
  int doGetPacketSize(uint8_t sendhead, uint32_t sendtimeout, uint32_t recvtimeout);
  void doWriteFlash(KxIOPortConfiguration kxPortPara, KxProtoParameters inProtoPara,
                    QList<KxWriteFlashParameters> kxWriteFlashParametersList);
  void doDownloadFonts(KxIOPortConfiguration kxPortPara, KxProtoParameters inProtoPara,
                       QList<KxWriteFlashParameters> fontParametersList);
  void doDownloadBurnBoardFlash(KxIOPortConfiguration kxPortPara, KxProtoParameters inProtoPara,
                                QList<KxWriteFlashParameters> fontParametersList, size_t fontSize);
  void doDownloadConfigBoardFlash(KxIOPortConfiguration kxPortPara, KxProtoParameters inProtoPara,
                                  bool iniParaDownload, QList<KxWriteFlashParameters> iniParaList,
                                  bool programParaDownload,
                                  QList<KxWriteFlashParameters> programParaList,
                                  bool fontParaDownload, QList<KxWriteFlashParameters> fontParaList,
                                  size_t fontSize, bool iflashfontParaDownload,
                                  QList<KxWriteFlashParameters> iflashfontParaList);
  void doDownloadConfigBoardV2Flash(KxIOPortConfiguration kxPortPara, KxProtoParameters inProtoPara,
                                    bool iniParaDownload, QList<KxWriteFlashParameters> iniParaList,
                                    bool programParaDownload,
                                    QList<KxWriteFlashParameters> programParaList,
                                    bool fontParaDownload,
                                    QList<KxWriteFlashParameters> fontParaList,
                                    bool extraDataDownload,
                                    QList<KxWriteFlashParameters> extraDataList);

 private:
  // Emits the request's result; true when it succeeded.
  bool reportResult(KxJob job, KxJobFailure failure);

  std::atomic<MV_HANDLE> handle_{nullptr};
};
