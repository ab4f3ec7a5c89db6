// The network printer's configuration and state: plain records that the
// facade (netprinter.h) and the parts below it share.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace mvsim {

struct NetPrinterConfig {
  bool enabled = false;  // for the command line
  // Where the three sockets listen; broadcasts reach only a socket on
  // 0.0.0.0 (or on a broadcast address).
  std::string address = "0.0.0.0";
  std::array<uint8_t, 6> mac = {0x02, 0x4D, 0x56, 0x00, 0x00, 0x01};
  // At most 127 bytes are kept, as a set-name request carries.
  std::string name = "MVSIM-NET";
  // Faults. Replies carry another MAC (the last byte inverted), as if a
  // different printer answered; changes are not applied.
  bool wrong_mac = false;
  // Hostile replies in place of the good ones: wrong sizes, types,
  // identifiers and lengths, oversized datagrams, names with no zero.
  bool malformed = false;
  // Each reply is sent this many times more.
  uint32_t flood = 0;
  // Everything is heard and counted, nothing answered.
  bool silent = false;
  // Copies of the random byte sent back once provisioning is decoded.
  uint32_t airkiss_answer = 20;
};

struct NetPrinterState {
  std::array<uint8_t, 6> mac{};
  std::string name;
  // Empty until a set-address request; replies then leave from ip when
  // follows_address (the sockets may send from any address: root).
  std::string ip, mask, gateway;
  bool automatic = false;  // mode code 80 08; 00 0C is these addresses
  bool follows_address = false;
  uint64_t discovery_queries = 0;  // configuration protocol
  uint64_t firmware_queries = 0;
  uint64_t set_address = 0, set_name = 0, confirms = 0;
  uint64_t foreign = 0;  // well-formed requests for another MAC
  uint64_t bad = 0;      // datagrams that are no request
  uint64_t provisioning_datagrams = 0;
  // The last provisioning decoded: network name, password, random byte.
  uint64_t provisioned = 0;
  std::string ssid, password;
  uint8_t random_byte = 0;
};

}  // namespace mvsim
