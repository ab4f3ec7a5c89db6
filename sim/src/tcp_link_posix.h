// Update protocol over TCP, one client at a time; further clients wait in
// the listen backlog.
#pragma once

#include "link.h"
#include "posix_io.h"
#include "session.h"

#include <memory>

namespace mvsim {

// Privately a LinkOutput, so outside code cannot call send, change_line_rate or cut_link on it;
// only the link and whatever it hands itself to can.
class TcpLink_posix : public Link, private LinkOutput {
public:
    static std::unique_ptr<TcpLink_posix> open(const SocketConfig& config, Device& device,
                                               const FaultConfig& faults, std::string* error);

    uint16_t port() const;

    void watch(std::vector<pollfd>& fds, Clock::time_point& deadline) override;
    void service(const pollfd* fds, size_t count, Clock::time_point now) override;
    std::string description() const override;

private:
    // Private, so links are made only through open.
    TcpLink_posix(UniqueFd listener, const sockaddr_in& bound, Device& device, const FaultConfig& faults);

    void send(const uint8_t* data, size_t size, uint64_t peer) override;
    // A socket has no line rate, so rate changes are ignored.
    void change_line_rate(uint32_t) override {}
    void cut_link() override;

    void accept_client();
    void read_client(Clock::time_point now);
    void flush();
    void drop_client();

    UniqueFd listener_;
    sockaddr_in bound_;
    UniqueFd client_;
    Session session_;
    Bytes in_;
    Bytes out_;
    bool cut_ = false;
};

}  // namespace mvsim
