// morvane-sim's network printer: it answers the configuration protocol
// (discovery, set address, set name, confirm) on UDP port 3289 and the
// firmware discovery on UDP port 22222, and listens to wireless
// provisioning on UDP port 10000, replying to each sender. It hears
// broadcasts, so it belongs inside a network namespace; tests start it on
// a thread that joined one, where its sockets then live:
//
//     mvsim::NetPrinterConfig config;
//     config.name = "Kitchen";
//     mvsim::NetPrinter printer(config);
//     std::string error;
//     namespace.Run([&] { started = printer.start(&error); });
//     ... broadcast from another namespace ...
//     printer.state().name ...
//
// Everything here may be called from any thread while the printer runs.
#pragma once

#include "morvane_sim/netprinter_config.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace mvsim {

class EventLoop;
class NetPrinterMemory;

class NetPrinter {
 public:
  explicit NetPrinter(NetPrinterConfig config);
  ~NetPrinter();
  NetPrinter(const NetPrinter &) = delete;
  NetPrinter &operator=(const NetPrinter &) = delete;

  // Opens the three sockets and starts the printer's thread. False with a
  // message when anything fails.
  bool start(std::string *error = nullptr);
  void stop();

  NetPrinterState state() const;
  // "netprinter 02-4D-56-00-00-01 udp 0.0.0.0:3289,22222,10000"
  std::string description() const;

 private:
  const NetPrinterConfig config_;
  const std::unique_ptr<NetPrinterMemory> memory_;
  std::unique_ptr<EventLoop> loop_;
};

}  // namespace mvsim
