/*
 * Lays a file list into one flash-sized buffer filled with 0xFF, copying each file at its entry's
 * address in list order. Each overlap with an earlier file becomes a warning. Any failure clears
 * the image and leaves ok false, with a message that ends in the file's path.
 */
#include "FlashImage.h"

#include "AppRelativePath.h"
#include "InputFile.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstring>
#include <new>
#include <vector>

namespace {

QString tr(const char *text) { return QCoreApplication::translate("FlashImage", text); }

// Where a file landed, for the overlap lines.
struct Placed {
  uint64_t begin;
  uint64_t end;
  QString path;
};

}  // namespace

uint32_t flashSizeOfIndex(int index) {
  // The count comes from the array, and flashSizeIndex walks indexes until flashSizeOfIndex
  // returns 0 past the end.
  constexpr int count = int(sizeof(kFlashSizes) / sizeof(kFlashSizes[0]));
  return index >= 0 && index < count ? kFlashSizes[index] : 0;
}

int flashSizeIndex(uint32_t size) {
  for (int i = 0; flashSizeOfIndex(i) != 0; ++i) {
    if (flashSizeOfIndex(i) == size) return i;
  }
  return -1;
}

FlashImage buildFlashImage(const QList<KxWriteFlashParameters> &list, size_t flashSize) {
  FlashImage result;
  if (flashSize == 0) {
    result.message = QStringLiteral("Invalid FontSize");
    return result;
  }
  try {
    // A size beyond what a QByteArray can hold is handled like a failed allocation, which also
    // keeps the int cast in range.
    if (flashSize > size_t(kMaxInputFileSize)) throw std::bad_alloc();
    result.image = QByteArray(static_cast<int>(flashSize), char(0xFF));
  } catch (const std::bad_alloc &) {
    result.message = QStringLiteral("No Memory");
    return result;
  }
  // Returns a copy of result with the message set and the image emptied.
  const auto fail = [&result](const QString &text, const QString &path) {
    result.message = text + path;
    result.image.clear();
    return result;
  };
  std::vector<Placed> placed;
  for (const KxWriteFlashParameters &entry : list) {
    const QString path = resolveAppRelativePath(entry.file);
    const uint64_t begin = entry.parameter;
    // The size on disk decides before any byte is read, so that a file far
    // larger than the flash is never held.
    const QFileInfo info(path);
    // Only measured for a regular file. Anything else goes on to readInputFile, which refuses it
    // with its own reason.
    if (info.isFile() && begin + uint64_t(info.size()) > flashSize) {
      return fail(tr("文件超出FLASH大小"), path);
    }
    QByteArray data;
    QString problem;
    if (!readInputFile(path, &data, &problem)) return fail(tr("无法读取文件"), path);
    const uint64_t end = begin + uint64_t(data.size());
    // Again: it may have grown since it was measured.
    if (end > flashSize) return fail(tr("文件超出FLASH大小"), path);
    for (const Placed &earlier : placed) {
      // The ranges are half-open: [0, 0x100) and [0x100, 0x200) do not meet, but [0, 0x100) and
      // [0xF0, 0x180) do. There is one warning per earlier file overlapped.
      if (begin < earlier.end && earlier.begin < end) {
        result.warnings.append(
            QStringLiteral("Warning: %1 overwrites part of %2").arg(path, earlier.path));
      }
    }
    placed.push_back({begin, end, path});
    // Overwrites any earlier file's bytes in the same range.
    std::memcpy(result.image.data() + begin, data.constData(), size_t(data.size()));
  }
  result.ok = true;
  return result;
}
