// Switches the device, then the port, to another serial rate.
#include "JobSteps.h"
#include "Jobs.h"
#include "KxProtocol.h"
#include "WorkObject.h"

#include <morvane.h>

namespace jobs {

// The device is told the new rate first, over the current rate, and only then is the local port
// switched. The request gets one attempt only, since it passes a retry count of 1.
bool changeBaudrate(WorkObject &worker, uint8_t head, uint32_t sendTimeout, uint32_t recvTimeout,
                    uint32_t baudrate) {
  const int rate = static_cast<int>(baudrate);
  emit worker.onMessage(QString::asprintf("Changing Device Baudrate To %d", rate));
  if (!exchange(worker, head, KxProtocol::kChangeBaudrate, baudrate, QByteArray(), sendTimeout,
                recvTimeout, 1)) {
    emit worker.onMessage(QString::asprintf("Change Device Baudrate To %d Failed", rate));
    return false;
  }
  emit worker.onMessage(QString::asprintf("Change Device Baudrate To %d Success", rate));
  // The SDK call reports success with 1, and any other value is a failure. By then the device has
  // already taken the new rate, so a failure here leaves the two ends at different rates.
  if (MV_Proto_SetComBaudrate(worker.handle(), rate) != 1) {
    emit worker.onMessage(QString::asprintf("Set Local Baudrate To %d Failed", rate));
    return false;
  }
  emit worker.onMessage(QString::asprintf("Set Local Baudrate To %d Success", rate));
  return true;
}

}  // namespace jobs
