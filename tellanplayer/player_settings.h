#pragma once
// Where the player keeps things per user: the folder of the last opened file ("LastPath" in the
// user's settings, organization "Quarvelle", application "TellanPlayer":
// ~/.config/Quarvelle/TellanPlayer.conf), and the private folder of its temporary WAV files.
#include <QString>
#include <optional>

namespace tellan::player {

// The stored "LastPath", or nothing when the settings hold no such value.
std::optional<QString> ReadLastPath();
// Stores `folder` (with its trailing '/') as "LastPath". Failures are ignored.
void WriteLastPath(const QString& folder);

// The user's own folder for the converted copies: "tellanplayer" in the user's cache folder
// ($XDG_CACHE_HOME, or ~/.cache), created private (0700) when missing. A fixed file name in a
// folder every user can write would let another user put a link there in its place.
QString TemporaryFolder();

}  // namespace tellan::player
