// The chips the boot-loader download knows, by the CPU type names the window
// lists: the serial settings the window opens each one's port with, and the
// download that runs over that port.
#pragma once

#include <morvane.h>

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstddef>
#include <cstdint>

struct BootCpuType {
  // Where a download's message lines go, one a call, with the context given.
  using MessageCallback = void (*)(const char *message, const void *context);
  // Called right before each percentage line with the numbers it shows.
  using StepCallback = void (*)(uint64_t done, uint64_t total, const void *context);

  const char *name;
  int baudrate;
  int stopBits;  // as the port record counts them: 0 one, 2 two
  // True when the chip took the image. The tool never cancels (cancel is
  // null): each step ends on its own time-out, and a board's boot entry
  // watches the handle's work-enabled flag.
  bool (*download)(MV_HANDLE handle, const uint8_t *image, size_t length,
                   const std::atomic<bool> *cancel, MessageCallback progress, const void *context,
                   StepCallback step);
};

// The type of that name, compared exactly; null for any other text.
const BootCpuType *findBootCpuType(const QString &name);

// The names in the window's order.
QStringList bootCpuTypeNames();
