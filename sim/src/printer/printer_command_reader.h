// Cuts a receipt printer's command stream into commands by the command
// table; every other byte is data for the paper (text, line feeds). The
// bytes that begin a command nobody knows are dropped and named, never
// printed as text. Update packets, which the
// printer's firmware answers too, start with 03 where a command may start
// and are known by their header check.
#pragma once

#include "core/bytes.h"
#include "printer/printer_commands.h"

namespace mvsim {

class CommandReader {
 public:
  class Handler {
   public:
    // A whole command, from its first byte.
    virtual void on_command(const CommandForm &form, const Bytes &command) = 0;
    // A command longer than kMaxCommand, read past without being kept.
    virtual void on_skipped(const CommandForm &form, size_t length) = 0;
    // A whole update packet whose header check holds.
    virtual void on_update_packet(const Bytes &packet) = 0;
    virtual void on_data(uint8_t byte) = 0;
    // The first two or three bytes of a command the table does not know,
    // dropped: the bytes after them are read afresh.
    virtual void on_unknown(const Bytes &bytes) = 0;

   protected:
    ~Handler() = default;
  };

  // The largest picture a command carries: a page of the widest paper, 832
  // by 24000 dots, packed.
  static constexpr size_t kMaxCommand = size_t{104} * 24000;

  explicit CommandReader(Handler &handler);

  void feed(const uint8_t *data, size_t size);
  // Forgets a command begun and not completed.
  void reset() {
    pending_.clear();
    skip_ = 0;
    known_ = nullptr;
  }

 private:
  void feed_byte(uint8_t byte);
  // The first byte turned out to be data; the rest is read again.
  void pending_is_data();
  void dispatch(const CommandForm *form);

  Handler &handler_;
  Bytes pending_;
  size_t skip_ = 0;  // bytes of an oversized command still to come
  // The command being read, once its length is known.
  const CommandForm *known_ = nullptr;
};

}  // namespace mvsim
