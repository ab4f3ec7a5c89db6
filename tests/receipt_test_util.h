// The receipt tests' port: a memory buffer whose writes are recorded one by
// one, and hexadecimal byte tables.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "handle/KxHandleRegistry.h"
#include "handle/KxSdkHandle.h"
#include "morvane.h"

namespace receipt_test {

using Bytes = std::vector<uint8_t>;
using Writes = std::vector<Bytes>;

// "1B 40 0A" as bytes.
inline Bytes Hex(const std::string &text) {
  Bytes out;
  std::istringstream in(text);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<uint8_t>(std::strtoul(byte.c_str(), nullptr, 16)));
  return out;
}

inline Bytes Concat(const Writes &writes) {
  Bytes out;
  for (const Bytes &w : writes) out.insert(out.end(), w.begin(), w.end());
  return out;
}

// A memory-buffer handle whose writes are seen through the written event,
// so a test tells one write of six bytes from two of three. One at a time:
// the event list takes a callback once.
class RecordedPort {
 public:
  explicit RecordedPort(int capacity = 1 << 24) : handle_(MV_Port_OpenMemoryBuffer(capacity)) {
    MV_Port_AddOnPortWrittenEvent(&Written, this);
  }
  ~RecordedPort() {
    MV_Port_RemoveOnPortWrittenEvent(&Written);
    MV_Port_Close(handle_);
  }
  RecordedPort(const RecordedPort &) = delete;
  RecordedPort &operator=(const RecordedPort &) = delete;

  MV_HANDLE Handle() const { return handle_; }
  // Closes the port behind the caller, as a failing device would; a memory
  // buffer keeps its handle.
  void ClosePort() {
    morvane::KxHandleRef ref(handle_);
    ref->Port()->Close();
  }

  // The writes since the last take; the buffer starts empty again.
  Writes TakeWrites() {
    std::lock_guard<std::mutex> lock(mutex_);
    Writes out;
    out.swap(writes_);
    MV_Port_ClearMemoryBufferData(handle_);
    return out;
  }
  // What the buffer holds, which must be what the writes said.
  Bytes Buffer() const {
    const unsigned char *data = MV_Port_GetMemoryBufferDataPointer(handle_);
    return Bytes(data, data + MV_Port_GetMemoryBufferDataLength(handle_));
  }

 private:
  static void Written(MV_HANDLE h, const unsigned char *data, int count, void *user) {
    auto *self = static_cast<RecordedPort *>(user);
    if (h != self->handle_) return;
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->writes_.emplace_back(data, data + count);
  }

  MV_HANDLE handle_;
  std::mutex mutex_;
  Writes writes_;
};

// A handle that was opened and closed: the registry no longer knows it.
inline MV_HANDLE StaleHandle() {
  MV_HANDLE h = MV_Port_OpenMemoryBuffer(64);
  MV_Port_Close(h);
  return h;
}

// One row of a command table: the call, its result and the writes it makes.
struct Row {
  const char *what;
  std::function<int(MV_HANDLE)> call;
  int result;
  Writes writes;
};

inline void ExpectRows(RecordedPort &port, const std::vector<Row> &rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row &row = rows[i];
    EXPECT_EQ(row.call(port.Handle()), row.result) << "row " << i << ": " << row.what;
    EXPECT_EQ(port.Buffer(), Concat(row.writes)) << "row " << i << ": " << row.what;
    EXPECT_EQ(port.TakeWrites(), row.writes) << "row " << i << ": " << row.what;
  }
}

// Every row gives 0 on a handle that cannot print.
inline void ExpectRowsFail(MV_HANDLE h, const std::vector<Row> &rows) {
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(rows[i].call(h), 0) << "row " << i << ": " << rows[i].what;
}

}  // namespace receipt_test
