// The player's start: one per user, the control from the registry, then the window.
#include "tellanplayer/player_start.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include "tellanlib200/automation/registry.h"
#include "tellanplayer/player_texts.h"
#include "tests/tellanplayer/player_test_support.h"
#include "tests/tellanplayer/qstring_printer.h"
#include "tests/tellanplayer/scripted_dialogs.h"

namespace tellan::player {
namespace {

// Each test has its own folder, so its lock file cannot collide with another test's, while
// repeated starts inside one test compete for the same lock.
class PlayerStartTest : public ::testing::Test {
 protected:
  PlayerStart Start(const Registry* registry = nullptr) {
    StartOptions options;
    options.lockFile = QString::fromStdString(folder_.File("player.lock"));
    options.registry = registry;
    options.audioDevice = folder_.File("output.raw");
    return StartPlayer(std::make_unique<test::ScriptedDialogs>(script_), options);
  }

  test::TempFolder folder_;
  // StartPlayer takes the dialogs away in a unique_ptr; the shared script stays here, so the
  // messages can be read even when the start yields no window.
  std::shared_ptr<test::DialogScript> script_ = std::make_shared<test::DialogScript>();
};

TEST_F(PlayerStartTest, OnePlayerPerUser) {
  // This result must stay alive until it is reassigned below: it holds the lock that makes the
  // second start fail.
  PlayerStart first = Start();
  ASSERT_NE(first.window, nullptr);
  EXPECT_EQ(first.window->windowTitle(), "Quarvelle TellanPlayer - Vr1.5.0.0 - Wav - Gsm - Sig");
  EXPECT_TRUE(script_->messages.empty());

  PlayerStart second = Start();
  EXPECT_EQ(second.window, nullptr);
  ASSERT_EQ(script_->messages.size(), 1u);
  EXPECT_EQ(script_->messages[0].caption, "Aviso");
  EXPECT_EQ(script_->messages[0].text,
            QString::fromUtf8("O Quarvelle TellanPlayer já está sendo executado"));
  EXPECT_EQ(script_->messages[0].icon, MessageIcon::kError);

  // Once the first player ends, the next one starts.
  first = PlayerStart{};
  PlayerStart third = Start();
  EXPECT_NE(third.window, nullptr);
}

TEST_F(PlayerStartTest, AnUnregisteredControlEndsTheStartWithItsReason) {
  // Nothing is written under this path, so the start finds no registration for the control.
  const Registry empty(folder_.path() / "empty" / "registry");
  PlayerStart start = Start(&empty);
  EXPECT_EQ(start.window, nullptr);
  EXPECT_EQ(start.instance, nullptr) << "the lock goes with the program";
  ASSERT_EQ(script_->messages.size(), 1u);
  EXPECT_EQ(script_->messages[0].caption, "Erro");
  EXPECT_EQ(script_->messages[0].text, QString::fromUtf8(texts::kControlNotRegistered));

  // A registration whose library is gone: the loader's reason is shown.
  Registry broken(folder_.path() / "broken" / "registry");
  // Only the library's path is registered, and no such file exists, so this start gets past the
  // not-registered case and fails at loading.
  ASSERT_EQ(broken.Update([](RegistryStore& store) {
    const std::string key = "CLSID\\{7C703783-35CE-406F-8069-A756E6F01A45}";
    store.SetValue(key + "\\InprocServer32", "", "/nonexistent/libtellanlib200.so");
    return S_OK;
  }),
            S_OK);
  // Both starts report into the same script; without the clear the count below would be 2.
  script_->messages.clear();
  start = Start(&broken);
  EXPECT_EQ(start.window, nullptr);
  ASSERT_EQ(script_->messages.size(), 1u);
  // Only the beginning and the path are compared, since the rest of the reason comes from the
  // loader.
  EXPECT_TRUE(script_->messages[0].text.startsWith(QString::fromUtf8("Não foi possível criar")))
      << script_->messages[0].text.toStdString();
  EXPECT_TRUE(script_->messages[0].text.contains("/nonexistent/libtellanlib200.so"))
      << script_->messages[0].text.toStdString();
}

}  // namespace
}  // namespace tellan::player
