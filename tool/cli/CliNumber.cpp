/*
 * Parses command-line numbers and, for an option, turns a failed parse into its error message.
 */
#include "CliNumber.h"

CliNumberParse parseCliNumber(const QString &text, quint64 min, quint64 max, quint64 *value) {
  const QString trimmed = text.trimmed();
  bool ok = false;
  // Base 0 reads a 0x prefix as hexadecimal and a leading 0 as octal, so 010 is 8. A leading minus
  // is refused even if the conversion accepted it.
  const qulonglong number = trimmed.toULongLong(&ok, 0);
  if (!ok || trimmed.startsWith(QLatin1Char('-'))) return CliNumberParse::NotANumber;
  if (number < min || number > max) return CliNumberParse::OutOfRange;
  *value = number;
  return CliNumberParse::Ok;
}

bool parseCliOption(const QString &text, const QString &name, quint64 min, quint64 max,
                    quint64 *value, QString *error) {
  switch (parseCliNumber(text, min, max, value)) {
    case CliNumberParse::Ok: return true;
    case CliNumberParse::NotANumber:
      *error = QStringLiteral("bad value '%1' for --%2").arg(text, name);
      return false;
    case CliNumberParse::OutOfRange: break;
  }
  // The range in the notation the value was written in.
  const bool hex = text.trimmed().startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
  const auto shown = [hex](quint64 bound) {
    return hex ? QStringLiteral("0x") + QString::number(bound, 16).toUpper()
               : QString::number(bound);
  };
  *error =
      QStringLiteral("bad value '%1' for --%2 (%3 to %4)").arg(text, name, shown(min), shown(max));
  return false;
}
