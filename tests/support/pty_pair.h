#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A pseudo-terminal for a test: the SDK opens the slave path as its device,
// the test plays the device on the master. The line starts raw, so a port
// that does not set it up itself (USB, parallel) passes bytes unchanged.
class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair &) = delete;
  PtyPair &operator=(const PtyPair &) = delete;

  int Master() const { return master_; }
  const std::string &SlavePath() const { return slavePath_; }
  // The device goes away: the slave side is hung up.
  void CloseMaster();

  bool Write(const std::vector<uint8_t> &bytes);
  // Reads until count bytes came or timeoutMs passed without any.
  std::vector<uint8_t> Read(size_t count, int timeoutMs = 2000);

 private:
  int master_ = -1;
  std::string slavePath_;
};
