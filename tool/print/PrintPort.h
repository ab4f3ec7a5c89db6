// The port morvane-print writes to, as the command line names it.
#pragma once

#include <morvane.h>

#include <cstdint>
#include <string>

struct PrintPort {
  enum class Kind { None, Serial, Usb, Parallel, Tcp, File };

  // Raw printers listen there (the "JetDirect" port).
  static constexpr uint16_t kDefaultTcpPort = 9100;

  Kind kind = Kind::None;
  std::string name;  // path, USB name, host or file
  uint16_t tcpPort = kDefaultTcpPort;
  int baudrate = 9600;

  // HOST[:PORT] of --tcp; false with a message.
  bool setTcp(const std::string &text, std::string *error);

  // Parallel ports and files carry nothing back.
  bool answers() const { return kind != Kind::Parallel && kind != Kind::File; }

  // "tcp 127.0.0.1:9100", "serial port /dev/ttyUSB0", ... for messages.
  std::string describe() const;

  // Null when it does not open; a TCP connect waits at most timeout ms.
  MV_HANDLE open(unsigned int timeout) const;

  // Why open failed, in a few words ("connection refused", "unknown host",
  // "timed out", "permission denied", ...), found by trying the way there
  // again; empty when it cannot tell.
  std::string whyNotOpen(unsigned int timeout) const;
};
