/*
 * Runs every request in the worker thread. Each request slot hands its records to a job function,
 * reports the outcome as a KxJobResult, and then emits the request's own finished signal, always
 * in that order. The port handle sits in an atomic member: doOpenPort replaces it, and closePort,
 * which the controller's thread may also call, takes it out and closes it. The smaller do...
 * methods forward single protocol steps (baud rate change, send, receive, packet size query) to
 * the job steps unchanged.
 */
#include "WorkObject.h"

#include "PortOpenDiagnosis.h"
#include "jobs/JobSteps.h"
#include "jobs/Jobs.h"

WorkObject::WorkObject(QObject *parent) : KxProtoWorkObject(parent) {}

// closePort can run twice (controller, then destructor): the second call finds null and does
// nothing.
WorkObject::~WorkObject() { closePort(); }

void WorkObject::closePort() {
  // The exchange takes the handle and leaves null in one step, so two callers never both close the
  // same handle.
  MV_HANDLE handle = handle_.exchange(nullptr);
  if (handle != nullptr) MV_Port_Close(handle);
}

QString WorkObject::usedTimeText(qint64 elapsedMs) {
  const qint64 seconds = elapsedMs / 1000;
  // Minutes are not capped at 59: 3725000 ms is 3725 s, shown as "Used Time 62:05".
  return QString::asprintf("Used Time %02lld:%02lld", seconds / 60, seconds % 60);
}

// Returns whether the request succeeded, so a caller can pass that on, as doReadFlash does.
bool WorkObject::reportResult(KxJob job, KxJobFailure failure) {
  emit onJobResult(KxJobResult{job, failure});
  return failure == KxJobFailure::None;
}

KxJobFailure WorkObject::writeFlashRequest(const KxIOPortConfiguration &port,
                                           const KxProtoParameters &proto,
                                           const QList<KxWriteFlashParameters> &list) {
  const KxJobFailure failure = jobs::writeFlash(*this, port, proto, list);
  // The result goes out before the finished signal, so a listener on finished already has the
  // outcome.
  reportResult(KxJob::WriteFlash, failure);
  emit onWriteFlashFinished();
  return failure;
}

// The protocol record is not used when opening.
void WorkObject::doOpenPort(KxIOPortConfiguration kxPortPara, KxProtoParameters) {
  const QString description = KxPortText(kxPortPara.portDescription);
  emit onMessage(tr("Opening Port") + QStringLiteral(" ... ") + description);

  MV_HANDLE handle = nullptr;
  // Any other port type leaves the handle null, and that null is still stored below.
  switch (kxPortPara.portType) {
    case KX_PORT_SERIAL:
      handle = MV_Proto_OpenCom(kxPortPara.comName, kxPortPara.baudrate, kxPortPara.dataBits,
                                kxPortPara.parity, kxPortPara.stopBits);
      break;
    case KX_PORT_USB: handle = MV_Proto_OpenUsb(kxPortPara.usbName); break;
    case KX_PORT_NET:
      // Uses the wildcard local address and port 0 on this side; only the device's address and
      // port come from the record.
      handle = MV_Proto_OpenUdp("0.0.0.0", 0, kxPortPara.netAddress,
                                static_cast<unsigned short>(kxPortPara.netPort));
      break;
    default: break;
  }
  // Releasing any held handle before storing the new one keeps an earlier handle from being lost
  // without a close.
  closePort();  // a request never inherits a port; there is none in practice
  handle_.store(handle);
  // A board's boot entry watches this work-enabled flag, so it is set on each newly opened handle.
  MV_Proto_SetWorkEnabled(handle, 1);
  // Over a lossy link a lost reply then costs a round trip, not a time-out.
  MV_Proto_SetRetryPolicy(handle, MV_PROTO_RETRY_SELECTIVE);

  if (jobs::portOpen(*this)) {
    emit onMessage(tr("Open Port Success") + QLatin1Char(' ') + description);
  } else {
    emit onMessage(tr("Open Port Failed") + QLatin1Char(' ') + description);
    // On a line of its own, so that the failure line stays as front ends know it.
    const QString reason = PortOpenDiagnosis::reason(kxPortPara);
    if (!reason.isEmpty()) emit onMessage(reason);
  }
}

