#pragma once
#include "io/enumeration/KxEnumerator.h"

namespace morvane {

// The host's own IPv4 addresses in dotted text, loopback left out.
class KxHostIPEnumerator : public KxEnumerator {
 public:
  void Collect(KxNameList &list) override;
};

}  // namespace morvane
