/*
 * Forwards each call to the port held in io_, loading the pointer once per call so a concurrent
 * SetIO cannot change the port between the null check and the call. The holder keeps no state of
 * its own beyond that pointer; flags, filter and callbacks all live in the held port.
 */
#include "io/KxIOHolder.h"

namespace morvane {

bool KxIOHolder::Open(const char *name) {
  KxIO *io = GetIO();
  return io != nullptr && io->Open(name);
}

bool KxIOHolder::OpenWide(const MV_WCHAR *name) {
  KxIO *io = GetIO();
  return io != nullptr && io->OpenWide(name);
}

bool KxIOHolder::IsOpened() const {
  KxIO *io = GetIO();
  return io != nullptr && io->IsOpened();
}

void KxIOHolder::Close() {
  if (KxIO *io = GetIO()) io->Close();
}

// No flag is checked before the port's BaseWrite runs.
int32_t KxIOHolder::BaseWrite(const uint8_t *bytes, int32_t count, uint32_t timeout) {
  KxIO *io = GetIO();
  return io != nullptr ? io->BaseWrite(bytes, count, timeout) : -1;
}

// Same path as Read, which in KxIOBase only calls ReadQueued.
int32_t KxIOHolder::ReadQueued(uint8_t *buffer, int32_t count, uint32_t timeout) {
  KxIO *io = GetIO();
  return io != nullptr ? io->ReadQueued(buffer, count, timeout) : -1;
}

void KxIOHolder::DiscardReceived() {
  if (KxIO *io = GetIO()) io->DiscardReceived();
}

// Goes through KxIOBase::Write, so the flags, filter and written callback apply here, unlike
// BaseWrite.
int32_t KxIOHolder::Write(const uint8_t *bytes, int32_t count, uint32_t timeout) {
  KxIO *io = GetIO();
  return io != nullptr ? io->Write(bytes, count, timeout) : -1;
}

int32_t KxIOHolder::Read(uint8_t *buffer, int32_t count, uint32_t timeout) {
  KxIO *io = GetIO();
  return io != nullptr ? io->Read(buffer, count, timeout) : -1;
}

// Without a port these return -1, while a held but closed port returns 0 from ReadUntilByte,
// ReadUntilPattern, ReadFully and WriteFully.
int32_t KxIOHolder::ReadUntilByte(uint8_t *buffer, int32_t count, uint32_t timeout,
                                  uint8_t stopByte) {
  KxIO *io = GetIO();
  return io != nullptr ? io->ReadUntilByte(buffer, count, timeout, stopByte) : -1;
}

int32_t KxIOHolder::ReadUntilPattern(uint8_t *buffer, int32_t count, uint32_t timeout,
                                     const uint8_t *pattern, int32_t patternLength, bool *found) {
  KxIO *io = GetIO();
  // found is left unchanged when no port is held.
  return io != nullptr ? io->ReadUntilPattern(buffer, count, timeout, pattern, patternLength, found)
                       : -1;
}

int32_t KxIOHolder::ReadFully(uint8_t *buffer, int32_t count, uint32_t timeout) {
  KxIO *io = GetIO();
  return io != nullptr ? io->ReadFully(buffer, count, timeout) : -1;
}

int32_t KxIOHolder::WriteFully(const uint8_t *bytes, int32_t count, uint32_t timeout) {
  KxIO *io = GetIO();
  return io != nullptr ? io->WriteFully(bytes, count, timeout) : -1;
}

int32_t KxIOHolder::WriteAndWaitByte(const uint8_t *bytes, int32_t count, uint32_t timeout) {
  KxIO *io = GetIO();
  return io != nullptr ? io->WriteAndWaitByte(bytes, count, timeout) : -1;
}

int32_t KxIOHolder::WriteThenRead(const uint8_t *bytes, int32_t count, uint8_t *reply,
                                  int32_t replyCount, uint32_t timeout) {
  KxIO *io = GetIO();
  return io != nullptr ? io->WriteThenRead(bytes, count, reply, replyCount, timeout) : -1;
}

// Callbacks are stored in the held port, so they stay with it after SetIO switches to another.
void KxIOHolder::SetReceivedCallback(KxReceivedCallback callback, void *context) {
  if (KxIO *io = GetIO()) io->SetReceivedCallback(callback, context);
}

void KxIOHolder::SetWrittenCallback(KxWrittenCallback callback, void *context) {
  if (KxIO *io = GetIO()) io->SetWrittenCallback(callback, context);
}

void KxIOHolder::SetClosedCallback(KxClosedCallback callback, void *context) {
  if (KxIO *io = GetIO()) io->SetClosedCallback(callback, context);
}

}  // namespace morvane
