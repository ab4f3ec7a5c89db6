// The one place stb_image's implementation is compiled.
#include "imaging/KxStbImage.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/KxRaster.h"
#include "platform/last_error.h"

namespace morvane {
namespace {

// stb_image allocates the picture it returns and this file used to copy it
// out, which held a large picture twice. The conversion's own buffer is
// handed to stb_image instead, for the first allocation of the picture's
// size (the JPEG reader asks for one byte more), when stb_image asks for
// it and not before; whether it came back as the picture is checked after.
struct Adoption {
  std::vector<uint8_t> *pixels;
  size_t size;
  bool offered;
  uint8_t *buffer;
};
thread_local Adoption *tAdoption = nullptr;

void *StbMalloc(size_t size) {
  Adoption *a = tAdoption;
  if (a == nullptr || !a->offered || (size != a->size && size != a->size + 1))
    return std::malloc(size);
  a->offered = false;
  try {
    a->pixels->resize(size);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  a->buffer = a->pixels->data();
  return a->buffer;
}

bool Adopted(const void *p) {
  return tAdoption != nullptr && tAdoption->buffer != nullptr && p == tAdoption->buffer;
}

void StbFree(void *p) {
  if (!Adopted(p)) std::free(p);
}

void *StbRealloc(void *p, size_t size) {
  if (!Adopted(p)) return std::realloc(p, size);
  void *moved = std::malloc(size);
  if (moved != nullptr) std::memcpy(moved, p, std::min(size, tAdoption->pixels->size()));
  return moved;
}

}  // namespace
}  // namespace morvane

#define STBI_MALLOC(size) morvane::StbMalloc(size)
#define STBI_FREE(p) morvane::StbFree(p)
#define STBI_REALLOC(p, size) morvane::StbRealloc(p, size)
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_NO_FAILURE_STRINGS
#define STBI_MAX_DIMENSIONS 20000
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

static_assert(STBI_MAX_DIMENSIONS == morvane::kMaxPictureSide, "one size bound");

namespace morvane {

namespace {

// This stb_image builds a JPEG Huffman table from the 16 code counts without
// checking that they name at most 256 symbols, and writes past the table
// when they name more. Every table of every DHT segment is checked first,
// read as stb_image reads it (a table cut off by the end counts its
// missing bytes as 0, as stb_image does); segments are skipped by their lengths and
// entropy-coded data byte by byte up to the next marker.
bool JpegHuffmanTablesFit(const uint8_t *data, size_t length) {
  constexpr uint8_t kDefineHuffman = 0xC4;
  constexpr size_t kMaxSymbols = 256;
  // stb_image takes a JPEG to start with a marker of any number of 0xFF
  // bytes and 0xD8.
  size_t at = 0;
  while (at < length && data[at] == 0xFF) ++at;
  if (at == 0 || at == length || data[at] != 0xD8) return true;  // not a JPEG
  ++at;
  while (at + 4 <= length) {
    const uint8_t marker = data[at + 1];
    if (data[at] != 0xFF || marker == 0xFF || marker == 0x00 || marker == 0x01 ||
        (marker >= 0xD0 && marker <= 0xD8)) {
      ++at;  // entropy-coded data, fill, stuffing, restarts: no length
      continue;
    }
    if (marker == 0xD9) return true;  // end of image
    const size_t segment = static_cast<size_t>(data[at + 2]) << 8 | data[at + 3];
    if (marker == kDefineHuffman) {
      int64_t left = static_cast<int64_t>(segment) - 2;
      size_t table = at + 4;
      while (left > 0 && table < length) {
        size_t symbols = 0;  // stb_image reads 0 past the end
        for (size_t i = table + 1; i <= table + 16 && i < length; ++i) symbols += data[i];
        if (symbols > kMaxSymbols) return false;
        table += 17 + symbols;
        left -= static_cast<int64_t>(17 + symbols);
      }
    }
    at += 2 + segment;
  }
  return true;
}

// stb_image reads the data through these so that a read past its end is
// seen: from memory it would take zeros there and fill a cut-short GIF,
// TGA, PSD, PNM or 16/32-bit BMP as if whole.
struct Reader {
  const uint8_t *data;
  size_t length;
  size_t offset;
  bool newlinesPastTheEnd;
  bool overran;
  // stb_image refills its own buffer, the one its first read fills, where a
  // short read only means the end is near; a read straight into a
  // reader's buffer that comes back short leaves the rest unfilled.
  const char *refillBuffer;
};

// stb_image's HDR reader never ends on the zeros it reads past the end (a
// run count of 0 makes no progress), while a newline ends each of its
// loops; so past the end of HDR data it is handed newlines. Every other
// reader gets the end of the data, on which each of its loops ends. The
// picture is refused either way.
int Read(void *user, char *out, int size) {
  auto *reader = static_cast<Reader *>(user);
  const size_t left = reader->length - reader->offset;
  if (left == 0) {
    reader->overran = true;
    if (!reader->newlinesPastTheEnd) return 0;
    std::memset(out, '\n', static_cast<size_t>(size));
    return size;
  }
  if (reader->refillBuffer == nullptr) reader->refillBuffer = out;
  const size_t count = std::min(left, static_cast<size_t>(size));
  if (count < static_cast<size_t>(size) && out != reader->refillBuffer) reader->overran = true;
  std::memcpy(out, reader->data + reader->offset, count);
  reader->offset += count;
  return static_cast<int>(count);
}

void Skip(void *user, int n) {
  auto *reader = static_cast<Reader *>(user);
  if (n < 0) {
    reader->offset -= std::min(reader->offset, static_cast<size_t>(-static_cast<int64_t>(n)));
  } else if (static_cast<size_t>(n) > reader->length - reader->offset) {
    reader->overran = true;
    reader->offset = reader->length;
  } else {
    reader->offset += static_cast<size_t>(n);
  }
}

int AtEnd(void *user) {
  const auto *reader = static_cast<Reader *>(user);
  return reader->offset >= reader->length;
}


// This stb_image reads a binary PNM's pixels without checking that they
// are all there (a file cut short gives uninitialised memory as pixels),
// reads the size into an int that overflows, and gets 16-bit samples
// wrong: it takes them in the machine's byte order, and converts a grey
// one to RGB with its 8-bit converter, reading past its buffer. The header
// is read here as stb_image reads it. False for a file cut short or too
// large; a 16-bit one is decoded here, most significant byte first as the
// format has it, scaled to 0-255 by its maximum value.
struct PnmHeader {
  bool isPnm = false;
  int64_t width = 0, height = 0, components = 0, maximum = 0;
  size_t pixelsAt = 0;
};

bool ReadPnmHeader(const uint8_t *data, size_t length, PnmHeader *pnm) {
  if (length < 2 || data[0] != 'P' || (data[1] != '5' && data[1] != '6')) return true;
  pnm->isPnm = true;
  size_t at = 2;
  // stb_image reads 0 past the end.
  auto next = [&]() -> char { return at < length ? static_cast<char>(data[at++]) : 0; };
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  char c = next();
  auto skip = [&] {
    for (;;) {
      while (at < length && space(c)) c = next();
      if (at >= length || c != '#') return;
      while (at < length && c != '\n' && c != '\r') c = next();
    }
  };
  auto number = [&]() -> int64_t {
    int64_t value = 0;
    while (at < length && c >= '0' && c <= '9') {
      if (value > 65535) return -1;  // beyond any size or maximum value allowed
      value = value * 10 + (c - '0');
      c = next();
    }
    return value;
  };
  skip();
  pnm->width = number();
  skip();
  pnm->height = number();
  skip();
  pnm->maximum = number();
  if (!PictureSizeAllowed(pnm->width, pnm->height) || pnm->maximum <= 0 || pnm->maximum > 65535)
    return false;
  pnm->components = data[1] == '6' ? 3 : 1;
  // The pixels follow the character after the maximum value.
  pnm->pixelsAt = at;
  const int64_t bytes = pnm->maximum > 255 ? 2 : 1;
  return pnm->width * pnm->height * pnm->components * bytes <= static_cast<int64_t>(length - at);
}

void DecodePnm16(const uint8_t *data, const PnmHeader &pnm, KxRgbImage &out) {
  out.width = static_cast<int>(pnm.width);
  out.height = static_cast<int>(pnm.height);
  const size_t count = static_cast<size_t>(pnm.width * pnm.height);
  out.rgb.resize(count * 3);
  const uint8_t *sample = data + pnm.pixelsAt;
  for (size_t i = 0; i < count; ++i) {
    for (int64_t k = 0; k < 3; ++k) {
      const uint8_t *s = sample + 2 * (pnm.components == 3 ? k : 0);
      const int64_t value = std::min<int64_t>(s[0] << 8 | s[1], pnm.maximum);
      out.rgb[i * 3 + static_cast<size_t>(k)] = static_cast<uint8_t>(value * 255 / pnm.maximum);
    }
    sample += 2 * pnm.components;
  }
}

}  // namespace

bool StbDecodeRgb(const uint8_t *data, size_t length, KxRgbImage &out, int &components) {
  PnmHeader pnm;
  if (data == nullptr || length == 0 || length > INT_MAX || !JpegHuffmanTablesFit(data, length) ||
      !ReadPnmHeader(data, length, &pnm))
    return false;
  if (pnm.isPnm && pnm.maximum > 255) {
    DecodePnm16(data, pnm, out);
    components = static_cast<int>(pnm.components);
    return true;
  }
  // Pictures with alpha are decoded with it and laid over white.
  int width = 0, height = 0, held = 0;
  const bool alpha =
      stbi_info_from_memory(data, static_cast<int>(length), &width, &height, &held) &&
      (held == 2 || held == 4);
  const int channels = alpha ? 4 : 3;
  static const stbi_io_callbacks kCallbacks = {Read, Skip, AtEnd};
  static const char kHdrStart[] = "#?";  // "#?RADIANCE" or "#?RGBE"
  const bool hdr = length >= 2 && std::memcmp(data, kHdrStart, 2) == 0;
  Reader reader{data, length, 0, hdr, false, nullptr};
  const size_t expected = static_cast<size_t>(width) * height * channels;
  Adoption adoption{&out.rgb, expected, PictureSizeAllowed(width, height), nullptr};
  tAdoption = &adoption;
  stbi_uc *pixels =
      stbi_load_from_callbacks(&kCallbacks, &reader, &width, &height, &components, channels);
  const bool adopted = pixels != nullptr && Adopted(pixels);
  tAdoption = nullptr;
  if (reader.overran) RecordReason("picture: the data ends before the picture does");
  const size_t count = static_cast<size_t>(width) * height;
  const bool ok = pixels != nullptr && !reader.overran && PictureSizeAllowed(width, height) &&
                  (!adopted || count * channels == expected);
  if (ok) {
    if (alpha) CompositeOverWhite(pixels, count);
    if (!adopted) out.rgb.assign(pixels, pixels + count * 3);
    out.rgb.resize(count * 3);
    out.width = width;
    out.height = height;
  }
  if (!adopted) stbi_image_free(pixels);
  if (!ok) out = KxRgbImage();
  return ok;
}

}  // namespace morvane
