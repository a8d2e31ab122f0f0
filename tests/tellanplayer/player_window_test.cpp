// The player window driven as a user drives it, with Qt Test: the real control converts through
// the registry, the media player plays through SDL's disk driver, and the dialogs answer from a
// script.
#include "tellanplayer/player_window.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tellanlib200/audiofiles/gsm_conversion.h"
#include "tellanlib200/audiofiles/sig_conversion.h"
#include "tellanplayer/converter.h"
#include "tellanplayer/player_files.h"
#include "tellanplayer/player_settings.h"
#include "tellanplayer/player_texts.h"
#include "tellanplayer/position_slider.h"
#include "tests/tellanplayer/player_test_support.h"
#include "tests/tellanplayer/qstring_printer.h"
#include "tests/tellanplayer/scripted_dialogs.h"

namespace tellan::player {
namespace {

namespace fs = std::filesystem;
using test::AtVolume;
using test::ConvertedSamples;
using test::RawSamples;
using test::WithoutSilence;

constexpr int kLimit = 30000;  // milliseconds: generous, never a pass criterion
constexpr size_t kLinearHeader = 46;
constexpr size_t kFactHeader = 58;

std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A converter that answers every call with one code.
class FixedConverter final : public Converter {
 public:
  explicit FixedConverter(int16_t code) : code_(code) {}
  int16_t GsmToWave(const std::string&, const std::string&) override { return code_; }
  int16_t Sig2Wave(const std::string&, const std::string&, double) override { return code_; }

 private:
  int16_t code_;
};

class PlayerWindowTest : public ::testing::Test {
 protected:
  PlayerWindowTest() {
    fs::create_directories(temporary_);
    fs::create_directories(recordings_);
  }

