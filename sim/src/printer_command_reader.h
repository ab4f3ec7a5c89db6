// Cuts a receipt printer's command stream into commands. It knows the
// length of the commands a host's status conversation uses and of the
// length-prefixed command families; every other byte is data for the paper
// (text, and commands the reader does not know yet). Update packets, which
// the printer's firmware answers too, start with 03 where a command may
// start and are known by their header check.
#pragma once

#include "packet.h"

namespace mvsim {

enum class CommandKind {
  kRealTimeStatus,  // 10 04 n
  kClearBuffer,     // 10 05 FF 01 02
  kClearError,      // 10 05 01 (61 zero bytes follow as data)
  kPrintResult,     // 1D 28 48 06 00 30 30 and a 32-bit process ID
  kChallenge,       // 1F 28 63 0A 00 ... (the open handshake)
  kOther,           // a command of known length with no meaning here yet
};

class CommandReader {
 public:
  class Handler {
   public:
    // A whole command, from its first byte.
    virtual void on_command(CommandKind kind, const Bytes &command) = 0;
    // A whole update packet whose header check holds.
    virtual void on_update_packet(const Bytes &packet) = 0;
    virtual void on_data(uint8_t byte) = 0;

   protected:
    ~Handler() = default;
  };

  explicit CommandReader(Handler &handler);

  void feed(const uint8_t *data, size_t size);
  // Forgets a command begun and not completed.
  void reset() { pending_.clear(); }

 private:
  void feed_byte(uint8_t byte);
  // The first byte turned out to be data; the rest is read again.
  void pending_is_data();
  void dispatch();

  Handler &handler_;
  Bytes pending_;
};

}  // namespace mvsim