void WorkObject::doCommunicationTest(KxIOPortConfiguration kxPortPara,
                                     KxProtoParameters kxProtoPara) {
  // Same order as every request: the result first, then the request's finished signal.
  reportResult(KxJob::CommunicationTest, jobs::communicationTest(*this, kxPortPara, kxProtoPara));
  emit onCommunicationTestFinished();
}

void WorkObject::doClearParameters(KxIOPortConfiguration kxPortPara,
                                   KxProtoParameters kxProtoPara) {
  reportResult(KxJob::ClearParameters, jobs::clearParameters(*this, kxPortPara, kxProtoPara));
  emit onClearParametersFinished();
}

void WorkObject::doStopAtBoot(KxIOPortConfiguration kxPortPara, KxProtoParameters kxProtoPara) {
  reportResult(KxJob::StopAtBoot, jobs::stopAtBoot(*this, kxPortPara, kxProtoPara));
  emit onStopAtBootFinished();
}

bool WorkObject::doChangeBaudrate(uint8_t sendhead, uint32_t sendtimeout, uint32_t recvtimeout,
                                  uint32_t baudrate) {
  return jobs::changeBaudrate(*this, sendhead, sendtimeout, recvtimeout, baudrate);
}

QByteArray WorkObject::doRecvData(uint8_t sendhead, uint16_t cmd, uint32_t para,
                                  uint32_t data_length, uint32_t pktcount, uint32_t pktsendtimeout,
                                  uint32_t pktrecvtimeout, uint32_t pktmaxretry) {
  return jobs::recvData(*this, sendhead, cmd, para, data_length, pktcount, pktsendtimeout,
                        pktrecvtimeout, pktmaxretry);
}

void WorkObject::doReadFlash(KxIOPortConfiguration kxPortPara, KxProtoParameters kxProtoPara,
                             KxReadFlashParameters kxReadPara) {
  QByteArray received;
  // result is true only for KxJobFailure::None; received stays empty unless the job fills it.
  const bool result = reportResult(
      KxJob::ReadFlash, jobs::readFlash(*this, kxPortPara, kxProtoPara, kxReadPara, &received));
  emit onReadFlashFinished(result, kxReadPara, received);
}

void WorkObject::onDownloadBootMessage(const char *message, const void *private_data) {
  // The boot-loader downloaders' progress callback: private_data is the work
  // object that runs the download.
  auto *target = static_cast<WorkObject *>(const_cast<void *>(private_data));
  // A null context or message is dropped; the text is read as UTF-8.
  if (target != nullptr && message != nullptr) emit target->onMessage(QString::fromUtf8(message));
}

void WorkObject::doDownloadBoot(KxIOPortConfiguration kxPortPara, KxProtoParameters kxProtoPara,
                                KxDownloadBootParameters kxDownloadPara) {
  reportResult(KxJob::DownloadBoot,
               jobs::downloadBoot(*this, kxPortPara, kxProtoPara, kxDownloadPara));
  emit onDownloadBootFinished();
}

bool WorkObject::doSendData(uint8_t sendhead, uint16_t cmd, uint32_t para, uint32_t data_length,
                            uint8_t *data_buffer, uint16_t pktsize, uint32_t pktcount,
                            uint32_t pktsendtimeout, uint32_t pktrecvtimeout, uint32_t pktmaxretry,
                            QString progress_hint) {
  // The buffer and all packet settings pass through unchanged.
  return jobs::sendData(*this, sendhead, cmd, para, data_length, data_buffer, pktsize, pktcount,
                        pktsendtimeout, pktrecvtimeout, pktmaxretry, progress_hint);
}

void WorkObject::doUpdateProgram(KxIOPortConfiguration kxPortPara, KxProtoParameters kxProtoPara,
                                 KxUpdateProgramParameters kxUpdatePara) {
  reportResult(KxJob::UpdateProgram,
               jobs::updateProgram(*this, kxPortPara, kxProtoPara, kxUpdatePara));
  emit onUpdateProgramFinished();
}

