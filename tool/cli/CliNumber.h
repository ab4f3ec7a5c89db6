// Numbers on quorvel-cli's command line.
#pragma once

#include <QString>

#include <limits>

enum class CliNumberParse { Ok, NotANumber, OutOfRange };

// A number as the tool's dialogs take it: "0x" hexadecimal, a leading "0"
// octal, otherwise decimal; within [min, max].
CliNumberParse parseCliNumber(const QString &text, quint64 min, quint64 max, quint64 *value);

// The text of option --name as a number in [min, max]; false with a
// message when it is none.
bool parseCliOption(const QString &text, const QString &name, quint64 min, quint64 max,
                    quint64 *value, QString *error);

template <typename T>
bool parseCliOption(const QString &text, const QString &name, T *value, QString *error,
                    quint64 min = 0, quint64 max = std::numeric_limits<T>::max()) {
  quint64 wide = 0;
  if (!parseCliOption(text, name, min, max, &wide, error)) return false;
  *value = static_cast<T>(wide);
  return true;
}
