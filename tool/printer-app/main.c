// morvane-printer-app: every Morvane receipt printer an IPP Everywhere
// printer, through PAPPL's main loop and the SDK.
#include <pappl/pappl.h>

#include "device.h"
#include "driver.h"

int main(int argc, char *argv[]) {
  morvaneDeviceAddSchemes();
  // PAPPL 1.3 needs a footer: its web pages crash without one.
  return papplMainloop(argc, argv, MORVANE_VERSION,
                       "Morvane receipt printers, driverless through IPP Everywhere.",
                       morvaneDriverCount, morvaneDrivers, morvaneAutoAdd, morvaneDriverCallback,
                       NULL, NULL, NULL, NULL, NULL);
}
