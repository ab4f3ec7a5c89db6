// morvane-sim's bare chips: the serial boot loaders of the LPC, YC3121 and
// N32G020 microcontrollers on a pseudo-terminal, for the boot-loader
// downloaders and for outside tools that program such chips. Tests run one
// in-process:
//
//     mvsim::ChipConfig config;
//     config.kind = mvsim::ChipKind::Lpc;
//     mvsim::ChipSimulator chip(config);
//     std::string error;
//     if (!chip.start(&error)) ...
//     ... open chip.pty_path() as a serial port and program it ...
//     chip.state().flash ...
//
// Everything here may be called from any thread while the chip runs. A
// chip's code shares nothing with the downloaders: it is written from the
// chips' wire protocols alone.
#pragma once

#include "morvane_sim/chip_config.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mvsim {

class IspChip;
class EventLoop;

class ChipSimulator {
 public:
  explicit ChipSimulator(ChipConfig config);
  ~ChipSimulator();
  ChipSimulator(const ChipSimulator &) = delete;
  ChipSimulator &operator=(const ChipSimulator &) = delete;

  // Loads the flash file, creates the pseudo-terminal and starts the event
  // thread. False with a message when anything fails.
  bool start(std::string *error = nullptr);
  // The chip's state stays readable. Does not save the flash.
  void stop();

  std::string pty_path() const;
  // "morvane-sim: listening pty /dev/pts/7 (lpc chip)"
  std::string listening_line() const;

  ChipState state() const;
  // Writes the flash to path, or to the configured flash file.
  bool save_flash(const std::string &path = std::string(), std::string *error = nullptr) const;

 private:
  const ChipConfig config_;
  const std::unique_ptr<IspChip> chip_;
  mutable std::mutex mutex_;  // guards what start() and stop() change
  std::unique_ptr<EventLoop> loop_;
  std::string pty_path_;
};

// "lpc", "yc3121", "n32g020"; None for any other text.
ChipKind chip_kind(const std::string &name);
std::string chip_name(ChipKind kind);

}  // namespace mvsim
