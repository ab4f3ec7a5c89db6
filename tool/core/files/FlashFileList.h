// The order of a board's file lists and the flash they need.
#pragma once

#include "KxRequestRecords.h"

#include <QList>

#include <cstdint>

// Configuration (0xAD), then data (0x2D), then fonts (0xED), any other
// command first; by address within a command; the larger file first at the
// same address, so that a smaller one written later overlays it.
void sortFlashFileList(QList<KxWriteFlashParameters> *list);

// The end of the furthest file (address + size on disk, files that are
// missing or empty left out), rounded up to the next board flash size;
// beyond the largest board the end itself.
uint64_t neededFlashSize(const QList<KxWriteFlashParameters> &list);
