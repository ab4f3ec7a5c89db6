/*
 * Orders a board's file list and works out the flash it needs, using the entries' commands and
 * addresses and the sizes of the files on disk. Each file is found from its stored relative path,
 * and a missing one counts as size 0.
 */
#include "FlashFileList.h"

#include "AppRelativePath.h"
#include "FlashImage.h"
#include "KxProtocol.h"

#include <QFileInfo>

#include <algorithm>

namespace {

constexpr int kCommandOrder[] = {KxProtocol::kWriteConfiguration, KxProtocol::kWriteFlash,
                                 KxProtocol::kWriteFonts};

int commandPosition(int command) {
  const auto *end = std::end(kCommandOrder);
  const auto *found = std::find(std::begin(kCommandOrder), end, command);
  // A command missing from the table gets -1, so it sorts before every known command.
  return found == end ? -1 : int(found - std::begin(kCommandOrder));
}

qint64 fileSize(const KxWriteFlashParameters &entry) {
  const QFileInfo info(resolveAppRelativePath(entry.file));
  return info.isFile() ? info.size() : 0;
}

}  // namespace

void sortFlashFileList(QList<KxWriteFlashParameters> *list) {
  // Sizes once per entry, not once per comparison.
  QList<QPair<qint64, KxWriteFlashParameters>> sized;
  for (const KxWriteFlashParameters &entry : *list) sized.append({fileSize(entry), entry});
  // Because the sort is stable, entries equal in command, address and size keep their list order.
  std::stable_sort(sized.begin(), sized.end(), [](const auto &a, const auto &b) {
    const int pa = commandPosition(a.second.command);
    const int pb = commandPosition(b.second.command);
    if (pa != pb) return pa < pb;
    if (a.second.parameter != b.second.parameter) return a.second.parameter < b.second.parameter;
    // For two files at 0x1A0000, one 0x100000 bytes and one 0x2000 bytes, the larger comes first.
    return a.first > b.first;
  });
  list->clear();
  for (const auto &entry : sized) list->append(entry.second);
}

uint64_t neededFlashSize(const QList<KxWriteFlashParameters> &list) {
  uint64_t furthest = 0;
  for (const KxWriteFlashParameters &entry : list) {
    const qint64 size = fileSize(entry);
    if (size > 0) furthest = std::max(furthest, uint64_t(entry.parameter) + uint64_t(size));
  }
  for (const uint32_t size : kFlashSizes) {
    // A furthest end of 0x1A0000 + 0x300000 = 0x4A0000 rounds up to 0x800000. An empty list gives
    // the smallest size, 0x200000.
    if (furthest <= size) return size;
  }
  return furthest;
}
