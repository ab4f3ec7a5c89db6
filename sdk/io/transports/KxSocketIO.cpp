/*
 * Binds to a wide-character address by converting it to narrow text and calling Bind.
 */
#include "io/transports/KxSocketIO.h"

#include "platform/wide_text.h"

namespace morvane {

bool KxSocketIO::BindWide(const MV_WCHAR *address, uint16_t port) {
  return Bind(WideToNarrow(address).c_str(), port);
}

}  // namespace morvane
