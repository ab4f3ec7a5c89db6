// The port enumerations: names in exactly the forms the opens accept.
#include <string>
#include <vector>

#include "io/KxNameList.h"
#include "io/KxUsbPrinters.h"
#include "io/KxUsbVidPidEnumerator.h"
#include "morvane.h"
#include "platform/device_list.h"

using namespace morvane;

namespace {

int ListNames(const std::vector<std::string> &names, char *buffer, int bufferSize,
              int *requiredLength) {
  KxNameList list(buffer, bufferSize);
  for (const std::string &name : names) list.Add(name);
  return list.Finish(requiredLength);
}

}  // namespace

extern "C" {

MV_API int MV_Port_EnumCom(char *buffer, int bufferSize, int *requiredLength) {
  return ListNames(SerialDevicePaths(), buffer, bufferSize, requiredLength);
}

MV_API int MV_Port_EnumLpt(char *buffer, int bufferSize, int *requiredLength) {
  return ListNames(ParallelDevicePaths(), buffer, bufferSize, requiredLength);
}

MV_API int MV_Port_EnumUsb(char *buffer, int bufferSize, int *requiredLength) {
  KxNameList list(buffer, bufferSize);
  // The vendor/product names first, then the device paths in the room left.
  const std::vector<UsbPrinterInterface> interfaces = UsbPrinterClassInterfaces();
  KxUsbVidPidEnumerator().Collect(list, interfaces);
  for (const UsbPrinterInterface &p : interfaces) list.Add(p.devicePath);
  return list.Finish(requiredLength);
}

}  // extern "C"
