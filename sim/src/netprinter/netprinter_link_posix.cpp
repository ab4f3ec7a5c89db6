/*
 * Serves the network printer's three UDP sockets from the event loop. service drains each readable
 * socket in bursts and routes every datagram by socket to the configuration, firmware or
 * provisioning handler. Each handler first records counters and state changes in the shared memory
 * under its lock, then builds replies unless the printer is silent. reply expands a reply into its
 * hostile variants and flood rounds. send takes the source address from the current state when
 * transparent sockets were granted.
 */
#include "netprinter/netprinter_link_posix.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace mvsim {

namespace {

// Room for any datagram, so that an oversized one shows as truncated.
constexpr size_t kDatagramBuffer = 65536;
// Datagrams taken per wake-up and socket.
constexpr int kBurst = 64;
// The random byte goes back in datagrams of this many copies (the last one
// shorter), each followed by one byte that is not it.
constexpr size_t kCopiesPerAnswer = 4;

const uint16_t kPorts[] = {net::kConfigPort, net::kFirmwarePort, net::kProvisioningPort};

}  // namespace

// Returns null at the first socket that fails to bind, with the error from bind_ipv4. Otherwise
// returns a link owning all three sockets.
std::unique_ptr<NetPrinterLink_posix> NetPrinterLink_posix::open(const NetPrinterConfig &config,
                                                                 NetPrinterMemory &memory,
                                                                 std::string *error) {
  std::array<UniqueFd, kSockets> fds;
  bool transparent = true;
  for (size_t i = 0; i < kSockets; ++i) {
    sockaddr_in bound{};
    // transparent stays true only if every one of the three sockets accepted IP_TRANSPARENT.
    fds[i] = bind_ipv4(SOCK_DGRAM, config.address, kPorts[i], bound, error, [&](int fd) {
      const int one = 1;
      // Several printers may share a namespace: each hears the broadcasts.
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      // Lets replies leave from a configured address the namespace does not
      // have; refused without CAP_NET_ADMIN.
      transparent = setsockopt(fd, SOL_IP, IP_TRANSPARENT, &one, sizeof one) == 0 && transparent;
    });
    if (!fds[i].valid()) return nullptr;
  }
  // Stores the outcome so that readers of the state can tell whether replies will come from the
  // configured address.
  memory.update([&](NetPrinterState &s) { s.follows_address = transparent; });
  return std::unique_ptr<NetPrinterLink_posix>(
      new NetPrinterLink_posix(config, memory, std::move(fds), transparent));
}

NetPrinterLink_posix::NetPrinterLink_posix(const NetPrinterConfig &config, NetPrinterMemory &memory,
                                           std::array<UniqueFd, kSockets> fds, bool transparent)
    : config_(config),
      memory_(memory),
      fds_(std::move(fds)),
      transparent_(transparent),
      buffer_(kDatagramBuffer) {}

std::string NetPrinterLink_posix::description() const { return net::description(config_); }

// The deadline is left alone because this link has no timers.
void NetPrinterLink_posix::watch(std::vector<pollfd> &fds, Clock::time_point &) {
  for (const UniqueFd &fd : fds_) fds.push_back(pollfd{fd.get(), POLLIN, 0});
}

void NetPrinterLink_posix::service(const pollfd *fds, size_t count, Clock::time_point) {
  // Index s serves as both the pollfd entry and the socket number, following the order in which
  // watch pushed the entries.
  for (size_t s = 0; s < count && s < kSockets; ++s) {
    if (!(fds[s].revents & POLLIN)) continue;
    for (int i = 0; i < kBurst; ++i) {
      sockaddr_in from{};
      socklen_t from_len = sizeof from;
      // With MSG_TRUNC, n is the datagram's real length even when the datagram is longer than the
      // buffer.
      const ssize_t n = recvfrom(fds_[s].get(), buffer_.data(), buffer_.size(), MSG_TRUNC,
                                 reinterpret_cast<sockaddr *>(&from), &from_len);
      if (n < 0) break;
      // Content handlers see at most the buffer's bytes.
      const size_t size = std::min(static_cast<size_t>(n), buffer_.size());
      if (s == kConfig) on_config(buffer_.data(), size, from);
      if (s == kFirmware) on_firmware(buffer_.data(), size, from);
      // The provisioning handler gets the unclamped length, because the decoder hears only lengths
      // and never reads the bytes.
      if (s == kProvisioning) on_provisioning(static_cast<size_t>(n), from);
    }
  }
}

// wrong_mac flips every bit of the last byte. For example, 0x12 becomes 0xED.
net::Mac NetPrinterLink_posix::reply_mac() const {
  net::Mac mac = config_.mac;
  if (config_.wrong_mac) mac[5] ^= 0xFF;
  return mac;
}

void NetPrinterLink_posix::apply(const net::ConfigRequest &request, NetPrinterState &state) {
  const std::vector<uint8_t> &d = request.data;
  if (request.kind == net::RequestKind::kSetAddress) {
    // 01, MAC, mode code, address, mask, gateway.
    state.automatic = d[7] == 0x80 && d[8] == 0x08;
    if (state.automatic) return;  // no server here: the address stays
    std::string *texts[] = {&state.ip, &state.mask, &state.gateway};
    for (size_t i = 0; i < 3; ++i) {
      char text[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, d.data() + 9 + 4 * i, text, sizeof text);
      *texts[i] = text;
    }
  }
  if (request.kind == net::RequestKind::kSetName) {
    const char *field = reinterpret_cast<const char *>(d.data() + 6);
    // The name starts at data offset 6 of a 134-byte request. At most 127 bytes are read, stopping
    // at the first zero.
    state.name.assign(field, strnlen(field, 127));
  }
}

