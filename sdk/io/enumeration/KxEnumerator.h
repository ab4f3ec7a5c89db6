#pragma once
#include <cstdint>

#include "io/enumeration/KxNameList.h"

namespace morvane {

// Lists names of one kind (USB printers, host addresses) in the layout of
// KxNameList.
class KxEnumerator {
 public:
  virtual ~KxEnumerator() = default;
  // Writes the names into buffer; the number written. The required length
  // covers every name found.
  int32_t Enumerate(char *buffer, int32_t bufferSize, int32_t *requiredLength) {
    KxNameList list(buffer, bufferSize);
    Collect(list);
    return list.Finish(requiredLength);
  }
  // Adds every name found to list.
  virtual void Collect(KxNameList &list) = 0;
};

}  // namespace morvane
