#pragma once
#include <string>
#include <string_view>

namespace morvane {

// Code 128 data for the printer's symbology 73, with the code sets chosen
// for the text: runs of four or more digits in code set C (a byte per digit
// pair, an odd digit left to code set B), everything else in code set B.
// Code set A is never chosen. In this data "{" opens a set or function
// selector, so a "{" of the text is sent as "{{".
std::string ChooseCode128Sets(std::string_view text);

}  // namespace morvane
