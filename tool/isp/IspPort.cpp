/*
 * Wraps the SDK's port calls, which take int counts, so sizes above INT_MAX are refused up front
 * and act as a failed write or an empty read.
 */
#include "IspPort.h"

#include <climits>

namespace isp {

bool IspPort::write(const uint8_t *data, size_t size, uint32_t timeoutMs) const {
  if (size > INT_MAX) return false;
  const int count = static_cast<int>(size);
  // A short write is a failure: 100 of 256 bytes sent returns false.
  return MV_Port_Write(handle_, data, count, timeoutMs) == count;
}

std::vector<uint8_t> IspPort::read(size_t count, uint32_t timeoutMs) const {
  std::vector<uint8_t> bytes(count);
  const int got = count > INT_MAX
                      ? -1
                      : MV_Port_Read(handle_, bytes.data(), static_cast<int>(count), timeoutMs);
  // A negative result and zero both give an empty vector, and a partial read keeps only the bytes
  // that arrived, so callers check the size.
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

std::optional<uint8_t> IspPort::readByte(uint32_t timeoutMs) const {
  uint8_t byte = 0;
  if (MV_Port_Read(handle_, &byte, 1, timeoutMs) != 1) return std::nullopt;
  return byte;
}

std::string IspPort::readLine(size_t maxSize, uint32_t timeoutMs) const {
  std::string line(maxSize, '\0');
  const int got = maxSize > INT_MAX
                      ? -1
                      : MV_Port_ReadUntilByte(handle_, reinterpret_cast<unsigned char *>(&line[0]),
                                              static_cast<int>(maxSize), timeoutMs, '\n');
  line.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return line;
}

}  // namespace isp
