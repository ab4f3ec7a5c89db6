// Values on morvane-print's command line: numbers, read as quorvel-cli
// reads them ("0x" hexadecimal, a leading "0" octal, otherwise decimal),
// and names out of a short list.
#pragma once

#include <string>
#include <vector>

enum class PrintNumber { Ok, NotANumber, OutOfRange };

PrintNumber parsePrintNumber(const std::string &text, unsigned long long min,
                             unsigned long long max, unsigned long long *value);

// The value of option --name as a number in [min, max]; false with a
// message naming the option and the range.
bool parsePrintOption(const std::string &text, const std::string &name, int min, int max,
                      int *value, std::string *error);

// The index of text among names, letter case aside; -1 when none matches.
int findPrintName(const std::string &text, const std::vector<std::string> &names);

// "a, b or c", for messages and the help.
std::string printNameList(const std::vector<std::string> &names);

// The value of option --name as one of names (its index); false with a
// message listing them.
bool parsePrintName(const std::string &text, const std::string &name,
                    const std::vector<std::string> &names, int *index, std::string *error);
