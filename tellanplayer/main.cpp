// tellanplayer: plays .wav, .gsm and .sig files. Usage: tellanplayer [FILE]
#include <QApplication>

#include "tellanplayer/player_dialogs.h"
#include "tellanplayer/player_start.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Quarvelle"));
  QApplication::setApplicationName(QStringLiteral("TellanPlayer"));
  QApplication::setDesktopFileName(QStringLiteral("tellanplayer"));

  tellan::player::StartOptions options;
  options.arguments = QApplication::arguments().mid(1);
  tellan::player::PlayerStart start =
      tellan::player::StartPlayer(tellan::player::MakeDesktopDialogs(), options);
  if (!start.window) return 1;
  start.window->show();
  return QApplication::exec();
}
