// tellanplayer: plays .wav, .gsm and .sig files. Usage: tellanplayer [FILE]
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "tellanplayer/player_dialogs.h"
#include "tellanplayer/player_start.h"

namespace {

constexpr const char* kUsage =
    "usage: tellanplayer [FILE]\n"
    "Plays .wav, .gsm and .sig voice recordings in one window; FILE is opened and played at\n"
    "start. The control converts .gsm and .sig files for playing and saving as WAV: register it\n"
    "(tellanreg register LIBDIR/libtellanlib200.so.2). One player runs per user; a second start\n"
    "only says so. The last folder used is kept in ~/.config/Quarvelle/TellanPlayer.conf.\n"
    "  --help   this text\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt starts, so it works without a display.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  QApplication app(argc, argv);
  // A QSettings made without names takes them from here, and they match the
  // Quarvelle/TellanPlayer.conf path in the usage text, so they are set before StartPlayer runs.
  QApplication::setOrganizationName(QStringLiteral("Quarvelle"));
  QApplication::setApplicationName(QStringLiteral("TellanPlayer"));
  QApplication::setDesktopFileName(QStringLiteral("tellanplayer"));

  tellan::player::StartOptions options;
  // QApplication has already taken out the options Qt handles itself, such as -platform; mid(1)
  // drops the program name.
  options.arguments = QApplication::arguments().mid(1);
  // Declared after app and so destroyed before it: whatever start owns is gone while QApplication
  // still exists, as widgets require.
  tellan::player::PlayerStart start =
      tellan::player::StartPlayer(tellan::player::MakeDesktopDialogs(), options);
  // Without a window the event loop would have nothing to end it, so the program exits with 1
  // here.
  if (!start.window) return 1;
  start.window->show();
  return QApplication::exec();
}
