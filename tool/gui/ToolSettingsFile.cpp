/*
 * Builds the settings file path from the executable folder, application name and user
 * configuration folder; the first overload takes all three from Qt.
 */
#include "ToolSettingsFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

QString toolSettingsFilePath() {
  return toolSettingsFilePath(QCoreApplication::applicationDirPath(),
                              QCoreApplication::applicationName(),
                              QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

QString toolSettingsFilePath(const QString &executableFolder, const QString &applicationName,
                             const QString &userFolder) {
  const QString name = applicationName + QStringLiteral(".ini");
  const QFileInfo folder(executableFolder);
  // A folder that does not exist or cannot be written falls back to the user folder.
  const QString base = folder.isDir() && folder.isWritable() ? executableFolder : userFolder;
  return base + QLatin1Char('/') + name;
}
