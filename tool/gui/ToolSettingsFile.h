// Where the window keeps its state between runs: "<application name>.ini"
// beside the executable when that folder is writable (a tool unpacked into
// a folder of its own carries its settings along), else under the same name
// in the user's configuration folder (a tool installed into /usr/bin).
#pragma once

#include <QString>

QString toolSettingsFilePath();

// The same rule for a given executable folder, application name and
// per-user folder.
QString toolSettingsFilePath(const QString &executableFolder, const QString &applicationName,
                             const QString &userFolder);