void NetPrinterLink_posix::on_config(const uint8_t *bytes, size_t size, const sockaddr_in &from) {
  const net::ConfigRequest request = net::parse_config_request(bytes, size);
  // Discovery carries no MAC, so it is never foreign. Any other request whose MAC differs from the
  // configured one is counted but not applied or answered.
  const bool foreign = request.kind != net::RequestKind::kNone &&
                       request.kind != net::RequestKind::kDiscovery && request.mac != config_.mac;
  // update returns the copy of the changed state made under the lock, so the reply below reflects
  // this request.
  const NetPrinterState state = memory_.update([&](NetPrinterState &s) {
    switch (request.kind) {
      case net::RequestKind::kNone: ++s.bad; break;
      case net::RequestKind::kDiscovery: ++s.discovery_queries; break;
      case net::RequestKind::kConfirm: ++(foreign ? s.foreign : s.confirms); break;
      case net::RequestKind::kSetAddress: ++(foreign ? s.foreign : s.set_address); break;
      case net::RequestKind::kSetName: ++(foreign ? s.foreign : s.set_name); break;
    }
    // A wrong_mac printer still counts requests but never changes its state.
    if (!foreign && !config_.wrong_mac) apply(request, s);
    return s;
  });
  // Unparsed and foreign requests are never answered.
  if (request.kind == net::RequestKind::kNone || foreign || config_.silent) return;
  if (request.kind == net::RequestKind::kDiscovery)
    reply(kConfig, net::discovery_reply(request.id, reply_mac(), state),
          net::hostile_discovery_replies, from);
  else
    reply(kConfig, net::set_reply(request, reply_mac(), state), net::hostile_set_replies, from);
}

void NetPrinterLink_posix::on_firmware(const uint8_t *bytes, size_t size, const sockaddr_in &from) {
  const bool query = net::is_firmware_query(bytes, size);
  memory_.update([&](NetPrinterState &s) { ++(query ? s.firmware_queries : s.bad); });
  if (query && !config_.silent)
    reply(kFirmware, net::firmware_reply(reply_mac()), net::hostile_firmware_replies, from);
}

void NetPrinterLink_posix::on_provisioning(size_t length, const sockaddr_in &from) {
  // decoder_ is touched only here, on the loop's thread, so it needs no lock.
  const auto message = decoder_.feed(length);
  memory_.update([&](NetPrinterState &s) {
    ++s.provisioning_datagrams;
    if (!message) return;
    ++s.provisioned;
    s.ssid = message->ssid;
    s.password = message->password;
    s.random_byte = message->random_byte;
  });
  if (!message || config_.silent) return;
  // Joined the network: announce to the host on the provisioning port.
  sockaddr_in to = from;
  to.sin_port = htons(net::kProvisioningPort);
  // For example, an airkiss_answer of 10 sends datagrams of 4, 4 and 2 copies, each with the
  // complement byte added: 5, 5 and 3 bytes. An answer of 0 sends nothing.
  for (size_t sent = 0; sent < config_.airkiss_answer; sent += kCopiesPerAnswer) {
    net::Bytes answer(std::min<size_t>(kCopiesPerAnswer, config_.airkiss_answer - sent),
                      message->random_byte);
    answer.push_back(static_cast<uint8_t>(message->random_byte ^ 0xFF));
    send(kProvisioning, answer, to);
  }
}

// With flood 0 the replies go out once; with flood 2 every reply goes out three times, round by
// round.
void NetPrinterLink_posix::reply(Socket socket, const net::Bytes &good, Hostile hostile,
                                 const sockaddr_in &to) {
  const std::vector<net::Bytes> replies =
      config_.malformed ? hostile(good) : std::vector<net::Bytes>{good};
  for (uint32_t round = 0; round <= config_.flood; ++round)
    for (const net::Bytes &r : replies) send(socket, r, to);
}

void NetPrinterLink_posix::send(Socket socket, const net::Bytes &bytes, const sockaddr_in &to) {
  // The address is read on every send, so an applied set-address request changes the source of the
  // replies that follow it.
  const std::string ip = memory_.snapshot().ip;
  iovec data{const_cast<uint8_t *>(bytes.data()), bytes.size()};
  msghdr message{};
  message.msg_name = const_cast<sockaddr_in *>(&to);
  message.msg_namelen = sizeof to;
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  // alignas is needed because CMSG_FIRSTHDR and CMSG_DATA treat this buffer as a cmsghdr.
  alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  in_pktinfo source{};
  // Without transparency, or without an address that parses, no control message is attached and
  // the kernel picks the source. With one, ipi_spec_dst in IP_PKTINFO sets the source address.
  if (transparent_ && !ip.empty() && inet_pton(AF_INET, ip.c_str(), &source.ipi_spec_dst) == 1) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof source);
    std::memcpy(CMSG_DATA(header), &source, sizeof source);
  }
  // A full socket buffer loses the datagram, as a network would.
  sendmsg(fds_[socket].get(), &message, MSG_DONTWAIT);
}

}  // namespace mvsim