  std::unique_ptr<PlayerWindow> MakeWindow(const QString& argument = {},
                                           std::unique_ptr<Converter> converter = nullptr) {
    PlayerWindowParts parts;
    parts.converter =
        converter ? std::move(converter) : ControlConverter::Create(Registry::Default());
    parts.dialogs = std::make_unique<test::ScriptedDialogs>(script_);
    parts.temporaryFolder = Q(temporary_.string());
    parts.audioDevice = audioDevice_;
    parts.fileArgument = argument;
    auto window = std::make_unique<PlayerWindow>(std::move(parts));
    window->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->StartupDone(); }, kLimit));
    return window;
  }

  template <class T>
  static T* Find(PlayerWindow& window, const char* name) {
    T* child = window.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  static MediaButtons* Buttons(PlayerWindow& w) { return Find<MediaButtons>(w, "plyWav"); }
  static PositionSlider* Slider(PlayerWindow& w) { return Find<PositionSlider>(w, "vxsWav"); }
  static QToolButton* OpenButton(PlayerWindow& w) { return Find<QToolButton>(w, "cmdAbrir"); }
  static QToolButton* SaveButton(PlayerWindow& w) { return Find<QToolButton>(w, "cmdSalvar"); }
  static QString Elapsed(PlayerWindow& w) { return Find<QLabel>(w, "lblTempoDecorrido")->text(); }
  static QTimer* Timer(PlayerWindow& w) { return Find<QTimer>(w, "tmrWav"); }

  static void Click(PlayerWindow& w, MediaButton button) {
    QTest::mouseClick(Buttons(w)->Button(button), Qt::LeftButton);
  }
  void Open(PlayerWindow& w, const std::string& path) {
    script_->openAnswer = Q(path);
    QTest::mouseClick(OpenButton(w), Qt::LeftButton);
  }
  // Takes hold of the position slider at `value` and lets go there, as a click on it does.
  static void Seek(PlayerWindow& w, int value) {
    PositionSlider* slider = Slider(w);
    const QPoint at(slider->XForValue(value), slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, at);
  }
  static bool WaitForTheEnd(PlayerWindow& w) {
    return QTest::qWaitFor(
        [&] {
          return w.State() == PlayerState::kStopped && w.Player().Mode() == PlayerMode::Stopped;
        },
        kLimit);
  }
  // The window at rest after a play: what "stopped" looks like.
  static void ExpectStopped(PlayerWindow& w, bool saveEnabled) {
    EXPECT_EQ(w.State(), PlayerState::kStopped);
    EXPECT_EQ(Buttons(w)->EnabledButtons(), kPlayButton);
    EXPECT_TRUE(OpenButton(w)->isEnabled());
    EXPECT_EQ(SaveButton(w)->isEnabled(), saveEnabled);
    EXPECT_EQ(Slider(w)->Value(), 0);
    EXPECT_EQ(Elapsed(w), "00:00:00");
    EXPECT_FALSE(Timer(w)->isActive());
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
  }
  static void ExpectPlaying(PlayerWindow& w) {
    EXPECT_EQ(w.State(), PlayerState::kPlaying);
    EXPECT_EQ(w.Player().Mode(), PlayerMode::Playing);
    EXPECT_EQ(Buttons(w)->EnabledButtons(), kPauseButton | kStopButton);
    EXPECT_FALSE(OpenButton(w)->isEnabled());
    EXPECT_FALSE(SaveButton(w)->isEnabled());
    EXPECT_EQ(w.cursor().shape(), Qt::BusyCursor);
  }

  // A SIG recording of `milliseconds` and the WAV that Sig2Wave makes of it with gain 2.
  std::string MakeSig(const std::string& name, int milliseconds) {
    const std::string path = (recordings_ / name).string();
    test::WriteSig(path, test::MuLawSignal(static_cast<size_t>(milliseconds) * 8));
    return path;
  }
  std::vector<int16_t> SigAsPlayed(const std::string& sig) {
    const std::string reference = (folder_.path() / "reference.wav").string();
    EXPECT_EQ(Sig2Wave(sig, reference, 2.0), 0);
    return ConvertedSamples(reference, kLinearHeader);
  }
  std::string SigTemporary() const { return (temporary_ / kSigTemporaryName).string(); }

  test::TempFolder folder_;
  const fs::path temporary_ = folder_.path() / "tmp";
  const fs::path recordings_ = folder_.path() / "rec";
  const std::string output_ = folder_.File("output.raw");
  std::string audioDevice_ = output_;  // the disk driver's output file
  std::shared_ptr<test::DialogScript> script_ = std::make_shared<test::DialogScript>();
};

TEST_F(PlayerWindowTest, TheWindowAtStart) {
  auto w = MakeWindow();
  EXPECT_EQ(w->windowTitle(), "Quarvelle TellanPlayer - Vr1.5.0.0 - Wav - Gsm - Sig");
  const std::pair<const char*, const char*> hints[] = {
      {"btPlay", texts::kHintPlayer},     {"cmdAbrir", texts::kHintOpen},
      {"cmdSalvar", texts::kHintSave},    {"mixWaveVolume", texts::kHintVolume},
      {"vxsWav", texts::kHintPosition},   {"lblTempoDecorrido", texts::kHintElapsed},
      {"stbArquivo", texts::kHintStatus},
  };
  for (const auto& [name, hint] : hints) {
    EXPECT_EQ(Find<QWidget>(*w, name)->toolTip(), QString::fromUtf8(hint)) << name;
  }
  EXPECT_EQ(Find<QLabel>(*w, "lblVolume")->text(), " Volume >>");
  EXPECT_EQ(Buttons(*w)->EnabledButtons(), kNoButtons);
  EXPECT_TRUE(OpenButton(*w)->isEnabled());
  EXPECT_FALSE(SaveButton(*w)->isEnabled());
  EXPECT_FALSE(Slider(*w)->isEnabled());
  EXPECT_EQ(Slider(*w)->Maximum(), 1);
  EXPECT_EQ(Elapsed(*w), "00:00:00");
  auto* volume = Find<QSlider>(*w, "mixWaveVolume");
  EXPECT_EQ(volume->minimum(), 0);
  EXPECT_EQ(volume->maximum(), 254);
  EXPECT_EQ(volume->singleStep(), 7);
  EXPECT_EQ(volume->value(), w->Player().Volume());
  EXPECT_FALSE(Timer(*w)->isActive());
  EXPECT_EQ(Timer(*w)->interval(), 500);
}

