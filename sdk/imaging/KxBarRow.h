#pragma once
#include <cstdint>
#include <vector>

namespace morvane {

// The bars of a one-dimensional symbol as elements of whole modules, a bar
// first and then alternating space and bar. Symbologies with two element
// widths write a wide element as 3 modules.
class KxBarRow {
 public:
  // A symbol is drawn only when all of it fits in this many dots.
  static constexpr int64_t kMaxDots = 2000;

  // One element of the next colour.
  void AddElement(int modules);
  // Elements from the next colour on, one per digit, each digit a width in
  // modules ("211214" is a bar of 2, a space of 1, a bar of 1, ...).
  void Add(const char *widths);
  // As Add, the digits taken from the last to the first.
  void AddReversed(const char *widths);

  int64_t Modules() const { return modules_; }
  // The width in dots at moduleWidth dots per module; 0 past kMaxDots.
  int Dots(int moduleWidth) const;
  // Writes Dots(moduleWidth) values, bar or space per dot.
  void Paint(int moduleWidth, uint32_t space, uint32_t bar, uint32_t *out) const;

 private:
  std::vector<uint8_t> elements_;
  int64_t modules_ = 0;
};

}  // namespace morvane
