/*
 * Reads and writes the last folder through QSettings, opened afresh at each call with the same
 * scope and names, so what one run stores the next one finds. The temporary folder is worked out
 * apart from the settings.
 */
#include "tellanplayer/player_settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace tellan::player {

namespace {

constexpr const char* kOrganization = "Quarvelle";
constexpr const char* kApplication = "TellanPlayer";
constexpr const char* kLastPath = "LastPath";

}  // namespace

std::optional<QString> ReadLastPath() {
  const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, kOrganization,
                           kApplication);
  const QVariant value = settings.value(kLastPath);
  // An absent key gives an invalid QVariant; a stored empty text is still a value.
  if (!value.isValid()) return std::nullopt;
  return value.toString();
}

void WriteLastPath(const QString& folder) {
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, kOrganization, kApplication);
  settings.setValue(kLastPath, folder);
  settings.sync();
}

QString TemporaryFolder() {
  QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (cache.isEmpty()) cache = QDir::homePath() + QStringLiteral("/.cache");
  const QString folder = cache + QStringLiteral("/tellanplayer");
  // mkpath() also makes missing parents; only the last folder is narrowed to its owner.
  if (!QDir(folder).exists() && QDir().mkpath(folder)) {
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  return folder;
}

}  // namespace tellan::player
