// MV_UDPBroadcast_ and MV_Airkiss_: network printers found, configured and
// provisioned by broadcast; MV_Port_EnumNetPrinter, the search, is here too
// as it belongs to that subsystem. None takes a handle.
#include "api/export_frame.h"
#include "morvane.h"
#include "netsetup/KxConfigExchange.h"
#include "netsetup/KxNetDiscovery.h"
#include "netsetup/KxProvisioning.h"

using namespace morvane;

namespace {

// A configuration request made by `build`, exchanged with the printer.
template <typename Build>
int Exchange(Build build, const char *localAddress, unsigned short localPort,
             const char *remoteAddress, unsigned short remotePort, unsigned int resendInterval,
             unsigned int timeout, const char *name = __builtin_FUNCTION()) {
  // Succeeded gets the export's own name, because __builtin_FUNCTION() used as a default argument
  // is evaluated at each call site; every MV_UDPBroadcast_ export that leaves `name` out passes
  // itself.
  return Succeeded(
      [&] {
        // Each exchange starts from a new, empty request. When `build` returns false the && stops
        // there and nothing is exchanged.
        KxConfigRequest request;
        return build(&request) &&
               ExchangeConfigRequest(localAddress, localPort, remoteAddress, remotePort, request,
                                     resendInterval, timeout);
      },
      name);
}

}  // namespace

extern "C" {

MV_API int MV_Port_EnumNetPrinter(unsigned int timeout, int *cancel,
                                  MV_OnNetPrinterDiscovered callback, void *context) {
  // Always 0, as earlier callers expect; a failing search still says why.
  return Guarded(0, [&] {
    // `timeout` and `cancel` go to the search unchanged. Each printer it reports arrives through
    // the lambda, with the `local` string beside it.
    DiscoverNetPrinters(
        timeout, cancel,
        [callback, context](const std::string &local, const KxDiscoveredPrinter &p) {
          // With no callback the search still runs and the printers it finds are dropped. The
          // c_str() pointers point into strings passed by reference, so they hold only while the
          // callback runs.
          if (callback != nullptr)
            callback(local.c_str(), p.mac.c_str(), p.ip.c_str(), p.name.c_str(), context);
        });
    // Whatever the search did, this constant is the body's result.
    return 0;
  });
}

MV_API int MV_UDPBroadcast_ConfirmConfiguration(const char *localAddress, unsigned short localPort,
                                                const char *remoteAddress,
                                                unsigned short remotePort, const char *mac,
                                                unsigned int resendInterval, unsigned int timeout) {
  // Only the MAC goes into the confirmation request. The addresses, ports, resend interval and
  // timeout are used for the exchange.
  return Exchange(
      [&](KxConfigRequest *request) { return ConfirmConfigurationRequest(mac, request); },
      localAddress, localPort, remoteAddress, remotePort, resendInterval, timeout);
}

MV_API int MV_UDPBroadcast_ConfigIP(const char *localAddress, unsigned short localPort,
                                    const char *remoteAddress, unsigned short remotePort,
                                    const char *mac, int mode, const char *ip, const char *mask,
                                    const char *gateway, unsigned int resendInterval,
                                    unsigned int timeout) {
  // mode, ip, mask and gateway go to SetIPRequest as given, and any check on them is its own.
  return Exchange(
      [&](KxConfigRequest *request) { return SetIPRequest(mac, mode, ip, mask, gateway, request); },
      localAddress, localPort, remoteAddress, remotePort, resendInterval, timeout);
}

MV_API int MV_UDPBroadcast_ConfigName(const char *localAddress, unsigned short localPort,
                                      const char *remoteAddress, unsigned short remotePort,
                                      const char *mac, const char *name,
                                      unsigned int resendInterval, unsigned int timeout) {
  // Here `name` is the printer's new name, captured by the builder. Exchange's own `name`
  // parameter keeps its default, so a failure still carries this export's name.
  return Exchange([&](KxConfigRequest *request) { return SetNameRequest(mac, name, request); },
                  localAddress, localPort, remoteAddress, remotePort, resendInterval, timeout);
}

MV_API int MV_Airkiss_ConfigWireless(const char *ssid, const char *password, unsigned int timeout) {
  // ConfigWireless runs on the one KxProvisioning instance, which is the same one
  // MV_Airkiss_CancelConfig cancels.
  return Succeeded(
      [&] { return KxProvisioning::Instance().ConfigWireless(ssid, password, timeout); });
}

MV_API void MV_Airkiss_CancelConfig(void) {
  // The export returns nothing, so Guarded's result is dropped; the lambda returns 0 only to give
  // it a value.
  Guarded(0, [] {
    KxProvisioning::Instance().Cancel();
    return 0;
  });
}

}  // extern "C"
