// What a request of the worker came to, as data beside its message lines:
// front ends decide success from it, never from the texts.
#pragma once

#include <QMetaType>

// The worker's requests, one for each ...Finished signal.
enum class KxJob : int {
  CommunicationTest,
  ClearParameters,
  StopAtBoot,
  ReadFlash,
  DownloadBoot,
  UpdateProgram,
  WriteFlash,
  DownloadFonts,
  DownloadBurnBoardFlash,
  DownloadConfigBoardFlash,
  DownloadConfigBoardV2Flash,
};

enum class KxJobFailure : int {
  None,  // the request succeeded
  PortNotOpened,
  FileUnreadable,      // a file to send is missing, unreadable or empty
  NoAnswer,            // an exchange or the boot loader got no answer (or Cancel)
  BaudrateChange,      // the device or the port did not switch to the transfer rate
  TransferStopped,     // a transfer ended early: time-outs after retries, or Cancel
  NothingToWrite,      // an empty write list
  VerifyFailed,        // the flash read back still differed after the retries
  UnknownCpuType,      // a boot download for a chip no downloader knows
  BootDownloadFailed,  // a boot loader download stopped; its lines say where
  ImageUnbuilt,        // a flash image could not be built from its file list
};

struct KxJobResult {
  KxJob job;
  KxJobFailure failure;

  bool succeeded() const { return failure == KxJobFailure::None; }
};

Q_DECLARE_METATYPE(KxJobResult)