// Opening a .sig file converts it with gain 2 to the temporary file and plays that at the
// volume chosen; at the end the window is back at rest, with Save enabled.
TEST_F(PlayerWindowTest, OpensASigFileConvertedWithGainTwoAndPlaysItToTheEnd) {
  auto w = MakeWindow();
  Find<QSlider>(*w, "mixWaveVolume")->setValue(127);
  EXPECT_EQ(w->Player().Volume(), 127);
  const std::string sig = MakeSig("call.sig", 500);
  Open(*w, sig);

  ExpectPlaying(*w);
  EXPECT_EQ(Find<QLabel>(*w, "stbArquivoTexto")->text(), Q(sig));
  EXPECT_EQ(w->statusBar()->toolTip(), Q(sig));
  EXPECT_EQ(w->Player().FileName(), SigTemporary());
  EXPECT_EQ(Slider(*w)->Maximum(), 500);
  const std::vector<int16_t> expected = SigAsPlayed(sig);
  EXPECT_EQ(ConvertedSamples(SigTemporary(), kLinearHeader), expected);
  // The gain matters: gain 1 would give other samples.
  const std::string gainOne = folder_.File("gain1.wav");
  ASSERT_EQ(Sig2Wave(sig, gainOne, 1.0), 0);
  EXPECT_NE(ConvertedSamples(gainOne, kLinearHeader), expected);

  ASSERT_TRUE(WaitForTheEnd(*w));
  ExpectStopped(*w, true);
  EXPECT_EQ(WithoutSilence(RawSamples(output_)), WithoutSilence(AtVolume(expected, 127)));
}

// The end of a play resets the window; Save is offered for the files that are converted only.
TEST_F(PlayerWindowTest, PlayingToTheEndResetsTheWindow) {
  const std::string wav = (recordings_ / "a.wav").string();
  test::WriteLinearWav(wav, test::TestSignal(1600), 8000);
  const std::string gsm = (recordings_ / "a.GSM").string();
  test::WriteGsm(gsm, test::TestSignal(1600));
  const std::pair<std::string, bool> cases[] = {
      {wav, false}, {gsm, true}, {MakeSig("a.sig", 200), true}};
  auto w = MakeWindow();
  for (const auto& [file, saveEnabled] : cases) {
    SCOPED_TRACE(file);
    Open(*w, file);
    ExpectPlaying(*w);
    ASSERT_TRUE(WaitForTheEnd(*w));
    ExpectStopped(*w, saveEnabled);
  }
}

// Pause holds the play; Play goes on from there without converting again. The timer moves the
// slider while the file plays.
TEST_F(PlayerWindowTest, PauseHoldsThePlayAndPlayResumesWithoutConverting) {
  auto w = MakeWindow();
  int furthest = 0;
  QObject::connect(Slider(*w), &PositionSlider::ValueChanged,
                   [&furthest](int value) { furthest = std::max(furthest, value); });
  const std::string sig = MakeSig("long.sig", 1000);
  Open(*w, sig);
  EXPECT_EQ(Timer(*w)->interval(), 1);

  Click(*w, MediaButton::kPause);
  EXPECT_EQ(w->State(), PlayerState::kPaused);
  EXPECT_EQ(w->Player().Mode(), PlayerMode::Paused);
  EXPECT_EQ(Buttons(*w)->EnabledButtons(), kPlayButton | kStopButton);
  EXPECT_FALSE(OpenButton(*w)->isEnabled());
  EXPECT_FALSE(SaveButton(*w)->isEnabled());
  EXPECT_FALSE(Timer(*w)->isActive());
  EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);

  fs::remove(SigTemporary());
  Click(*w, MediaButton::kPlay);
  ExpectPlaying(*w);
  EXPECT_TRUE(Timer(*w)->isActive());
  EXPECT_FALSE(fs::exists(SigTemporary())) << "no second conversion";
  ASSERT_TRUE(WaitForTheEnd(*w));
  EXPECT_GT(furthest, 0) << "the timer moved the slider";
  EXPECT_EQ(WithoutSilence(RawSamples(output_)), WithoutSilence(SigAsPlayed(sig)));
}

