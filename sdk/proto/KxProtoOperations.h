#pragma once
#include <cstdint>
#include <vector>

#include "io/KxIO.h"
#include "io/KxReceiveQueue.h"
#include "proto/KxProtoEngines.h"
#include "proto/KxProtoState.h"

namespace morvane {

// The update operations the MV_Proto_ exports offer, over one handle's port
// and update-protocol state, run on the caller's thread.
class KxProtoOperations {
 public:
  KxProtoOperations(KxIO &port, KxProtoState &state) : port_(port), state_(state) {}

  // One exchange; copies at most bufferSize bytes of the reply. The bytes
  // copied, or -1 on failure.
  int64_t ExchangeAndCopy(uint8_t head, uint16_t command, uint32_t parameter, uint16_t dataLength,
                          const uint8_t *data, const KxExchangeTiming &timing, uint32_t bufferSize,
                          uint8_t *buffer, uint32_t *receivedLength);
  bool SendWindow(uint8_t head, uint16_t command, uint32_t base, const uint8_t *data,
                  uint32_t length, uint16_t packetSize, const KxExchangeTiming &timing);
  // The replies' data in request order, at most length bytes of it.
  bool ReceiveWindow(uint8_t head, uint16_t command, uint32_t base, uint32_t length,
                     const KxExchangeTiming &timing, uint8_t *buffer, uint32_t *receivedLength);

  // The level the battery reply's text gives; 0 when it has none; -1 on failure.
  int QueryBatteryLevel(uint32_t timeout);
  // The serial number's bytes copied, or -1 on failure.
  int QuerySerialNumber(uint8_t *buffer, uint32_t bufferSize, uint32_t timeout);

  bool ReadFlash(uint32_t address, uint8_t *buffer, uint32_t length,
                 const KxTransferControl &control);
  bool UpdateProgram(const uint8_t *data, uint32_t length, const KxTransferControl &control);

  // Packets that await no reply.
  bool SendNamePair(uint16_t command, const char *first, const char *second);
  bool SetBasicParameters(const int32_t (&values)[9]);

  // Sends the boot probe until a boot loader echoes it, the work-enabled
  // flag is cleared or the port closes.
  bool StopAtBootBySenda(KxReceiveQueue &queue);

 private:
  bool SendWithoutReply(uint16_t command, const std::vector<uint8_t> &block);

  KxIO &port_;
  KxProtoState &state_;
  KxProtoEngines engines_{port_, state_};
};

// Reads a whole regular file into program; false when it cannot be read,
// is empty or is too large for one update.
bool ReadProgramFile(const char *path, std::vector<uint8_t> *program);

}  // namespace morvane
