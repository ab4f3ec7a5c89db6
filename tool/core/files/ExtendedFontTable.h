// "EXFONTTBL.ini": the table of extra fonts that a V2 board reads to find
// them, sent with the fonts as extra data.
#pragma once

#include "KxRequestRecords.h"

#include <QByteArray>
#include <QList>

// "[EXFONTTBL]\r\nFONTTBL=" then "[0x<address>-0x<length>]" per font, in
// list order, joined by ","; no line end after the last. The entries'
// data must be filled: its length is the font's.
QByteArray extendedFontTable(const QList<KxWriteFlashParameters> &fonts);
