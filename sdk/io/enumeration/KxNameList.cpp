/*
 * Lays names into a caller's buffer while summing the room all of them would need, which Finish
 * reports clamped to INT32_MAX.
 */
#include "io/enumeration/KxNameList.h"

#include <climits>
#include <cstring>

namespace morvane {

void KxNameList::Add(const std::string &name) {
  const int64_t length = static_cast<int64_t>(name.size());
  required_ += length + 2;
  // With 10 bytes free, a 9-character name (9 + 1 = 10) is skipped to keep room for the final
  // zero, while an 8-character name fits.
  if (length + 1 >= size_ - used_) return;
  std::memcpy(buffer_ + used_, name.data(), name.size());
  used_ += length;
  buffer_[used_++] = '\0';
  buffer_[used_] = '\0';  // the list's end until another name follows
  ++count_;
}

int32_t KxNameList::Finish(int32_t *requiredLength) const {
  if (requiredLength != nullptr)
    *requiredLength = static_cast<int32_t>(required_ > INT32_MAX ? INT32_MAX : required_);
  return count_;
}

}  // namespace morvane
