// The N32G020 boot loader's commands: five header bytes, data for the
// writes, and a reply ending in the status word 90 00 on success.
#pragma once

#include "IspPort.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace isp::n32g020 {

// The image goes to flash from here, in pages of four pieces.
constexpr uint32_t kFlashBase = 0x10000;
constexpr size_t kPageBytes = 512;
constexpr size_t kPieceBytes = 128;

constexpr uint32_t kCommandTimeoutMs = 1000;
constexpr uint32_t kDataTimeoutMs = 3000;

// The length sent: the image's, rounded up to whole pages.
size_t sentLength(size_t imageLength);

// The write command of the piece at offset (a multiple of kPieceBytes): a
// page's first piece carries its flash address, the others follow it.
// Bytes past the image are zero.
std::vector<uint8_t> pieceCommand(const uint8_t *image, size_t length, size_t offset);

std::vector<uint8_t> queryBootVersionCommand();
std::vector<uint8_t> writeDownloadFlagCommand();
std::vector<uint8_t> resetCommand();

// Sends a command whose reply is the status word alone, after discarding
// what is waiting; true on 90 00.
bool sendCommand(const IspPort &port, const std::vector<uint8_t> &command, uint32_t timeoutMs);

// Asks for the boot loader's version (four bytes before the status): true
// when the boot loader answers with 90 00.
bool queryBootVersion(const IspPort &port);

}  // namespace isp::n32g020
