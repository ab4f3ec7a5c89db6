// Numbers on quorvel-cli's command line.
#pragma once

#include <QString>

#include <limits>

// A number as the tool's dialogs take it: "0x" hexadecimal, a leading "0"
// octal, otherwise decimal; within [0, max].
bool parseCliNumber(const QString &text, quint64 max, quint64 *value);

// The text of option --name as a T; false with a message when it is none.
bool parseCliOption(const QString &text, const QString &name, quint64 max, quint64 *value,
                    QString *error);

template <typename T>
bool parseCliOption(const QString &text, const QString &name, T *value, QString *error) {
  quint64 wide = 0;
  if (!parseCliOption(text, name, static_cast<quint64>(std::numeric_limits<T>::max()), &wide,
                      error)) {
    return false;
  }
  *value = static_cast<T>(wide);
  return true;
}
