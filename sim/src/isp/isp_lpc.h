// An LPC boot loader as the chips' public ISP documentation describes it:
// "?" and "Synchronized" to start, the crystal-frequency line, then command
// lines with return codes, uuencoded data lines with a sum every 20 lines,
// prepared sectors, the unlock code, echo on or off.
#pragma once

#include "isp/isp_chip.h"

#include <string>
#include <vector>

namespace mvsim {

class LpcChip : public IspChip {
 public:
  explicit LpcChip(const ChipConfig &config);

 private:
  enum class Phase { Autobaud, SyncWord, Crystal, Command, DataIn, DataOut };

  // A part's memory: flash from address 0 in sectors, RAM at ram_start.
  struct Memory {
    uint32_t flash_size;
    uint32_t ram_start;
    uint32_t ram_size;
    std::vector<uint32_t> sector_starts;  // ascending, from 0
  };

  using Arguments = std::vector<std::string>;
  // Runs a command; returns its return code, with lines to follow in more.
  using Handler = int (LpcChip::*)(const Arguments &args, std::string &more);
  struct CommandRow {
    char name;
    size_t arguments;
    bool locked;  // refused until "U" with the right code
    Handler run;
  };

  static Memory memory_of(uint32_t part_id);
  static const std::vector<CommandRow> &commands();

  void on_bytes(const uint8_t *data, size_t size, Clock::time_point now) override;
  void on_line(const std::string &raw);
  void synchronise();
  void command(const std::string &text);
  void data_line(const std::string &text);
  void sum_line(const std::string &text);
  void read_reply(const std::string &text);
  void send_read_block();
  void echo(const std::string &raw);
  void reply(const std::string &text);

  int unlock(const Arguments &args, std::string &more);
  int echo_switch(const Arguments &args, std::string &more);
  int part_id(const Arguments &args, std::string &more);
  int boot_version(const Arguments &args, std::string &more);
  int prepare(const Arguments &args, std::string &more);
  int erase(const Arguments &args, std::string &more);
  int write_ram(const Arguments &args, std::string &more);
  int copy(const Arguments &args, std::string &more);
  int compare(const Arguments &args, std::string &more);
  int read_memory(const Arguments &args, std::string &more);
  int go(const Arguments &args, std::string &more);

  // The address and count of "W" and "R": whole words, mapped, from lowest
  // on; a return code.
  int memory_range(const Arguments &args, uint32_t lowest, uint32_t &address, uint32_t &count);
  // Data lines from now on, in (a write) or out (a read); none for count 0.
  void start_data(Phase phase, uint32_t address, uint32_t count);
  // The bytes at address, count of them, in flash or RAM; null when not
  // all of them are mapped.
  uint8_t *map(uint32_t address, uint32_t count);
  // The sectors first to last; false when they are not all valid.
  bool valid_sectors(const Arguments &args, uint32_t &first, uint32_t &last) const;
  uint32_t sector_of(uint32_t address) const;

  const Memory memory_;
  const bool arm7_;
  Bytes ram_;
  std::vector<bool> prepared_;
  Phase phase_ = Phase::Autobaud;
  bool echo_ = true;
  bool unlocked_ = false;
  std::string line_;
  // A RAM write ("W") or read ("R") in progress: where the next bytes go
  // or come from, how many remain, the bytes since the last sum.
  uint32_t data_address_ = 0;
  uint32_t data_left_ = 0;
  Bytes block_;
  size_t block_lines_ = 0;
  bool block_bad_ = false;
  bool sum_due_ = false;
};

}  // namespace mvsim
