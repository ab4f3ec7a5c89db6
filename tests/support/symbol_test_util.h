#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// What a refused picture export leaves: its result is 0, the size outputs
// and the output buffer (filled with kUntouched before) are as they were.
constexpr uint32_t kUntouched = 7;

template <typename Export>
void ExpectNothingWritten(const std::vector<uint32_t> &out, Export pictureExport) {
  int width = -1, height = -1;
  EXPECT_EQ(pictureExport(&width, &height), 0);
  EXPECT_EQ(width, -1);
  EXPECT_EQ(height, -1);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint32_t v) { return v == kUntouched; }));
}
