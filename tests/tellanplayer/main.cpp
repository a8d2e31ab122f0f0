// The player's test program. Before anything starts it gives the process a world of its own:
// private XDG folders (registry, settings, cache, runtime), the library registered there, SDL's
// disk driver for sound, and Qt's off-screen platform when there is no display.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <iostream>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>

#include "tellanlib200/automation/object_client.h"
#include "tests/tellanplayer/player_test_support.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);

  tellan::player::test::TempFolder world;
  for (const char* name :
       {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    const std::filesystem::path folder = world.path() / name;
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    ::setenv(name, folder.c_str(), 1);
  }
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  const char* display = ::getenv("DISPLAY");
  if ((display == nullptr || *display == '\0') && ::getenv("QT_QPA_PLATFORM") == nullptr) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }

  std::string error;
  if (tellan::RegisterLibrary(TELLANLIB200_PATH, &error) != tellan::S_OK) {
    std::cerr << "cannot register " << TELLANLIB200_PATH << ": " << error << "\n";
    return 1;
  }

  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
