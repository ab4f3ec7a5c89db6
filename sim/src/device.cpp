/*
 * Simulates the device behind the links: a flash image that starts as flash_size bytes of 0xFF, a
 * program buffer, and per-command counters and last payloads, all guarded by one mutex. handle()
 * runs each request under the lock through handle_locked(). It writes the program file after the
 * lock is released and fills in the reply header. The accessors return copies taken under the
 * lock, so other threads can read state while links are served.
 */
#include "device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace mvsim {

namespace {

Bytes text_bytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

bool is_flash_write(uint16_t command)
{
    switch (command) {
    case 0x002D:
    case 0x00ED:
    case 0x00AD:
    case 0x003D:
    case 0x00BD:
        return true;
    default:
        return false;
    }
}

// Written next to the target and renamed, so an interrupted save never
// leaves a half image behind.
bool write_file(const std::string& path, const Bytes& bytes, std::string* error)
{
    const std::string temp = path + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    bool ok = f != nullptr;
    if (ok) {
        ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        ok = std::fclose(f) == 0 && ok;
    }
    if (ok)
        ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        if (error)
            *error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(temp.c_str());
    }
    return ok;
}

}  // namespace

// find() rather than operator[], so asking about an unseen command returns 0 without adding an
// entry.
uint64_t Counters::packets_of(uint16_t command) const
{
    const auto it = packets.find(command);
    return it == packets.end() ? 0 : it->second;
}

Device::Device(DeviceConfig config)
    : config_(std::move(config)), flash_(config_.flash_size, 0xFF), boot_answer_(config_.boot_answer)
{
}

bool Device::load_flash(std::string* error)
{
    if (config_.flash_file.empty())
        return true;
    std::ifstream in(config_.flash_file, std::ios::binary);
    // A missing file leaves the flash all 0xFF; a shorter file fills only its start.
    if (!in)
        return true;  // a new image: saved on exit
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > config_.flash_size) {
        if (error)
            *error = config_.flash_file + " holds " + std::to_string(bytes.size()) +
                     " bytes, more than the flash size " + std::to_string(config_.flash_size);
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::copy(bytes.begin(), bytes.end(), flash_.begin());
    return true;
}

bool Device::save_flash(const std::string& path, std::string* error) const
{
    const std::string& target = path.empty() ? config_.flash_file : path;
    if (target.empty()) {
        if (error)
            *error = "no flash file given";
        return false;
    }
    // flash() copies the image under the lock, so the file is written without holding it.
    return write_file(target, flash(0, config_.flash_size), error);
}

uint8_t Device::reply_head(uint8_t request_head)
{
    switch (request_head) {
    case 0xFF:
        return 0xFE;
    case 0xAF:
        return 0xAE;
    default:
        return request_head;
    }
}

Reaction Device::handle(const Packet& request)
{
    Reaction reaction;
    bool complete = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++counters_.packets[request.command];
        last_data_[request.command] = request.data;
        // A refused request is still counted in packets and its data still kept in last_data_.
        if (!handle_locked(request, reaction))
            ++counters_.refused;
        complete = request.command == kCmdProgramControl && request.parameter == kProgramEnd;
    }
    // Run after the lock is released: save_program() calls program(), which takes the same
    // non-recursive mutex.
    if (complete)
        save_program();
    if (reaction.reply) {
        // Only replies get a header: the head mapped by reply_head(), and command and parameter
        // echoed from the request.
        reaction.packet.head = reply_head(request.head);
        reaction.packet.command = request.command;
        reaction.packet.parameter = request.parameter;
    }
    return reaction;
}

