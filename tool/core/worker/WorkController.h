// Owns the worker thread and the work object living in it. A front end
// emits the do... signals; each reaches the work object's slot of the same
// name as a queued call.
#pragma once

#include "KxRequestRecords.h"
#include "WorkObject.h"

#include <QList>
#include <QObject>
#include <QThread>

#include <cstddef>

class WorkController : public QObject {
  Q_OBJECT

 public:
  explicit WorkController(QObject *parent = nullptr);
  ~WorkController() override;

  WorkObject *workObject() { return &workObject_; }

  // Connects every signal that the requester's own class declares to the
  // worker's slot of the same name and signature. A signal without its slot
  // ends the process with a message naming it: a request that reached
  // nothing would leave its front end waiting forever.
  static void connectByName(QObject *requester, QObject *worker);

 signals:
  void doCommunicationTest(KxIOPortConfiguration kxPortPara, KxProtoParameters kxProtoPara);
  void doClearParameters(KxIOPortConfiguration kxPortPara, KxProtoParameters kxProtoPara);
  void doStopAtBoot(KxIOPortConfiguration kxPortPara, KxProtoParameters kxProtoPara);
  void doReadFlash(KxIOPortConfiguration kxPortPara, KxProtoParameters kxProtoPara,
                   KxReadFlashParameters kxReadPara);
  void doDownloadBoot(KxIOPortConfiguration kxPortPara, KxProtoParameters kxProtoPara,
                      KxDownloadBootParameters kxDownloadPara);
  void doUpdateProgram(KxIOPortConfiguration kxPortPara, KxProtoParameters kxProtoPara,
                       KxUpdateProgramParameters kxUpdatePara);
  void doWriteFlash(KxIOPortConfiguration kxPortPara, KxProtoParameters inProtoPara,
                    QList<KxWriteFlashParameters> writeParametersList);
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
  // The thread outlives the work object: members die in reverse order.
  QThread thread_;
  WorkObject workObject_;
};
