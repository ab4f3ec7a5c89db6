// The serial port of a download, through the SDK's exported port functions
// only: whole writes, waits for single bytes, lines and fixed counts.
#pragma once

#include <morvane.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace isp {

class IspPort {
 public:
  explicit IspPort(MV_HANDLE handle) : handle_(handle) {}

  // True when every byte went out within timeoutMs.
  bool write(const uint8_t *data, size_t size, uint32_t timeoutMs) const;
  bool write(const std::vector<uint8_t> &bytes, uint32_t timeoutMs) const {
    return write(bytes.data(), bytes.size(), timeoutMs);
  }
  bool write(const std::string &text, uint32_t timeoutMs) const {
    return write(reinterpret_cast<const uint8_t *>(text.data()), text.size(), timeoutMs);
  }

  // Up to count bytes, waiting at most timeoutMs for all of them.
  std::vector<uint8_t> read(size_t count, uint32_t timeoutMs) const;
  std::optional<uint8_t> readByte(uint32_t timeoutMs) const;
  // Up to maxSize bytes, ending early after a '\n'.
  std::string readLine(size_t maxSize, uint32_t timeoutMs) const;

  bool byteWaiting() const { return MV_Port_Available(handle_) > 0; }
  void discardInput() const { MV_Port_SkipAvailable(handle_); }
  bool setBaudrate(int baudrate) const { return MV_Port_SetComBaudrate(handle_, baudrate) == 1; }
  // A port that closed (unplugged, hung up) answers every read at once with
  // nothing: the loops that wait for a chip stop on this.
  bool isOpen() const { return MV_Port_IsOpened(handle_) == 1; }
  bool workEnabled() const { return MV_Proto_IsWorkEnabled(handle_) == 1; }

 private:
  MV_HANDLE handle_;
};

}  // namespace isp
