#include "CliNumber.h"

bool parseCliNumber(const QString &text, quint64 max, quint64 *value) {
  bool ok = false;
  const qulonglong number = text.trimmed().toULongLong(&ok, 0);
  if (!ok || number > max || text.trimmed().startsWith(QLatin1Char('-'))) return false;
  *value = number;
  return true;
}

bool parseCliOption(const QString &text, const QString &name, quint64 max, quint64 *value,
                    QString *error) {
  if (parseCliNumber(text, max, value)) return true;
  *error = QStringLiteral("bad value '%1' for --%2").arg(text, name);
  return false;
}