int WorkObject::doGetPacketSize(uint8_t sendhead, uint32_t sendtimeout, uint32_t recvtimeout) {
  return jobs::devicePacketSize(*this, sendhead, sendtimeout, recvtimeout);
}

void WorkObject::doWriteFlash(KxIOPortConfiguration kxPortPara, KxProtoParameters inProtoPara,
                              QList<KxWriteFlashParameters> kxWriteFlashParametersList) {
  // writeFlashRequest returns the failure too, but this slot has no use for it.
  writeFlashRequest(kxPortPara, inProtoPara, kxWriteFlashParametersList);
}

void WorkObject::doDownloadFonts(KxIOPortConfiguration kxPortPara, KxProtoParameters inProtoPara,
                                 QList<KxWriteFlashParameters> fontParametersList) {
  reportResult(KxJob::DownloadFonts,
               jobs::downloadFonts(*this, kxPortPara, inProtoPara, fontParametersList));
  emit onDownloadFontsFinished();
}

void WorkObject::doDownloadBurnBoardFlash(KxIOPortConfiguration kxPortPara,
                                          KxProtoParameters inProtoPara,
                                          QList<KxWriteFlashParameters> fontParametersList,
                                          size_t fontSize) {
  reportResult(KxJob::DownloadBurnBoardFlash,
               jobs::burnBoardFlash(*this, kxPortPara, inProtoPara, fontParametersList, fontSize));
  emit onDownloadBurnBoardFlashFinished();
}

void WorkObject::doDownloadConfigBoardFlash(
    KxIOPortConfiguration kxPortPara, KxProtoParameters inProtoPara, bool iniParaDownload,
    QList<KxWriteFlashParameters> iniParaList, bool programParaDownload,
    QList<KxWriteFlashParameters> programParaList, bool fontParaDownload,
    QList<KxWriteFlashParameters> fontParaList, size_t fontSize, bool iflashfontParaDownload,
    QList<KxWriteFlashParameters> iflashfontParaList) {
  // A list whose flag is off is never assigned and keeps BoardDownload's default.
  jobs::BoardDownload download;
  if (iniParaDownload) download.configuration = iniParaList;
  if (programParaDownload) download.programs = programParaList;
  // packFonts follows the flag even when it is false, and fontSize is passed whatever the flag
  // says.
  download.packFonts = fontParaDownload;
  if (fontParaDownload) download.fonts = fontParaList;
  download.fontSize = fontSize;
  if (iflashfontParaDownload) download.internalFonts = iflashfontParaList;
  reportResult(KxJob::DownloadConfigBoardFlash,
               jobs::boardFlash(*this, kxPortPara, inProtoPara, download));
  emit onDownloadConfigBoardFlashFinished();
}

void WorkObject::doDownloadConfigBoardV2Flash(
    KxIOPortConfiguration kxPortPara, KxProtoParameters inProtoPara, bool iniParaDownload,
    QList<KxWriteFlashParameters> iniParaList, bool programParaDownload,
    QList<KxWriteFlashParameters> programParaList, bool fontParaDownload,
    QList<KxWriteFlashParameters> fontParaList, bool extraDataDownload,
    QList<KxWriteFlashParameters> extraDataList) {
  // This variant sets neither packFonts, fontSize nor internalFonts, so those keep their defaults;
  // only it fills extraData.
  jobs::BoardDownload download;
  if (iniParaDownload) download.configuration = iniParaList;
  if (programParaDownload) download.programs = programParaList;
  if (fontParaDownload) download.fonts = fontParaList;
  if (extraDataDownload) download.extraData = extraDataList;
  reportResult(KxJob::DownloadConfigBoardV2Flash,
               jobs::boardFlash(*this, kxPortPara, inProtoPara, download));
  // Each board variant has its own job value and finished signal, though both run the same
  // boardFlash job.
  emit onDownloadConfigBoardV2FlashFinished();
}
