#include "udp_link_posix.h"

#include <sys/socket.h>

namespace mvsim {

namespace {

// Room for the largest packet (12 + 65535) and a little more, so that an
// oversized datagram shows up as truncated rather than as a valid one.
constexpr size_t kDatagramBuffer = 65536 + 64;
// Datagrams taken per wake-up before other links get their turn.
constexpr int kBurst = 64;
// Windows of large packets arrive back to back.
constexpr int kReceiveBuffer = 4 << 20;

}  // namespace

std::unique_ptr<UdpLink_posix> UdpLink_posix::open(const SocketConfig& config, Device& device,
                                                   const FaultConfig& faults, std::string* error)
{
    sockaddr_in bound{};
    UniqueFd fd = bind_ipv4(SOCK_DGRAM, config.address, config.port, bound, error);
    if (!fd.valid())
        return nullptr;
    setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
    return std::unique_ptr<UdpLink_posix>(new UdpLink_posix(std::move(fd), bound, device, faults));
}

UdpLink_posix::UdpLink_posix(UniqueFd fd, const sockaddr_in& bound, Device& device, const FaultConfig& faults)
    : fd_(std::move(fd)), bound_(bound), session_(device, faults, *this), buffer_(kDatagramBuffer)
{
}

uint16_t UdpLink_posix::port() const
{
    return ntohs(bound_.sin_port);
}

std::string UdpLink_posix::description() const
{
    return "udp " + address_text(bound_);
}

void UdpLink_posix::watch(std::vector<pollfd>& fds, Clock::time_point& deadline)
{
    fds.push_back(pollfd{fd_.get(), POLLIN, 0});
    lower_deadline(deadline, session_.next_timer());
}

void UdpLink_posix::service(const pollfd* fds, size_t count, Clock::time_point now)
{
    session_.run_timers(now);
    if (count == 0 || !(fds[0].revents & POLLIN))
        return;
    for (int i = 0; i < kBurst; ++i) {
        sockaddr_in from{};
        socklen_t from_len = sizeof from;
        const ssize_t n = recvfrom(fd_.get(), buffer_.data(), buffer_.size(), MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&from), &from_len);
        if (n < 0)
            return;
        // A cut link stays silent: the device is gone.
        if (session_.cut())
            continue;
        session_.restart_stream();
        session_.receive(buffer_.data(), std::min(static_cast<size_t>(n), buffer_.size()), peer_id(from), now);
    }
}

void UdpLink_posix::send(const uint8_t* data, size_t size, uint64_t peer)
{
    const sockaddr_in to = peer_address(peer);
    // A full socket buffer loses the datagram, as a network would.
    sendto(fd_.get(), data, size, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

}  // namespace mvsim
