/*
 * Maps each CPU type name the window lists to the serial settings its port is opened with and the
 * routine that downloads the boot image. Lookups and the name list both walk one fixed table in
 * its written order.
 */
#include "BootCpuTypes.h"

#include "LpcDownloader.h"
#include "N32g020BootEntry.h"
#include "N32g020Downloader.h"
#include "Yc3121Downloader.h"

namespace {

// The port record's stop-bit counting: 0 stands for one stop bit and 2 for two, so these constants
// are not bit counts.
constexpr int kOneStopBit = 0;
constexpr int kTwoStopBits = 2;

// A board whose application firmware must first jump into the boot loader.
bool n32g020WithBoot(MV_HANDLE handle, const uint8_t *image, size_t length, isp::CancelFlag cancel,
                     isp::MessageCallback progress, const void *context, isp::StepCallback step) {
  // The download runs only after the boot entry succeeded; a failed entry returns false without
  // touching the image.
  return isp::enterN32g020Boot(handle, progress, context) &&
         isp::downloadN32g020(handle, image, length, cancel, progress, context, step);
}

// The row order is the order bootCpuTypeNames returns, so a new chip appears in the window
// wherever it is placed here.
const BootCpuType kTypes[] = {
    {"LPC", 57600, kOneStopBit, isp::downloadLpc},
    {"YC3121", 921600, kTwoStopBits, isp::downloadYc3121},
    {"N32G020", 115200, kOneStopBit, isp::downloadN32g020},
    {"N32G020_WITHBOOT", 115200, kOneStopBit, n32g020WithBoot},
};

}  // namespace

const BootCpuType *findBootCpuType(const QString &name) {
  for (const BootCpuType &type : kTypes) {
    // Exact, case-sensitive match; the returned pointer is into this static table and stays valid
    // for the program's life.
    if (name == QLatin1String(type.name)) return &type;
  }
  return nullptr;
}

QStringList bootCpuTypeNames() {
  QStringList names;
  for (const BootCpuType &type : kTypes) names << QLatin1String(type.name);
  return names;
}
