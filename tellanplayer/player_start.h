#pragma once
// The player's start, apart from main() so tests can run it: one player per user, then the
// control, then the window.
//   1. Another player of this user runs: "O Quarvelle TellanPlayer já está sendo executado"
//      (caption "Aviso"), and no window.
//   2. The control cannot be created through its class id (not registered, or its library does
//      not load): the player says so in its own words, and no window.
//   3. Otherwise the window, with the first argument as the file to open and play.
#include <QString>
#include <QStringList>
#include <memory>

#include "tellanlib200/automation/registry.h"
#include "tellanplayer/player_dialogs.h"
#include "tellanplayer/player_window.h"
#include "tellanplayer/single_instance.h"

namespace tellan::player {

struct StartOptions {
  QStringList arguments;               // the command line after the program's name
  QString lockFile;                    // empty: SingleInstance::DefaultLockFile()
  const Registry* registry = nullptr;  // null: the user's registry
  std::string audioDevice;             // the SDL output device; empty: the default
};

struct PlayerStart {
  std::unique_ptr<SingleInstance> instance;  // held while the window lives
  std::unique_ptr<PlayerWindow> window;      // null: the program ends (the user was told why)
};

PlayerStart StartPlayer(std::unique_ptr<PlayerDialogs> dialogs, const StartOptions& options);

}  // namespace tellan::player
