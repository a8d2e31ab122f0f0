#pragma once
// PlayerWindow: the player's one window. It opens a .wav, .gsm or .sig file, has the control
// convert .gsm and .sig files to a temporary WAV file, plays the result with the media player,
// shows and moves the play position (drawn over the sound's outline), sets the output volume,
// and saves a converted file as WAV.
//
// The children carry the names of the window's parts, so tests and style sheets find them:
// "plyWav" (media buttons "btPlay", "btPause", "btStop"), "cmdAbrir", "cmdSalvar", "lblVolume",
// "mixWaveVolume", "vxsWav", "lblTempoDecorrido", "stbArquivo" (its text in "stbArquivoTexto"),
// and the timer "tmrWav".
//
// Every handler runs guarded: an exception from the media player or the control ends the
// handler where it was thrown and is dropped (TrataExcecao), and the window stays as it was.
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
  static void TrataExcecao() {}

  // The handlers of the window's parts.
  void FormShow();
  void OnMediaButton(MediaButton button);
  void plyWavClick(MediaButton button);
  void plyWavNotify(NotifyResult result);
  void cmdAbrirClick();
  void cmdSalvarClick();
  void tmrWavTimer();
  void vxsWavChange(int value);
  void vxsWavMouseDown();
  void vxsWavChanged();
  void mixWaveVolumeChange(int value);
  void FormCloseQuery();
  void FormClose();

  void PrepareFile();
  void ResetControls();
  void SaveAsWave(const QString& chosen);
  // Starts the media player with a notification at the end of the play.
  void StartPlay();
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

  MediaButtons* plyWav_ = nullptr;
  QToolButton* cmdAbrir_ = nullptr;
  QToolButton* cmdSalvar_ = nullptr;
  QLabel* lblVolume_ = nullptr;
  QSlider* mixWaveVolume_ = nullptr;
  QGroupBox* grpPosicao_ = nullptr;
  PositionSlider* vxsWav_ = nullptr;
  QLabel* lblTempoDecorrido_ = nullptr;
  QLabel* stbArquivoTexto_ = nullptr;
  QTimer* tmrWav_ = nullptr;
};

}  // namespace tellan::player