// False when the request is well formed but the device refuses it.
bool Device::handle_locked(const Packet& request, Reaction& reaction)
{
    Bytes& data = reaction.packet.data;
    // Flash-write commands are checked before the switch; they are answered only when the write
    // fits, and otherwise counted as refused.
    if (is_flash_write(request.command)) {
        reaction.reply = write_flash(request.parameter, request.data);
        return reaction.reply;
    }
    switch (request.command) {
    case kCmdIdentify:
        reaction.reply = true;
        data = identification();
        return true;
    case kCmdSetLineRate:
        reaction.reply = true;
        reaction.new_line_rate = request.parameter;
        return true;
    case kCmdReadFlash:
        // An address past the end gets an empty reply, so that a reader
        // stops at once instead of waiting out its retries.
        reaction.reply = true;
        // With a 1000-byte flash, parameter 900 returns min(kFlashReadChunk, 100) bytes; parameter
        // 1000 or more returns none and counts as refused.
        if (request.parameter < flash_.size()) {
            const size_t n = std::min(kFlashReadChunk, flash_.size() - request.parameter);
            data.assign(flash_.begin() + request.parameter, flash_.begin() + request.parameter + n);
        }
        return request.parameter < flash_.size();
    case kCmdProgramData:
        reaction.reply = write_program(request.parameter, request.data);
        return reaction.reply;
    case kCmdProgramControl:
        // Begin drops any earlier program and clears the complete flag; any other parameter is
        // just answered.
        if (request.parameter == kProgramBegin) {
            program_.clear();
            program_complete_ = false;
        } else if (request.parameter == kProgramEnd) {
            program_complete_ = true;
        }
        reaction.reply = true;
        return true;
    case kCmdQuery:
        if (request.parameter == kQueryBattery)
            data = text_bytes(config_.battery_text);
        else if (request.parameter == kQuerySerial)
            data = text_bytes(config_.serial_text);
        // Any other query parameter gets no reply and counts as refused.
        reaction.reply = request.parameter == kQueryBattery || request.parameter == kQuerySerial;
        return reaction.reply;
    case kCmdClearParameters:
        reaction.reply = true;
        return true;
    default:
        // Settings (0x0060, 0x0061, 0x0064), the boot jump and unknown
        // commands: kept in last_data_, never answered.
        return true;
    }
}

bool Device::write_flash(uint32_t address, const Bytes& data)
{
    // Compared by subtraction so address plus size cannot overflow; with a 1024-byte flash, 30
    // bytes at address 1000 are refused because only 24 remain.
    if (address > flash_.size() || data.size() > flash_.size() - address)
        return false;
    std::copy(data.begin(), data.end(), flash_.begin() + address);
    return true;
}

bool Device::write_program(uint32_t offset, const Bytes& data)
{
    if (offset > config_.program_capacity || data.size() > config_.program_capacity - offset)
        return false;
    // The program grows to the highest byte written, with 0xFF in gaps; 4 bytes at offset 10 into
    // an empty program give 14 bytes, the first 10 of them 0xFF.
    if (program_.size() < offset + data.size())
        program_.resize(offset + data.size(), 0xFF);
    std::copy(data.begin(), data.end(), program_.begin() + offset);
    return true;
}

Bytes Device::identification() const
{
    std::string text = config_.device_text;
    // A packet size of 0 leaves the size out of the text.
    if (config_.packet_size != 0)
        text += " PaketSize:" + std::to_string(config_.packet_size);
    return text_bytes(text);
}

void Device::save_program() const
{
    if (config_.program_out.empty())
        return;
    std::string error;
    // handle() has no way to report errors, so a failed save is only printed.
    if (!write_file(config_.program_out, program(), &error))
        std::fprintf(stderr, "morvane-sim: %s\n", error.c_str());
}

Bytes Device::flash(size_t address, size_t size) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (address >= flash_.size())
        return {};
    // Clamped to the end of the flash; an address past it gives an empty copy.
    size = std::min(size, flash_.size() - address);
    return Bytes(flash_.begin() + address, flash_.begin() + address + size);
}

void Device::fill_flash(size_t address, const Bytes& bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (address >= flash_.size())
        return;
    // Bytes that would run past the end of the flash are dropped.
    const size_t n = std::min(bytes.size(), flash_.size() - address);
    std::copy_n(bytes.begin(), n, flash_.begin() + address);
}

Bytes Device::program() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return program_;
}

bool Device::program_complete() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return program_complete_;
}

Bytes Device::last_data(uint16_t command) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = last_data_.find(command);
    return it == last_data_.end() ? Bytes() : it->second;
}

Counters Device::counters() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return counters_;
}

void Device::reset_counters()
{
    std::lock_guard<std::mutex> lock(mutex_);
    counters_ = Counters();
}

}  // namespace mvsim
