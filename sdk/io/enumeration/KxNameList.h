#pragma once
#include <cstdint>
#include <string>

namespace morvane {

// Lays names out in a caller's buffer as the enumerations return them:
// consecutive zero-terminated texts and one more zero after the last. A name
// is written only when it and its zero leave room for that final zero, so a
// name that does not fit is skipped while later, shorter ones may still go
// in; a buffer that receives no name is left untouched. Every name found,
// written or not, adds its length + 2 to the required length.
class KxNameList {
 public:
  KxNameList(char *buffer, int32_t bufferSize)
      : buffer_(buffer), size_(buffer != nullptr && bufferSize > 0 ? bufferSize : 0) {}

  void Add(const std::string &name);
  // Stores the required length (when the pointer is not null) and returns
  // the number of names written.
  int32_t Finish(int32_t *requiredLength) const;

 private:
  char *buffer_;
  int64_t size_;
  int64_t used_ = 0;
  int64_t required_ = 0;
  int32_t count_ = 0;
};

}  // namespace morvane
