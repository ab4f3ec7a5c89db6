// Update protocol over UDP: one request per datagram, replies to the sender.
#pragma once

#include "link.h"
#include "posix_io.h"
#include "session.h"

#include <memory>

namespace mvsim {

// One socket serves every sender; each reply goes back to the address behind the peer id its
// request came with.
class UdpLink_posix : public Link, private LinkOutput {
public:
    static std::unique_ptr<UdpLink_posix> open(const SocketConfig& config, Device& device,
                                               const FaultConfig& faults, std::string* error);

    uint16_t port() const;

    void watch(std::vector<pollfd>& fds, Clock::time_point& deadline) override;
    void service(const pollfd* fds, size_t count, Clock::time_point now) override;
    std::string description() const override;

private:
    UdpLink_posix(UniqueFd fd, const sockaddr_in& bound, Device& device, const FaultConfig& faults);

    void send(const uint8_t* data, size_t size, uint64_t peer) override;
    void change_line_rate(uint32_t) override {}
    // Nothing to do on a cut: service checks the session's cut state and drops every datagram
    // after it.
    void cut_link() override {}

    UniqueFd fd_;
    sockaddr_in bound_;
    Session session_;
    // Holds one datagram at a time, sized in the constructor to kDatagramBuffer.
    Bytes buffer_;
};

}  // namespace mvsim
