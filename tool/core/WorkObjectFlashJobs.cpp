// The work object's jobs that write whole files or images into the flash.
#include "WorkObject.h"

#include "AppRelativePath.h"
#include "ToolDebug.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace {

// The device's identification text may end in "PaketSize:<n>", the packet
// size its USB side takes.
const QString kPacketSizeKey = QStringLiteral("PaketSize:");

}  // namespace

// Sends the identification query through exchange and looks for the packet-size key in the reply,
// ignoring case. It returns -1 when the exchange fails or the key is absent, and 0 when the text
// after the key is not a plain decimal number. The rest of the text after the key is trimmed and
// parsed as a whole, so "...PaketSize: 512" gives 512, but "PaketSize:512 X" gives 0.
int WorkObject::doGetPacketSize(uint8_t sendhead, uint32_t sendtimeout, uint32_t recvtimeout) {
  QByteArray reply;
  if (!exchange(sendhead, 0x0020, 0, QByteArrayLiteral("DEVICE??"), sendtimeout, recvtimeout, 1,
                &reply)) {
    return -1;
  }
  const QString text = replyText(reply);
  const int at = text.indexOf(kPacketSizeKey, 0, Qt::CaseInsensitive);
  if (at < 0) return -1;
  bool ok = false;
  const int size = text.mid(at + kPacketSizeKey.size()).trimmed().toInt(&ok, 10);
  return ok ? size : 0;
}

void WorkObject::doWriteFlash(KxIOPortConfiguration kxPortPara, KxProtoParameters inProtoPara,
                              QList<KxWriteFlashParameters> kxWriteFlashParametersList) {
  doOpenPort(kxPortPara, inProtoPara);
  if (portOpen()) {
    QElapsedTimer timer;
    timer.start();

    // The configured size is used unless the USB query below replaces it.
    uint32_t packetSize = inProtoPara.packetSize;
    if (kxPortPara.portType == KX_PORT_USB) {
      const int answer =
          doGetPacketSize(inProtoPara.head, inProtoPara.sendTimeout, inProtoPara.recvTimeout);
      // Only the default size gives way to the device's own.
      if (answer >= 1 && answer <= 65535 && inProtoPara.packetSize == 256) {
        // Only answers from 1 to 65535 are taken, because doSendData gets the size as uint16_t. A
        // failed query (-1), an unparsable one (0) or a configured size other than 256 leaves the
        // configured size in place.
        packetSize = static_cast<uint32_t>(answer);
        const QString line = QString::asprintf("Set PacketSize To %d", answer);
        toolDebugPrint(line);
        emit onMessage(line);
      }
    }

    // When the rate must be raised and raising fails, nothing is sent and no success message
    // appears. The port is still closed below.
    const bool raise = raiseApplies(kxPortPara, inProtoPara);
    if (!raise || raiseBaudrate(inProtoPara)) {
      bool allSent = true;
      // Entries are sent in list order.
      for (const KxWriteFlashParameters &entry : kxWriteFlashParametersList) {
        const QString hint =
            QFileInfo(resolveAppRelativePath(entry.file)).fileName() + QStringLiteral("...");
        // doSendData only reads the bytes; no copy of a flash-sized image.
        auto *bytes = reinterpret_cast<uint8_t *>(const_cast<char *>(entry.data.constData()));
        if (!doSendData(inProtoPara.head, static_cast<uint16_t>(entry.command), entry.parameter,
                        static_cast<uint32_t>(entry.data.size()), bytes,
                        static_cast<uint16_t>(packetSize), inProtoPara.packetsPerWindow,
                        inProtoPara.sendTimeout, inProtoPara.recvTimeout, inProtoPara.retryCount,
                        hint)) {
          allSent = false;
          // The first failing entry ends the job, and the entries after it are not sent.
          break;
        }
      }
      // The rate is put back after every attempt, including one that broke off partway.
      if (raise) restoreBaudrate(kxPortPara, inProtoPara);
      // An empty list sends nothing, and it reports no success either.
      if (allSent && !kxWriteFlashParametersList.isEmpty()) {
        emit onMessage(tr("All Download Success") + QLatin1Char(' ') +
                       usedTimeText(timer.elapsed()));
      }
    }
  }
  // The port is closed and the finish signal is emitted on every path, even when the port never
  // opened. A front end waiting for onWriteFlashFinished therefore always gets it.
  closePort();
  emit onWriteFlashFinished();
}

void WorkObject::doDownloadFonts(KxIOPortConfiguration kxPortPara, KxProtoParameters inProtoPara,
                                 QList<KxWriteFlashParameters> fontParametersList) {
  QList<KxWriteFlashParameters> loaded;
  // Each entry is copied so that its data can be filled in without changing the caller's list.
  for (KxWriteFlashParameters entry : fontParametersList) {
    const QString path = resolveAppRelativePath(entry.file);
    entry.data = readWholeFile(path);
    // An empty file is treated like an unreadable one. Either aborts the whole job before any port
    // is opened, so no font is written.
    if (entry.data.isEmpty()) {
      emit onMessage(tr("Unable Read File") + QLatin1Char(' ') + path);
      emit onDownloadFontsFinished();
      return;
    }
    loaded.append(entry);
  }
  // doWriteFlash emits onWriteFlashFinished itself, so a font job that gets this far emits both
  // finish signals, in that order.
  doWriteFlash(kxPortPara, inProtoPara, loaded);
  emit onDownloadFontsFinished();
}

// The boot-loader and board jobs arrive with the ISP downloaders and the
// flash image builder; until then a request of theirs only ends, so a front
// end never waits for it.
void WorkObject::doDownloadBoot(KxIOPortConfiguration, KxProtoParameters,
                                KxDownloadBootParameters) {
  emit onDownloadBootFinished();
}

void WorkObject::doDownloadBurnBoardFlash(KxIOPortConfiguration, KxProtoParameters,
                                          QList<KxWriteFlashParameters>, size_t) {
  emit onDownloadBurnBoardFlashFinished();
}

void WorkObject::doDownloadConfigBoardFlash(KxIOPortConfiguration, KxProtoParameters, bool,
                                            QList<KxWriteFlashParameters>, bool,
                                            QList<KxWriteFlashParameters>, bool,
                                            QList<KxWriteFlashParameters>, size_t, bool,
                                            QList<KxWriteFlashParameters>) {
  emit onDownloadConfigBoardFlashFinished();
}

void WorkObject::doDownloadConfigBoardV2Flash(KxIOPortConfiguration, KxProtoParameters, bool,
                                              QList<KxWriteFlashParameters>, bool,
                                              QList<KxWriteFlashParameters>, bool,
                                              QList<KxWriteFlashParameters>, bool,
                                              QList<KxWriteFlashParameters>) {
  emit onDownloadConfigBoardV2FlashFinished();
}
