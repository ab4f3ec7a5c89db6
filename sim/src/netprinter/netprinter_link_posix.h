// The network printer on its three UDP sockets, served by the event loop:
// configuration protocol (3289), firmware discovery (22222), provisioning
// (10000). Replies go to each request's sender.
#pragma once

#include "core/link.h"
#include "netprinter/netprinter_airkiss.h"
#include "netprinter/netprinter_memory.h"
#include "netprinter/netprinter_packets.h"
#include "core/posix_io.h"

#include <array>
#include <memory>

namespace mvsim {

class NetPrinterLink_posix : public Link {
 public:
  static std::unique_ptr<NetPrinterLink_posix> open(const NetPrinterConfig &config,
                                                    NetPrinterMemory &memory, std::string *error);

  void watch(std::vector<pollfd> &fds, Clock::time_point &deadline) override;
  void service(const pollfd *fds, size_t count, Clock::time_point now) override;
  std::string description() const override;

 private:
  enum Socket { kConfig, kFirmware, kProvisioning, kSockets };
  using Hostile = std::vector<net::Bytes> (*)(const net::Bytes &good);

  NetPrinterLink_posix(const NetPrinterConfig &config, NetPrinterMemory &memory,
                       std::array<UniqueFd, kSockets> fds, bool transparent);

  void on_config(const uint8_t *bytes, size_t size, const sockaddr_in &from);
  void on_firmware(const uint8_t *bytes, size_t size, const sockaddr_in &from);
  void on_provisioning(size_t length, const sockaddr_in &from);
  // Applies a set request addressed to this printer to the state.
  static void apply(const net::ConfigRequest &request, NetPrinterState &state);
  // The good reply, or its hostile variants, 1 + flood times.
  void reply(Socket socket, const net::Bytes &good, Hostile hostile, const sockaddr_in &to);
  // From the configured address when the printer has one and may use it.
  void send(Socket socket, const net::Bytes &bytes, const sockaddr_in &to);
  net::Mac reply_mac() const;

  const NetPrinterConfig config_;
  NetPrinterMemory &memory_;
  std::array<UniqueFd, kSockets> fds_;
  const bool transparent_;
  net::AirkissDecoder decoder_;
  net::Bytes buffer_;
};

}  // namespace mvsim
