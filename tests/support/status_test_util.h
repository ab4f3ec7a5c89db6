// The status tests' printer: the simulator playing a receipt printer on
// TCP and a pseudo-terminal, which a serial open and a USB open (through a
// fake device tree whose usblp node leads to that pseudo-terminal) reach
// too.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>

#include "handle/KxPortOpen.h"
#include "handle/KxTransportOpeners.h"
#include "morvane.h"
#include "morvane_sim/simulator.h"
#include "support/sim_host.h"
#include "support/fake_devices.h"

namespace status_test {

enum class Transport { kTcp, kSerial, kUsb };

inline std::ostream &operator<<(std::ostream &out, Transport t) {
  return out << (t == Transport::kTcp ? "tcp" : t == Transport::kSerial ? "serial" : "usb");
}

inline std::string Name(const ::testing::TestParamInfo<Transport> &info) {
  std::ostringstream name;
  name << info.param;
  return name.str();
}

constexpr char kUsbName[] = "VID:0x0483,PID:0x5720";

class SimPrinter {
 public:
  explicit SimPrinter(const mvsim::PrinterBehaviour &behaviour = {},
                      const mvsim::FaultConfig &faults = {})
      : sim_(Config(behaviour, faults)) {
    EXPECT_TRUE(sim_.Started()) << sim_.Error();
  }

  mvsim::Simulator &sim() { return sim_.sim(); }
  mvsim::Simulator *operator->() { return &sim_.sim(); }

  // Changes the printer's behaviour while it runs.
  template <typename F>
  void Change(F change) {
    mvsim::PrinterBehaviour b = sim_->printer_behaviour();
    change(b);
    sim_->set_printer_behaviour(b);
  }

  // Through the exports, as a caller opens.
  MV_HANDLE Open(Transport t, int statusReport) {
    switch (t) {
      case Transport::kTcp:
        return MV_Port_OpenTcp(nullptr, "127.0.0.1", sim_->tcp_port(), 3000, statusReport);
      case Transport::kSerial:
        return MV_Port_OpenCom(sim_->pty_path().c_str(), 115200, 8, 0, 0, 0, statusReport);
      case Transport::kUsb: UsbTree(); return MV_Port_OpenUsb(kUsbName, statusReport);
    }
    return nullptr;
  }

  // Through the open sequence of the exports, in status-report mode with
  // other numbers, so that a refusal costs less than six seconds.
  MV_HANDLE OpenReporting(Transport t, const morvane::KxStatusReportSettings &settings) {
    using namespace morvane;
    if (t == Transport::kUsb) UsbTree();
    const std::string path = sim_->pty_path();
    const uint16_t port = sim_->tcp_port();
    const int32_t kind = t == Transport::kTcp      ? kPortTcp
                         : t == Transport::kSerial ? kPortCom
                                                   : kPortUsb;
    return OpenHandleWithEvents("sim", kind, 1, [&](KxSdkHandle &h) -> std::unique_ptr<KxIO> {
      h.statusReportSettings = settings;
      switch (t) {
        case Transport::kTcp: return OpenTcpPort(h, nullptr, "127.0.0.1", port, 3000);
        case Transport::kSerial: return OpenSerialPort(h, path.c_str(), 115200, 8, 0, 0, 0);
        case Transport::kUsb: return OpenUsbPort(h, kUsbName);
      }
      return nullptr;
    });
  }

 private:
  void UsbTree() {
    if (tree_) return;
    tree_ = std::make_unique<FakeDeviceTree>();
    tree_->AddUsbPrinter(FakeDeviceTree::UsbPrinter());
    tree_->LinkNode("usb/lp0", sim_->pty_path());
  }

  static mvsim::SimConfig Config(const mvsim::PrinterBehaviour &behaviour,
                                 const mvsim::FaultConfig &faults) {
    mvsim::SimConfig config = morvane::testing_support::SimHost::PrinterConfig(behaviour);
    config.faults = faults;
    return config;
  }

  morvane::testing_support::SimHost sim_;
  std::unique_ptr<FakeDeviceTree> tree_;
};

// A test run on each port kind; the handle it opens is closed at its end.
class OnEachPort : public ::testing::TestWithParam<Transport> {
 protected:
  void TearDown() override {
    if (h != nullptr) MV_Port_Close(h);
  }

  MV_HANDLE h = nullptr;
};

inline auto EveryPort() {
  return ::testing::Values(Transport::kTcp, Transport::kSerial, Transport::kUsb);
}

// Counts each handle's OnPrinterStatus events, from before its open.
class StatusEventCount {
 public:
  StatusEventCount() { MV_Printer_AddOnPrinterStatusEvent(&Count, this); }
  ~StatusEventCount() { MV_Printer_RemoveOnPrinterStatusEvent(&Count); }
  uint64_t Of(MV_HANDLE h) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = counts_.find(h);
    return it == counts_.end() ? 0 : it->second;
  }

 private:
  static void Count(MV_HANDLE h, uint64_t, uint64_t, void *self) {
    auto *me = static_cast<StatusEventCount *>(self);
    std::lock_guard<std::mutex> lock(me->mutex_);
    ++me->counts_[h];
  }
  mutable std::mutex mutex_;
  std::map<MV_HANDLE, uint64_t> counts_;
};

}  // namespace status_test
