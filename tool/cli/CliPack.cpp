/*
 * Packs a flash image in this process, without the worker. buildFlashImage's warnings, any failure
 * and the final byte count go to standard error, and the image is saved through QSaveFile.
 */
#include "CliPack.h"

#include "CliOptions.h"
#include "CliRunner.h"
#include "FlashImage.h"

#include <QSaveFile>

#include <cstdio>

namespace {

void say(const QString &line) { std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData()); }

}  // namespace

int runPack(const CliRequest &request) {
  const FlashImage built = buildFlashImage(request.entries, request.flashSize);
  for (const QString &warning : built.warnings) say(warning);
  if (!built.ok) {
    say(built.message);
    say(QStringLiteral("quorvel-cli: pack failed"));
    return CliRunner::kFailed;
  }
  // QSaveFile writes to a temporary file and replaces the target only on commit, so an open error,
  // a short write or a failed commit leaves an existing output file as it was.
  QSaveFile file(request.outputFile);
  if (!file.open(QIODevice::WriteOnly) || file.write(built.image) != built.image.size() ||
      !file.commit()) {
    say(QStringLiteral("quorvel-cli: cannot write %1: %2")
            .arg(request.outputFile, file.errorString()));
    return CliRunner::kFailed;
  }
  say(QStringLiteral("Wrote %1 bytes to %2").arg(built.image.size()).arg(request.outputFile));
  return CliRunner::kSuccess;
}
