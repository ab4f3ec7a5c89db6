// File paths that the tool stores and hands to its worker are relative to
// the executable's folder, with "/" as the only separator.
#pragma once

#include <QString>

// Absolute path -> stored form. Paths on another root (a different first
// character) stay as they are.
QString makeAppRelativePath(const QString &path);
// Stored form -> absolute path; empty when it climbs above the root.
QString resolveAppRelativePath(const QString &path);

// The same against a given executable path (tests, other front ends).
QString makeAppRelativePath(const QString &path, const QString &executablePath);
QString resolveAppRelativePath(const QString &path, const QString &executablePath);
