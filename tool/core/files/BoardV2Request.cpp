/*
 * Builds a V2 board download in order: the addresses from the configuration file, the boot loader
 * and factory program placed at them, each font's bytes read into its entry, and the extended font
 * table made from those fonts. It stops at the first failure. A font that cannot be read leaves
 * request already holding the configuration and programs.
 */
#include "BoardV2Request.h"

#include "AppRelativePath.h"
#include "BoardV2Config.h"
#include "ExtendedFontTable.h"
#include "InputFile.h"
#include "KxProtocol.h"

#include <QCoreApplication>

namespace {

QString tr(const char *text) { return QCoreApplication::translate("BoardV2Request", text); }

KxWriteFlashParameters entry(int command, uint32_t address, const QString &file,
                             const QByteArray &data = QByteArray()) {
  return KxWriteFlashParameters{command, address, file, data};
}

}  // namespace

bool prepareBoardV2Request(const QString &configFile, const QString &bootFile,
                           const QString &factoryFile, QList<KxWriteFlashParameters> fonts,
                           BoardV2Request *request, QString *error) {
  const QString configPath = resolveAppRelativePath(configFile);
  // resolveAppRelativePath gives empty both for an empty path and for one that climbs above the
  // root.
  if (configPath.isEmpty()) {
    *error = tr("请选择配置文件");
    return false;
  }
  const BoardV2Addresses addresses = readBoardV2Addresses(configPath);
  if (!addresses.valid()) {
    *error = tr("无效配置文件，ISP_ADDR或APP_FAC_ADDR或FONT_ADDR无效。");
    return false;
  }
  // The entries keep the stored relative path, not the resolved one. The configuration goes at
  // address 0.
  request->configuration = {entry(KxProtocol::kWriteConfiguration, 0, configFile)};
  request->programs.clear();
  if (!bootFile.isEmpty()) {
    request->programs.append(entry(KxProtocol::kWriteFlash, addresses.isp, bootFile));
  }
  if (!factoryFile.isEmpty()) {
    request->programs.append(entry(KxProtocol::kWriteFlash, addresses.factory, factoryFile));
  }
  // fonts is taken by value, so filling each entry's data changes the local copy that is stored
  // below.
  for (KxWriteFlashParameters &font : fonts) {
    const QString path = resolveAppRelativePath(font.file);
    QString problem;
    if (!readInputFile(path, &font.data, &problem)) {
      *error = tr("读取文件失败") + path;
      return false;
    }
  }
  request->fonts = fonts;
  // Made only after every font has its data, because the table writes each font's length.
  request->extraData = {entry(KxProtocol::kWriteExtraData, 0, QStringLiteral("EXFONTTBL.ini"),
                              extendedFontTable(fonts))};
  return true;
}