// While stopped, the first release of the slider prepares the file again and moves the player
// (state 3); the second does not move it; Play starts from the first position chosen, without
// converting.
TEST_F(PlayerWindowTest, SeekingTwiceWhileStoppedMovesThePlayerOnce) {
  auto w = MakeWindow();
  const std::string sig = MakeSig("call.sig", 500);
  Open(*w, sig);
  ASSERT_TRUE(WaitForTheEnd(*w));

  fs::remove(SigTemporary());
  Seek(*w, 200);
  const int first = Slider(*w)->Value();
  EXPECT_NEAR(first, 200, 5);
  EXPECT_EQ(w->State(), PlayerState::kMovedWhileStopped);
  EXPECT_TRUE(fs::exists(SigTemporary())) << "the release prepared the file again";
  EXPECT_EQ(w->Player().Mode(), PlayerMode::Stopped);
  EXPECT_EQ(w->Player().Position(), first);
  EXPECT_EQ(Elapsed(*w), "00:00:00");

  fs::remove(SigTemporary());
  Seek(*w, 400);
  EXPECT_NEAR(Slider(*w)->Value(), 400, 5);
  EXPECT_EQ(w->State(), PlayerState::kMovedWhileStopped);
  EXPECT_EQ(w->Player().Position(), first) << "the second release does not move the player";
  EXPECT_FALSE(fs::exists(SigTemporary()));

  Click(*w, MediaButton::kPlay);
  ExpectPlaying(*w);
  EXPECT_FALSE(fs::exists(SigTemporary())) << "Play after a move does not convert again";
  ASSERT_TRUE(WaitForTheEnd(*w));
  ExpectStopped(*w, true);
  std::vector<int16_t> expected = SigAsPlayed(sig);
  expected.erase(expected.begin(), expected.begin() + first * 8);
  EXPECT_EQ(WithoutSilence(RawSamples(output_)), WithoutSilence(expected));
}

// Moving the position while playing goes on playing from there; while paused it stays paused
// and Play goes on from the new place.
TEST_F(PlayerWindowTest, SeekingWhilePlayingOrPausedMovesThePlay) {
  auto w = MakeWindow();
  const std::string wav = (recordings_ / "a.wav").string();
  const std::vector<int16_t> signal = test::TestSignal(8000);
  test::WriteLinearWav(wav, signal, 8000);
  Open(*w, wav);
  Seek(*w, 600);
  const int chosen = Slider(*w)->Value();
  ExpectPlaying(*w);
  ASSERT_TRUE(WaitForTheEnd(*w));
  EXPECT_EQ(WithoutSilence(RawSamples(output_)),
            std::vector<int16_t>(signal.begin() + chosen * 8, signal.end()));

  Click(*w, MediaButton::kPlay);
  Click(*w, MediaButton::kPause);
  Seek(*w, 900);
  const int later = Slider(*w)->Value();
  EXPECT_EQ(w->State(), PlayerState::kPaused);
  EXPECT_EQ(w->Player().Mode(), PlayerMode::Paused);
  EXPECT_EQ(w->Player().Position(), later);
  Click(*w, MediaButton::kPlay);
  ASSERT_TRUE(WaitForTheEnd(*w));
  const std::vector<int16_t> played = WithoutSilence(RawSamples(output_));
  const std::vector<int16_t> tail(signal.begin() + later * 8, signal.end());
  ASSERT_GE(played.size(), tail.size());
  EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), played.rbegin()));
}

