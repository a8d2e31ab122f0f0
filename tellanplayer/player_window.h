#pragma once
// PlayerWindow: the player's one window. It opens a .wav, .gsm or .sig file, has the control
// convert .gsm and .sig files to a temporary WAV file, plays the result with the media player,
// shows and moves the play position (drawn over the sound's outline), sets the output volume,
// and saves a converted file as WAV.
//
// The children carry the names of the window's parts, so tests and style sheets find them:
// "plyWav" (media buttons "btPlay", "btPause", "btStop"), "cmdAbrir", "cmdSalvar", "lblVolume",
// "mixWaveVolume", "vxsWav", "lblTempoDecorrido", "stbArquivo" (its text in "stbArquivoTexto",
// and "stbSaidaTexto", shown when there is no sound output), and the timer "tmrWav".
//
// Every handler runs guarded: an exception from the media player or the control ends the
// handler where it was thrown and is dropped (DropException), and the window stays as it was;
// only a play that finds no sound output is told in the status bar, and the window goes back to
// stopped, ready to try again.
#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <memory>

#include "tellanplayer/converter.h"
#include "tellanplayer/media_buttons.h"
#include "tellanplayer/media_player.h"
#include "tellanplayer/player_dialogs.h"

class QGroupBox;
class QLabel;
class QSlider;
class QToolButton;

namespace tellan::player {

class PositionSlider;

struct PlayerWindowParts {
  std::unique_ptr<Converter> converter;    // the control's conversions
  std::unique_ptr<PlayerDialogs> dialogs;  // file dialogs and message boxes
  QString temporaryFolder;                 // empty: TemporaryFolder()
  std::string audioDevice;                 // the SDL output device; empty: the default
  QString fileArgument;                    // the file named on the command line; empty: none
};

// `playerState`: what the window believes the play is doing.
enum class PlayerState {
  kStopped = 0,
  kPlaying = 1,
  kPaused = 2,
  kMovedWhileStopped = 3,  // the position was chosen while stopped; Play starts there
};

class PlayerWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit PlayerWindow(PlayerWindowParts parts, QWidget* parent = nullptr);
  ~PlayerWindow() override;

  PlayerState State() const { return playerState_; }
  const QString& OpenedFile() const { return openedFile_; }
  // The folder and name the open dialog will start with.
  const QString& OpenDialogFolder() const { return openFolder_; }
  // True once the start-up work of the first show (volume, file argument) is done.
  bool StartupDone() const { return startupDone_; }
  MediaPlayer& Player() { return player_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildWindow();
  template <class Handler>
  void Guarded(Handler&& handler);
  static void DropException() {}

  // The handlers of the window's parts.
  void windowShown();
  void OnMediaButton(MediaButton button);
  void mediaButtonClicked(MediaButton button);
  void playNotified(NotifyResult result);
  void openButtonClicked();
  void saveButtonClicked();
  void positionTimerTicked();
  void positionSliderMoved(int value);
  void positionSliderPressed();
  void positionSliderReleased();
  void volumeSliderMoved(int value);
  void windowClosing();
  void windowClosed();

  void PrepareFile();
  void ResetControls();
  void SaveAsWave(const QString& chosen);
  // Starts the media player with a notification at the end of the play.
  void StartPlay();
  // Plays (or resumes); without a sound output says so and goes back to stopped.
  void Play();
  // Starts tmrWav unless its interval is 0 (a file of half a second or less).
  void StartTimer();
  void ShowElapsed(int milliseconds);
  void ShowConversionResult(int16_t code);
  void SetFileButtonsEnabled(bool enabled);
  QString TemporaryFolderPath();

  PlayerWindowParts parts_;
  MediaPlayer player_;
  PlayerState playerState_ = PlayerState::kStopped;
  QString openedFile_;
  QString openFolder_;
  int timerInterval_ = 500;
  bool startupDone_ = false;
  bool firstShow_ = true;

  MediaButtons* mediaButtons_ = nullptr;
  QToolButton* openButton_ = nullptr;
  QToolButton* saveButton_ = nullptr;
  QLabel* volumeLabel_ = nullptr;
  QSlider* volumeSlider_ = nullptr;
  QGroupBox* positionGroup_ = nullptr;
  PositionSlider* positionSlider_ = nullptr;
  QLabel* elapsedLabel_ = nullptr;
  QLabel* fileNameLabel_ = nullptr;
  QLabel* noSoundLabel_ = nullptr;
  QTimer* positionTimer_ = nullptr;
};

}  // namespace tellan::player
