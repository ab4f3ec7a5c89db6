// Feeds arbitrary bytes as what a printer sends back to the two waiting
// queries, MV_Pos_QueryRTStatus and MV_Pos_QueryPrintResult, through the
// handle's own receive path: the status splitter, the status state and the
// receive queue. The port answers each request the query writes with the
// next chunk of the input, on the caller's thread, so no thread and no
// real wait is involved.
//
// Byte 0 picks the query (bit 0: print result), status-report mode (bit 1)
// and the port's kind (bits 2-3); bytes 1 and 2 give the lengths of the
// first two chunks, the rest of the input being the third.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "handle/KxHandleRegistry.h"
#include "handle/KxPrinterQueries.h"
#include "handle/KxSdkHandle.h"
#include "io/KxIO.h"

using namespace morvane;

namespace {

// Answers write k with chunk k. Once every chunk with bytes is out it
// reports itself closed, which ends the query's waits at once; for the
// print result in status-report mode it stays open, as the connection's
// validity needs an open port. Otherwise a wait ends at the query's time
// limit, kept to a few milliseconds: the chunks a resend 300 ms later
// would bring are left unsent.
class ScriptedPort final : public KxIO {
 public:
  ScriptedPort(const uint8_t *chunks[3], const size_t sizes[3], bool closeWhenDone)
      : closeWhenDone_(closeWhenDone) {
    for (int i = 0; i < 3; ++i) {
      chunks_[i] = chunks[i];
      sizes_[i] = sizes[i];
    }
    SetOpened(true);
  }

  int32_t BaseWrite(const uint8_t *, int32_t count, uint32_t) override {
    if (next_ < 3) {
      const size_t size = sizes_[next_];
      const uint8_t *chunk = chunks_[next_++];
      // In uneven pieces, as a transport hands them over.
      for (size_t at = 0, piece = 1; at < size; at += piece, piece = piece * 7 % 13 + 1) {
        piece = std::min(piece, size - at);
        NotifyReceived(chunk + at, static_cast<int32_t>(piece));
      }
    }
    if (closeWhenDone_ && std::all_of(sizes_ + next_, sizes_ + 3, [](size_t n) { return n == 0; }))
      SetOpened(false);
    return count;
  }

 private:
  const uint8_t *chunks_[3];
  size_t sizes_[3];
  size_t next_ = 0;
  const bool closeWhenDone_;
};

constexpr int32_t kKinds[] = {kPortCom, kPortUsb, kPortTcp, kPortLpt};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  const bool printResult = (data[0] & 1) != 0;
  const bool statusReport = (data[0] & 2) != 0;
  const size_t rest = size - 3;
  const size_t first = std::min<size_t>(data[1], rest);
  const size_t second = std::min<size_t>(data[2], rest - first);
  const uint8_t *chunks[3] = {data + 3, data + 3 + first, data + 3 + first + second};
  const size_t sizes[3] = {first, second, rest - first - second};
  auto owned = std::make_unique<ScriptedPort>(chunks, sizes, !(printResult && statusReport));
  ScriptedPort &port = *owned;

  // The registry owns the handle from here and deletes it once it is
  // unregistered and no call holds it.
  auto *handle = new KxSdkHandle;
  handle->SetPort(std::move(owned), kKinds[(data[0] >> 2) & 3]);
  handle->statusReport = statusReport ? 1 : 0;
  const MV_HANDLE id = KxHandleRegistry::Instance().Register(handle);
  if (id == nullptr) std::abort();
  handle->SetId(id);
  handle->InstallPortCallbacks();

  constexpr uint32_t kTimeoutMs = 2;
  if (printResult) {
    QueryPrintResult(*handle, kTimeoutMs);
  } else {
    QueryRealTimeStatus(*handle, kTimeoutMs);
  }
  port.SetReceivedCallback(nullptr, nullptr);
  KxHandleRegistry::Instance().Unregister(id);
  return 0;
}
