// What every boot-loader downloader shares with its caller: the progress
// callback, which takes one message text a call, an optional step callback
// that gets the same progress as numbers, and the cancel flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace isp {

// The context is the caller's own (the tool passes its work object).
using MessageCallback = void (*)(const char *message, const void *context);
// Called right before each percentage line, with the numbers it shows.
using StepCallback = void (*)(uint64_t done, uint64_t total, const void *context);

// Set from another thread to stop a download at its next step; a download
// given none cannot be cancelled.
using CancelFlag = const std::atomic<bool> *;

inline bool cancelled(CancelFlag cancel) { return cancel != nullptr && cancel->load(); }

// A downloader's message lines; without callbacks they go nowhere.
class Messages {
 public:
  Messages(MessageCallback callback, const void *context, StepCallback step)
      : callback_(callback), step_(step), context_(context) {}

  void operator()(const std::string &message) const {
    if (callback_ != nullptr) callback_(message.c_str(), context_);
  }

  // How far the image is, as a step and then as the line "%.2f%%" followed
  // by suffix; returns the line.
  std::string progress(uint64_t done, uint64_t total, const char *suffix = "") const;

 private:
  MessageCallback callback_;
  StepCallback step_;
  const void *context_;
};

}  // namespace isp
