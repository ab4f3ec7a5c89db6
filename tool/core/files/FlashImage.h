// One flash-sized image of a file list, as the boards' font flash holds it:
// 0xFF where no file lies, each file's bytes at its entry's address.
#pragma once

#include "KxRequestRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

// The flash sizes a board offers, in the order of the window's choices
// ("2M", "4M", "8M", "16M").
constexpr uint32_t kFlashSizes[] = {0x200000, 0x400000, 0x800000, 0x1000000};

// The size of choice index, 0 for any index outside the list.
uint32_t flashSizeOfIndex(int index);
// The choice index of size, -1 when it is none of the board sizes.
int flashSizeIndex(uint32_t size);

struct FlashImage {
  bool ok = false;
  QByteArray image;
  QString message;  // why it failed
  // One line per pair of files that overlap: the later one overwrites the
  // earlier where they meet, which overlays (a font patched by a smaller
  // one at a later address) rely on, but which is a mistake as often.
  QStringList warnings;
};

// Builds the image of the list in list order. Only the image and one file
// are held at a time, and a file that cannot fit is refused before it is
// read.
FlashImage buildFlashImage(const QList<KxWriteFlashParameters> &list, size_t flashSize);