TEST_F(PlayerWindowTest, StopEndsThePlayAndResetsTheWindow) {
  auto w = MakeWindow();
  Open(*w, MakeSig("long.sig", 2000));
  Click(*w, MediaButton::kStop);
  EXPECT_EQ(w->Player().Mode(), PlayerMode::Stopped);
  ExpectStopped(*w, true);
  // The stop's own notification changes nothing.
  QTest::qWait(0);
  ExpectStopped(*w, true);
}

// A .gsm file plays as GsmToWave decodes it. Saving it under "copia" writes "copia.WAV", as
// GsmToWave makes it; a file of the name with ".WAV" added is replaced only when the user agrees.
TEST_F(PlayerWindowTest, SavesAGsmFileAsWave) {
  auto w = MakeWindow();
  const std::string gsm = (recordings_ / "call.gsm").string();
  test::WriteGsm(gsm, test::TestSignal(1600));
  Open(*w, gsm);
  ASSERT_TRUE(WaitForTheEnd(*w));
  const std::string reference = folder_.File("reference.wav");
  ASSERT_EQ(GsmToWave(gsm, reference), 0);
  // What played is the decoded GSM behind its 58-byte header.
  EXPECT_EQ(WithoutSilence(RawSamples(output_)),
            WithoutSilence(ConvertedSamples(reference, kFactHeader)));

  fs::create_directories(folder_.path() / "out");
  const std::string chosen = (folder_.path() / "out" / "copia").string();
  script_->saveAnswer = Q(chosen);
  QTest::mouseClick(SaveButton(*w), Qt::LeftButton);
  EXPECT_EQ(script_->saveFolder, Q(recordings_.string() + "/"));
  EXPECT_FALSE(fs::exists(chosen));
  EXPECT_EQ(Bytes(chosen + ".WAV"), Bytes(reference));
  EXPECT_TRUE(script_->messages.empty());
  EXPECT_TRUE(script_->questions.empty());

  test::WriteBytes(chosen + ".WAV", {'k', 'e', 'e', 'p'});
  script_->yes = false;
  QTest::mouseClick(SaveButton(*w), Qt::LeftButton);
  EXPECT_EQ(script_->questions.size(), 1u);
  EXPECT_EQ(Bytes(chosen + ".WAV"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  script_->yes = true;
  QTest::mouseClick(SaveButton(*w), Qt::LeftButton);
  EXPECT_EQ(Bytes(chosen + ".WAV"), Bytes(reference));
}

// Each failing result shows its text in an "Erro" box; nothing plays afterwards, not even an
// older conversion left in the temporary file.
TEST_F(PlayerWindowTest, ConversionErrorsShowTheirMessageAndPlayNothing) {
  struct Case {
    const char* name;
    int16_t code;  // from a converter that always answers this; 0: the real control
    std::string file;
    const char* text;  // null: no message
  };
  const std::string shortSig = (recordings_ / "short.sig").string();
  test::WriteBytes(shortSig, std::vector<uint8_t>(100, 0xFF));
  const std::string badGsm = (recordings_ / "bad.gsm").string();
  std::vector<uint8_t> bad(302, ' ');
  bad.resize(302 + 33, 0x00);  // a frame without the codec's signature
  test::WriteBytes(badGsm, bad);
  const std::string anyGsm = (recordings_ / "x.gsm").string();
  test::WriteBytes(anyGsm, {0});
  const Case cases[] = {
      {"source", 1, anyGsm, "Não é possivel abrir o arquivo de origem!"},
      {"destination", 2, anyGsm, "Não é possivel abrir o arquivo de destino!"},
      {"frame", 3, anyGsm, "Erro de conversão. Frame incompleto ou inválido!"},
      {"write", 4, anyGsm,
       "Erro durante a conversão. Não foi possivel escrever no arquivo de destino!"},
      {"codec", -1, anyGsm, nullptr},
      {"control: SIG shorter than its header", 0, shortSig,
       "Não é possivel abrir o arquivo de origem!"},
      {"control: GSM frame without signature", 0, badGsm,
       "Erro de conversão. Frame incompleto ou inválido!"},
  };
  // An earlier conversion waits in the temporary files.
  for (const char* name : {kGsmTemporaryName, kSigTemporaryName}) {
    test::WriteLinearWav((temporary_ / name).string(), test::TestSignal(800), 8000);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script_->messages.clear();
    fs::remove(output_);
    auto w = MakeWindow({}, c.code != 0 ? std::make_unique<FixedConverter>(c.code) : nullptr);
    if (c.code == 0) {
      for (const char* name : {kGsmTemporaryName, kSigTemporaryName}) {
        test::WriteLinearWav((temporary_ / name).string(), test::TestSignal(800), 8000);
      }
    }
    Open(*w, c.file);
    if (c.text == nullptr) {
      EXPECT_TRUE(script_->messages.empty());
    } else {
      ASSERT_EQ(script_->messages.size(), 1u);
      EXPECT_EQ(script_->messages[0].caption, "Erro");
      EXPECT_EQ(script_->messages[0].icon, MessageIcon::kError);
      EXPECT_EQ(script_->messages[0].text, QString::fromUtf8(c.text));
    }
    EXPECT_EQ(w->Player().Mode(), PlayerMode::NotReady);
    EXPECT_EQ(w->State(), PlayerState::kStopped);
    EXPECT_FALSE(Slider(*w)->isEnabled());
    EXPECT_EQ(Buttons(*w)->EnabledButtons(), kPlayButton) << "Play tries again";
    EXPECT_TRUE(OpenButton(*w)->isEnabled());
    EXPECT_FALSE(fs::exists(output_)) << "nothing reached the sound output";
  }
}

// A file named on the command line opens and plays at start; one that does not exist only
// shows in the status bar.
// Without a sound output the window says so in its status bar and stays usable: at rest as after
// a play, and Play tries again (here once the disk driver's folder is there).
TEST_F(PlayerWindowTest, WithoutASoundOutputTheStatusBarSaysSo) {
  audioDevice_ = folder_.File("later/output.raw");
  const std::string wav = (recordings_ / "a.wav").string();
  test::WriteLinearWav(wav, test::TestSignal(1600), 8000);
  auto w = MakeWindow(Q(wav));
  auto* noSound = Find<QLabel>(*w, "stbSaidaTexto");
  ExpectStopped(*w, false);
  EXPECT_TRUE(noSound->isVisible());
  EXPECT_TRUE(
      noSound->text().startsWith(QString::fromUtf8("Sem saída de som (cannot open the "
                                                   "sound output: ")))
      << noSound->text().toStdString();
  EXPECT_EQ(Find<QLabel>(*w, "stbArquivoTexto")->text(), Q(wav));

  Open(*w, wav);  // the same through the open button
  ExpectStopped(*w, false);
  EXPECT_TRUE(noSound->isVisible());

  fs::create_directories(folder_.path() / "later");
  Click(*w, MediaButton::kPlay);
  ExpectPlaying(*w);
  EXPECT_FALSE(noSound->isVisible());
  ASSERT_TRUE(WaitForTheEnd(*w));
  ExpectStopped(*w, false);
}

TEST_F(PlayerWindowTest, AFileOnTheCommandLine) {
  const std::string sig = MakeSig("call.sig", 3000);
  {
    auto w = MakeWindow(Q(sig));
    ExpectPlaying(*w);
    EXPECT_EQ(w->OpenedFile(), Q(sig));
    EXPECT_EQ(w->OpenDialogFolder(), Q(recordings_.string()));
    EXPECT_EQ(Find<QLabel>(*w, "stbArquivoTexto")->text(), Q(sig));
    Click(*w, MediaButton::kStop);
    ExpectStopped(*w, true);
  }
  fs::remove(output_);
  const std::string missing = (recordings_ / "missing.sig").string();
  auto w = MakeWindow(Q(missing));
  EXPECT_EQ(Find<QLabel>(*w, "stbArquivoTexto")->text(), Q(missing));
  EXPECT_EQ(w->statusBar()->toolTip(), Q(missing));
  EXPECT_EQ(Buttons(*w)->EnabledButtons(), kNoButtons);
  EXPECT_FALSE(Slider(*w)->isEnabled());
  EXPECT_EQ(w->Player().Mode(), PlayerMode::NotReady);
  EXPECT_EQ(w->State(), PlayerState::kStopped);
  EXPECT_TRUE(OpenButton(*w)->isEnabled());
  EXPECT_TRUE(script_->messages.empty());
  EXPECT_FALSE(fs::exists(output_));
}

// Opening a file that does not exist updates the status bar only.
TEST_F(PlayerWindowTest, OpeningAMissingFile) {
  auto w = MakeWindow();
  const std::string missing = (recordings_ / "gone.wav").string();
  Open(*w, missing);
  EXPECT_EQ(Find<QLabel>(*w, "stbArquivoTexto")->text(), Q(missing));
  EXPECT_EQ(Buttons(*w)->EnabledButtons(), kNoButtons);
  EXPECT_FALSE(Slider(*w)->isEnabled());
  EXPECT_EQ(w->Player().Mode(), PlayerMode::NotReady);
  EXPECT_FALSE(fs::exists(output_));
}

// The folder of the last opened file is kept for the next start; without one the dialog starts
// where it likes.
TEST_F(PlayerWindowTest, TheLastFolderIsKept) {
  QSettings(QSettings::NativeFormat, QSettings::UserScope, "Quarvelle", "TellanPlayer").clear();
  {
    auto w = MakeWindow();
    QTest::mouseClick(OpenButton(*w), Qt::LeftButton);  // cancelled
    EXPECT_EQ(script_->opens, 1);
    EXPECT_EQ(script_->openFolder, "");
    w->close();
  }
  EXPECT_FALSE(ReadLastPath().has_value()) << "nothing opened, nothing stored";
  {
    auto w = MakeWindow();
    Open(*w, MakeSig("call.sig", 200));
    ASSERT_TRUE(WaitForTheEnd(*w));
    w->close();
  }
  ASSERT_TRUE(ReadLastPath().has_value());
  EXPECT_EQ(*ReadLastPath(), Q(recordings_.string() + "/"));
  auto w = MakeWindow();
  script_->openAnswer.clear();
  QTest::mouseClick(OpenButton(*w), Qt::LeftButton);
  EXPECT_EQ(script_->openFolder, Q(recordings_.string() + "/"));
}

// The timer follows the length (length / 1000 ms), and not at all for half a second or less;
// the label shows the slider's value in whole seconds, halves to even.
TEST_F(PlayerWindowTest, TheTimerAndTheElapsedTime) {
  const std::pair<int, int> cases[] = {{500, 0}, {1500, 2}, {60000, 60}};
  auto w = MakeWindow();
  for (const auto& [length, interval] : cases) {
    SCOPED_TRACE(length);
    const std::string wav = (recordings_ / ("t" + std::to_string(length) + ".wav")).string();
    test::WriteLinearWav(wav, test::TestSignal(static_cast<size_t>(length) * 8), 8000);
    Open(*w, wav);
    EXPECT_EQ(Timer(*w)->interval(), interval);
    EXPECT_EQ(Timer(*w)->isActive(), interval > 0);
    Click(*w, MediaButton::kStop);
  }
  Slider(*w)->SetValue(1500);
  EXPECT_EQ(Elapsed(*w), "00:00:02");
  Slider(*w)->SetValue(2500);
  EXPECT_EQ(Elapsed(*w), "00:00:02");
  Slider(*w)->SetValue(499);
  EXPECT_EQ(Elapsed(*w), "00:00:00");
}

TEST(PlayerTemporaryFolder, IsPrivateToTheUser) {
  const QString folder = TemporaryFolder();
  EXPECT_EQ(folder, QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME")) + "/tellanplayer");
  EXPECT_EQ(fs::status(folder.toStdString()).permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
}  // namespace tellan::player
