// tellanplayer_screenshot: makes the picture of the player window shown in the README. It runs
// the real window on a private world (registry, settings, cache), opens a made-up SIG recording
// through the control, holds the play part way and grabs the screen where the window is. Run it
// under a virtual display: scripts/player-screenshot.sh.
//
// Usage: tellanplayer_screenshot OUT.png
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <numbers>
#include <stdlib.h>
#include <sys/stat.h>

#include "tellanlib200/audiofiles/mulaw.h"
#include "tellanlib200/automation/object_client.h"
#include "tellanplayer/converter.h"
#include "tellanplayer/player_window.h"
#include "tellanplayer/position_slider.h"
#include "tests/tellanplayer/player_test_support.h"

namespace {

// Something that looks like a few spoken phrases: syllables of a voiced sound with pauses
// between the phrases.
std::vector<uint8_t> SpokenLikeMuLaw(int seconds) {
  std::vector<uint8_t> bytes;
  const int total = seconds * 8000;
  for (int i = 0; i < total; ++i) {
    const double t = i / 8000.0;
    const double phrase = std::fmod(t, 3.1);
    const double inPhrase = phrase < 2.3 ? 1.0 : 0.0;
    const double syllable = std::pow(std::fabs(std::sin(3.1 * std::numbers::pi * t)), 1.5);
    const double swell = 0.55 + 0.45 * std::sin(0.9 * t);
    const double voice = std::sin(2 * std::numbers::pi * 140 * t) +
                         0.5 * std::sin(2 * std::numbers::pi * 280 * t) +
                         0.25 * std::sin(2 * std::numbers::pi * 610 * t);
    const double noise = 0.02 * std::sin(2 * std::numbers::pi * 1770 * t + 3 * std::sin(t));
    const double value = 9000 * (inPhrase * syllable * swell * voice + noise);
    bytes.push_back(tellan::MuLawEncode(static_cast<int16_t>(std::lround(value))));
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tellanplayer_screenshot OUT.png\n";
    return 2;
  }
  const std::string out = std::filesystem::absolute(argv[1]).string();
  tellan::player::test::TempFolder world;
  for (const char* name :
       {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    const std::filesystem::path folder = world.path() / name;
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    ::setenv(name, folder.c_str(), 1);
  }
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  std::string error;
  if (tellan::RegisterLibrary(TELLANLIB200_PATH, &error) != tellan::S_OK) {
    std::cerr << "cannot register the control: " << error << "\n";
    return 1;
  }

  const std::filesystem::path recordings = world.path() / "gravacoes";
  std::filesystem::create_directories(recordings);
  const std::string sig = (recordings / "ramal-204.sig").string();
  tellan::player::test::WriteSig(sig, SpokenLikeMuLaw(12));

  QApplication app(argc, argv);
  tellan::player::PlayerWindowParts parts;
  parts.converter = tellan::player::ControlConverter::Create(tellan::Registry::Default());
  parts.audioDevice = (world.path() / "output.raw").string();
  parts.fileArgument = QString::fromStdString(sig);
  tellan::player::PlayerWindow window(std::move(parts));
  window.show();
  if (!QTest::qWaitForWindowExposed(&window) ||
      !QTest::qWaitFor([&] { return window.StartupDone(); }, 30000)) {
    std::cerr << "the window did not come up\n";
    return 1;
  }
  // Hold the play and move it to 5.2 s, as a user does with the slider.
  QTest::mouseClick(window.findChild<QToolButton*>("btPause"), Qt::LeftButton);
  auto* slider = window.findChild<tellan::player::PositionSlider*>("vxsWav");
  const QPoint at(slider->XForValue(5200), slider->height() / 2);
  QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, at);
  QTest::qWait(300);  // let every part repaint before the grab

  const QRect frame = window.frameGeometry();
  const QPixmap shot =
      window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  if (shot.isNull() || !shot.save(QString::fromStdString(out), "PNG")) {
    std::cerr << "cannot write " << out << "\n";
    return 1;
  }
  std::cout << out << "\n";
  window.close();
  return 0;
}
