#include "LpcAnswer.h"

#include <algorithm>

namespace isp {

namespace {

// A return code: a decimal number of at most three digits.
bool isReturnCode(const std::string &line) {
  return !line.empty() && line.size() <= 3 &&
         std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Bytes a line cannot start with: control bytes and bytes beyond ASCII
// (noise on a line that was idle or just switched), and the "?" of the
// synchronisation, which some chips echo before their answer.
bool isNoise(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte >= 0x7F || c == '?';
}

constexpr char kResend[] = "RESEND";

}  // namespace

LpcAnswer::Outcome LpcAnswer::feed(uint8_t byte) {
  if (byte == '\n') return endLine();
  if (line_.size() < kMaxLine) {
    line_ += static_cast<char>(byte);
  } else {
    overlong_ = true;
  }
  return Outcome::Pending;
}

LpcAnswer::Outcome LpcAnswer::endLine() {
  std::string line;
  line.swap(line_);
  const bool overlong = overlong_;
  overlong_ = false;
  if (overlong) return Outcome::Pending;

  while (!line.empty() && line.back() == '\r') line.pop_back();
  line.erase(line.begin(), std::find_if_not(line.begin(), line.end(), isNoise));
  if (line == awaited_) return Outcome::Matched;
  if (isReturnCode(line) || line == kResend) {
    refusal_ = line;
    return Outcome::Refused;
  }
  return Outcome::Pending;
}

}  // namespace isp
