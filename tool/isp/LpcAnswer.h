// Reads an LPC boot loader's answer to one command, a line at a time. The
// awaited line succeeds; a return code other than the awaited one, or a
// request to send the data again, refuses the command; anything else (the
// echo of a command, a line of noise) is passed over. Whole lines matter:
// the error return "10" must not pass for a "0" that ends it.
#pragma once

#include <cstdint>
#include <string>

namespace isp {

class LpcAnswer {
 public:
  enum class Outcome { Pending, Matched, Refused };

  // The awaited line without its line end, e.g. "0", "OK", "Synchronized".
  explicit LpcAnswer(std::string awaited) : awaited_(std::move(awaited)) {}

  // Takes the next received byte; once Matched or Refused, the answer is
  // complete.
  Outcome feed(uint8_t byte);

  // The line that refused the command.
  const std::string &refusal() const { return refusal_; }

 private:
  Outcome endLine();

  // No answer line is longer; a longer one is noise, kept no further.
  static constexpr size_t kMaxLine = 64;

  const std::string awaited_;
  std::string line_;
  bool overlong_ = false;
  std::string refusal_;
};

}  // namespace isp
