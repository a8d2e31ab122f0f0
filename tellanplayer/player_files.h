#pragma once
// Which files the player converts before playing, where the converted copies go, and the name a
// file is saved under. Names are tested on the file's own name (the part after the last '/'),
// never on the folders above it, so a folder called "calls.sig" does not make a WAV in it a SIG
// file.
#include <string>
#include <string_view>

namespace tellan::player {

enum class FileKind {
  kAsIs,  // played directly
  kGsm,   // converted by GsmToWave first
  kSig,   // converted by Sig2Wave (gain 2.0) first
};

// The gain the player converts SIG files with.
inline constexpr double kSigGain = 2.0;

// The converted copies, overwritten at every conversion and kept afterwards, in the user's
// private temporary folder.
inline constexpr const char* kGsmTemporaryName = "ArquivoGsmToWave.wav";
inline constexpr const char* kSigTemporaryName = "ArquivoSigToWave.wav";

// The file's own name: what follows the last '/'.
std::string_view FileNameOf(std::string_view path);
// Whether the file's own name contains `part`, ignoring ASCII case (".GSM" matches "a.gsm").
bool NameContains(std::string_view path, std::string_view part);

// ".GSM" in the name: kGsm; otherwise ".SIG": kSig; otherwise kAsIs.
FileKind KindOf(std::string_view path);
// The temporary file a kind is played from; empty for kAsIs.
std::string TemporaryFileFor(FileKind kind, std::string_view temporaryFolder);

// Where "save as WAV" writes: the chosen name, with ".WAV" appended unless the file's own name
// already contains ".WAV" in any case ("copia" -> "copia.WAV", "x.wav" stays).
std::string SaveDestination(std::string_view chosen);

// The folder of a path, ending in '/': "/a/b.sig" -> "/a/"; "" for a bare name.
std::string FolderOf(std::string_view path);

}  // namespace tellan::player
