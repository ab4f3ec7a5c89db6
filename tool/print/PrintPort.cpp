/*
 * Handles the port named on the command line: setTcp splits --tcp's HOST[:PORT], describe words
 * the port for messages, and open passes the name and settings to the SDK call for the port's
 * kind, with the time-out used only for TCP.
 */
#include "PrintPort.h"

#include "PrintValue.h"

bool PrintPort::setTcp(const std::string &text, std::string *error) {
  kind = Kind::Tcp;
  // rfind takes the last colon: 'printer:9101' gives host 'printer' and port 9101, and with no
  // colon the whole text is the host.
  const size_t colon = text.rfind(':');
  name = text.substr(0, colon);
  if (name.empty()) {
    *error = "bad value '" + text + "' for --tcp (HOST[:PORT])";
    return false;
  }
  // Set again here so that a value without a port always gets 9100.
  tcpPort = kDefaultTcpPort;
  if (colon == std::string::npos) return true;
  unsigned long long port = 0;
  if (parsePrintNumber(text.substr(colon + 1), 1, UINT16_MAX, &port) != PrintNumber::Ok) {
    *error = "bad port in '" + text + "' for --tcp (1 to 65535)";
    return false;
  }
  tcpPort = static_cast<uint16_t>(port);
  return true;
}

std::string PrintPort::describe() const {
  switch (kind) {
    case Kind::Serial: return "serial port " + name;
    case Kind::Usb: return "USB printer " + name;
    case Kind::Parallel: return "parallel port " + name;
    case Kind::Tcp: return "tcp " + name + ":" + std::to_string(tcpPort);
    case Kind::File: return "file " + name;
    case Kind::None: break;
  }
  return "no port";
}

MV_HANDLE PrintPort::open(unsigned int timeout) const {
  const char *path = name.c_str();
  switch (kind) {
    // 8 data bits, no parity, one stop bit, no flow control, no status-report mode.
    case Kind::Serial: return MV_Port_OpenCom(path, baudrate, 8, 0, 0, 0, 0);
    case Kind::Usb: return MV_Port_OpenUsb(path, 0);
    case Kind::Parallel: return MV_Port_OpenLpt(path);
    case Kind::Tcp: return MV_Port_OpenTcp(nullptr, path, tcpPort, timeout, 0);
    case Kind::File: return MV_Port_OpenFile(path);
    case Kind::None: break;
  }
  return nullptr;
}
