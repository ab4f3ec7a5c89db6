/*
 * Runs the download once the boot loader is listening. It queries the version, sends every
 * 128-byte piece of the page-rounded length with a 3 s time-out, then sets the download flag and
 * resets the chip. Each named step is announced through namedStep, but a refused piece returns
 * false without a message.
 */
#include "N32g020Downloader.h"

#include "N32g020Commands.h"

#include <string>

namespace isp {

namespace {

// "<name>..." before a step, "<name> pass" or "<name> fail" after it.
bool namedStep(const Messages &say, const std::string &name, bool (*step)(const IspPort &),
               const IspPort &port) {
  say(name + "...");
  const bool ok = step(port);
  say(name + (ok ? " pass" : " fail"));
  return ok;
}

bool writeDownloadFlag(const IspPort &port) {
  return n32g020::sendCommand(port, n32g020::writeDownloadFlagCommand(),
                              n32g020::kCommandTimeoutMs);
}

bool reset(const IspPort &port) {
  return n32g020::sendCommand(port, n32g020::resetCommand(), n32g020::kCommandTimeoutMs);
}

}  // namespace

bool downloadN32g020(MV_HANDLE handle, const uint8_t *image, size_t length, CancelFlag cancel,
                     MessageCallback progress, const void *context, StepCallback step) {
  const IspPort port(handle);
  const Messages say(progress, context, step);
  say("download_n32g020_isp...");
  if (!namedStep(say, "n32g020_query_boot_version", n32g020::queryBootVersion, port)) {
    return false;
  }

  say("n32g020_send_boot...");
  const size_t sent = n32g020::sentLength(length);
  // E.g. 600 bytes give 1024 sent: eight pieces, of which those at 640, 768 and 896 are all zeros.
  for (size_t offset = 0; offset < sent; offset += n32g020::kPieceBytes) {
    if (cancelled(cancel)) {
      say("canceled");
      return false;
    }
    if (!n32g020::sendCommand(port, n32g020::pieceCommand(image, length, offset),
                              n32g020::kDataTimeoutMs)) {
      return false;
    }
    // Said after each accepted piece, reaching sent at the last.
    say.progress(offset + n32g020::kPieceBytes, sent);
  }

  if (!namedStep(say, "n32g020_write_download_flag", writeDownloadFlag, port) ||
      !namedStep(say, "n32g020_reset", reset, port)) {
    return false;
  }
  say("download_n32g020_isp finished");
  return true;
}

}  // namespace isp
