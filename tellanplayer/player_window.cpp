/*
 * Runs the player's window: buttons, sliders, a timer and the media player's notifications all act
 * on one opened file and one state, playerState_. PrepareFile() closes the player, converts a GSM
 * or SIG file to a temporary WAV and opens the result; StartPlay() asks for a notification and
 * plays; the timer then moves the slider, and playNotified() frees the controls when the file
 * ends. Pressing the position slider holds a play, and the release goes on according to
 * playerState_. Handlers run inside Guarded(), so one that throws ends at that step.
 */
#include "tellanplayer/player_window.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <climits>
#include <stdexcept>

#include "tellanplayer/elapsed_time.h"
#include "tellanplayer/media_error.h"
#include "tellanplayer/player_files.h"
#include "tellanplayer/player_settings.h"
#include "tellanplayer/player_texts.h"
#include "tellanplayer/position_slider.h"

namespace tellan::player {

namespace {

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }
std::string Path(const QString& path) { return path.toStdString(); }

// A conversion that did not give a file to play: PrepareFile stops there, so nothing plays
// (neither the file named nor an older conversion left in the temporary file).
class ConversionFailed : public std::runtime_error {
 public:
  ConversionFailed() : std::runtime_error("conversion failed") {}
};

}  // namespace

// Runs a handler called from Qt's event loop, where an exception must not pass through Qt's own
// code. DropException() is called inside the catch block, while the exception is still the current
// one. The handler's steps after the throw do not run, and several handlers rely on that to give
// up a play.
template <class Handler>
void PlayerWindow::Guarded(Handler&& handler) {
  try {
    handler();
  } catch (...) {
    DropException();
  }
}

PlayerWindow::PlayerWindow(PlayerWindowParts parts, QWidget* parent)
    : QMainWindow(parent),
      parts_(std::move(parts)),
      player_(MediaPlayer::Options{
          parts_.audioDevice,
          // From any thread: the notifications are handled later on the window's thread.
          [this] {
            // With the window as context object, Qt runs the call on the window's thread and drops
            // it if the window is destroyed first.
            QMetaObject::invokeMethod(
                this, [this] { Guarded([this] { player_.ProcessEvents(); }); },
                Qt::QueuedConnection);
          }}) {
  if (!parts_.dialogs) parts_.dialogs = MakeDesktopDialogs();
  BuildWindow();
  player_.SetNotifyHandler([this](NotifyResult result) { playNotified(result); });
}

// The timer and the notification handler both reach into the window, so they are silenced before
// the player closes. After closeEvent() the file is already closed, and a second Close() does
// nothing.
PlayerWindow::~PlayerWindow() {
  positionTimer_->stop();
  player_.SetNotifyHandler(nullptr);
  player_.Close();
}

// Builds the widgets first and connects them last, so the ranges and values set here run none of
// the window's handlers. Qt parents own the widgets; the members only point to them.
void PlayerWindow::BuildWindow() {
  setWindowTitle(Text(texts::kWindowCaption));
  // A fixed border with the system menu and the minimize box only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);

  auto* toolBar = new QToolBar(this);
  toolBar->setObjectName("tlbPlayer");
  toolBar->setMovable(false);
  toolBar->setFloatable(false);
  toolBar->toggleViewAction()->setVisible(false);
  toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
  addToolBar(Qt::TopToolBarArea, toolBar);

  mediaButtons_ = new MediaButtons(toolBar);
  mediaButtons_->setObjectName("plyWav");
  toolBar->addWidget(mediaButtons_);
  toolBar->addSeparator();

  openButton_ = new QToolButton(toolBar);
  openButton_->setObjectName("cmdAbrir");
  openButton_->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  openButton_->setToolTip(Text(texts::kHintOpen));
  openButton_->setAutoRaise(true);
  toolBar->addWidget(openButton_);

  saveButton_ = new QToolButton(toolBar);
  saveButton_->setObjectName("cmdSalvar");
  saveButton_->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  saveButton_->setToolTip(Text(texts::kHintSave));
  saveButton_->setAutoRaise(true);
  saveButton_->setEnabled(false);
  toolBar->addWidget(saveButton_);
  toolBar->addSeparator();

  volumeLabel_ = new QLabel(Text(texts::kVolumeLabel), toolBar);
  volumeLabel_->setObjectName("lblVolume");
  toolBar->addWidget(volumeLabel_);

  volumeSlider_ = new QSlider(Qt::Horizontal, toolBar);
  volumeSlider_->setObjectName("mixWaveVolume");
  volumeSlider_->setRange(0, kMaxVolume);
  volumeSlider_->setSingleStep(7);
  volumeSlider_->setPageStep(7);
  volumeSlider_->setToolTip(Text(texts::kHintVolume));
  volumeSlider_->setFixedWidth(110);
  toolBar->addWidget(volumeSlider_);

  positionGroup_ = new QGroupBox(this);
  positionGroup_->setObjectName("grpPosicao");
  auto* row = new QHBoxLayout(positionGroup_);
  row->setContentsMargins(6, 4, 6, 4);

  positionSlider_ = new PositionSlider(positionGroup_);
  positionSlider_->setObjectName("vxsWav");
  positionSlider_->setFixedWidth(300);
  positionSlider_->SetMaximum(1);
  positionSlider_->SetIncrement(1);
  positionSlider_->setToolTip(Text(texts::kHintPosition));
  positionSlider_->setEnabled(false);
  row->addWidget(positionSlider_);

  elapsedLabel_ = new QLabel(QString::fromStdString(FormatElapsed(0)), positionGroup_);
  elapsedLabel_->setObjectName("lblTempoDecorrido");
  elapsedLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  elapsedLabel_->setToolTip(Text(texts::kHintElapsed));
  QFont clock(QStringLiteral("Courier New"));
  clock.setStyleHint(QFont::TypeWriter);
  clock.setPointSize(15);
  clock.setBold(true);
  elapsedLabel_->setFont(clock);
  elapsedLabel_->setAutoFillBackground(true);
  elapsedLabel_->setStyleSheet(
      QStringLiteral("QLabel { color: yellow; background: black; padding: 0 4px; }"));
  row->addWidget(elapsedLabel_);
  setCentralWidget(positionGroup_);

  QStatusBar* status = statusBar();
  status->setObjectName("stbArquivo");
  status->setSizeGripEnabled(false);
  status->setToolTip(Text(texts::kHintStatus));
  fileNameLabel_ = new QLabel(status);
  fileNameLabel_->setObjectName("stbArquivoTexto");
  fileNameLabel_->setMinimumWidth(50);
  status->addWidget(fileNameLabel_, 1);
  noSoundLabel_ = new QLabel(status);
  noSoundLabel_->setObjectName("stbSaidaTexto");
  noSoundLabel_->hide();
  status->addPermanentWidget(noSoundLabel_);

  positionTimer_ = new QTimer(this);
  positionTimer_->setObjectName("tmrWav");
  positionTimer_->setInterval(timerInterval_);

  connect(mediaButtons_, &MediaButtons::Clicked, this, &PlayerWindow::OnMediaButton);
  connect(openButton_, &QToolButton::clicked, this,
          [this] { Guarded([this] { openButtonClicked(); }); });
  connect(saveButton_, &QToolButton::clicked, this,
          [this] { Guarded([this] { saveButtonClicked(); }); });
  connect(positionTimer_, &QTimer::timeout, this,
          [this] { Guarded([this] { positionTimerTicked(); }); });
  connect(positionSlider_, &PositionSlider::ValueChanged, this,
          [this](int value) { Guarded([this, value] { positionSliderMoved(value); }); });
  connect(positionSlider_, &PositionSlider::Pressed, this,
          [this] { Guarded([this] { positionSliderPressed(); }); });
  connect(positionSlider_, &PositionSlider::Released, this,
          [this] { Guarded([this] { positionSliderReleased(); }); });
  connect(volumeSlider_, &QSlider::valueChanged, this,
          [this](int value) { Guarded([this, value] { volumeSliderMoved(value); }); });

  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void PlayerWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!firstShow_) return;
  firstShow_ = false;
  if (const QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  // The start-up work runs once the window is on screen, so its messages appear over it.
  QMetaObject::invokeMethod(
      this,
      [this] {
        Guarded([this] { windowShown(); });
        startupDone_ = true;
      },
      Qt::QueuedConnection);
}

// The two steps are guarded apart, so a failure to store the folder does not keep the player from
// being closed. The event is accepted either way.
void PlayerWindow::closeEvent(QCloseEvent* event) {
  Guarded([this] { windowClosing(); });
  Guarded([this] { windowClosed(); });
  event->accept();
}

// ---- Start and end ----------------------------------------------------------------------------

void PlayerWindow::windowShown() {
  volumeSlider_->setValue(player_.Volume());
  const QString& argument = parts_.fileArgument;
  if (argument.isEmpty()) {
    if (const auto lastPath = ReadLastPath()) openFolder_ = *lastPath;
    return;
  }
  const QFileInfo info(argument);
  openedFile_ = info.absoluteFilePath();
  openFolder_ = info.absolutePath();
  fileNameLabel_->setText(openedFile_);
  statusBar()->setToolTip(openedFile_);
  if (!info.isFile()) {
    // As opening a missing file through the dialog: the name shows, nothing can be played.
    mediaButtons_->SetEnabledButtons(kNoButtons);
    positionSlider_->setEnabled(false);
    return;
  }
  ResetControls();
  // When this throws, nothing below runs: no play starts and the file buttons stay as
  // ResetControls() set them.
  PrepareFile();
  mediaButtons_->SetEnabledButtons(kPauseButton | kStopButton);
  setCursor(Qt::BusyCursor);
  StartPlay();
  StartTimer();
  SetFileButtonsEnabled(false);
  playerState_ = PlayerState::kPlaying;
}

void PlayerWindow::windowClosing() {
  // Without a file opened in this session the stored folder stays as it was.
  if (!openedFile_.isEmpty()) {
    WriteLastPath(QString::fromStdString(FolderOf(Path(openedFile_))));
  }
}

// Stops the ticks before the file goes away. Clearing the notify request keeps Close() from being
// a watched command itself.
void PlayerWindow::windowClosed() {
  positionTimer_->stop();
  parts_.converter.reset();
  player_.SetNotify(false);
  player_.Close();
}

// ---- The media player -------------------------------------------------------------------------

void PlayerWindow::OnMediaButton(MediaButton button) {
  // The window's part runs first, because for a play it opens the file and sets the notify request
  // that Play() consumes. When it throws, for example after a failed conversion, the player's
  // command is not given.
  Guarded([this, button] {
    mediaButtonClicked(button);
    // Then the media player's own action for the button.
    switch (button) {
      case MediaButton::kPlay: Play(); break;
      case MediaButton::kPause: player_.Pause(); break;
      case MediaButton::kStop: player_.Stop(); break;
    }
  });
}

void PlayerWindow::mediaButtonClicked(MediaButton button) {
  switch (button) {
    case MediaButton::kPlay:
      // Paused, or moved while stopped: play on from the position, without converting again.
      if (playerState_ != PlayerState::kPaused && playerState_ != PlayerState::kMovedWhileStopped) {
        PrepareFile();
      }
      StartTimer();
      mediaButtons_->SetEnabledButtons(kPauseButton | kStopButton);
      setCursor(Qt::BusyCursor);
      player_.SetNotify(true);
      SetFileButtonsEnabled(false);
      playerState_ = PlayerState::kPlaying;
      break;
    case MediaButton::kPause:
      // Stopped before the state changes, as a tick would set kPlaying again.
      positionTimer_->stop();
      mediaButtons_->SetEnabledButtons(kPlayButton | kStopButton);
      unsetCursor();
      SetFileButtonsEnabled(false);
      playerState_ = PlayerState::kPaused;
      break;
    case MediaButton::kStop:
      positionSlider_->SetValue(0);
      positionTimer_->stop();
      unsetCursor();
      // The player's own Stop() keeps its position, yet the next play starts at 0: in kStopped the
      // play button goes through PrepareFile(), which opens the file anew.
      playerState_ = PlayerState::kStopped;
      ResetControls();
      break;
  }
}

// Called from ProcessEvents(), some time after the command it reports, so it goes by the mode the
// player has now. A play that ran to its end finds Stopped and frees the controls. The other
// results leave the controls as the interrupting handler set them.
void PlayerWindow::playNotified(NotifyResult result) {
  if (result == NotifyResult::Successful) {
    switch (player_.Mode()) {
      case PlayerMode::Stopped:
        // Reopening the file for a moved slider can itself be reported as Successful. Resetting
        // then would put the slider back to 0 and lose the chosen place.
        if (playerState_ != PlayerState::kMovedWhileStopped) {
          playerState_ = PlayerState::kStopped;
          unsetCursor();
          ResetControls();
        }
        break;
      case PlayerMode::Playing:
        SetFileButtonsEnabled(false);
        playerState_ = PlayerState::kPlaying;
        break;
      case PlayerMode::Paused:
        SetFileButtonsEnabled(false);
        playerState_ = PlayerState::kPaused;
        unsetCursor();
        mediaButtons_->SetEnabledButtons(kPlayButton | kStopButton);
        break;
      default: break;
    }
  }
  // Each command uses up the request, so it is renewed for the next one.
  player_.SetNotify(true);
}

void PlayerWindow::StartPlay() {
  // Every play reports its end, so the window returns to "stopped" when the file is over.
  player_.SetNotify(true);
  Play();
}

void PlayerWindow::Play() {
  try {
    player_.Play();
    noSoundLabel_->hide();
  } catch (const NoSoundOutput& e) {
    // Nothing plays: back to stopped, every button as after a play, the reason in the status
    // bar (SDL's own words also reach standard error).
    player_.SetNotify(false);
    noSoundLabel_->setText(Text(texts::kNoSoundOutput).arg(QString::fromUtf8(e.what())));
    noSoundLabel_->show();
    unsetCursor();
    playerState_ = PlayerState::kStopped;
    ResetControls();
    // Passed on so that the caller stops here: windowShown(), openButtonClicked() and
    // positionSliderReleased() would otherwise start the timer and show a running play.
    throw;
  }
}

void PlayerWindow::StartTimer() {
  // A QTimer with interval 0 fires at every pass of the event loop, so such an interval leaves the
  // timer off.
  if (timerInterval_ > 0) positionTimer_->start();
}

void PlayerWindow::positionTimerTicked() {
  playerState_ = PlayerState::kPlaying;
  ShowElapsed(positionSlider_->Value());
  positionSlider_->SetValue(static_cast<int>(std::min<int64_t>(player_.Position(), INT_MAX)));
}

// ---- Files ------------------------------------------------------------------------------------

void PlayerWindow::openButtonClicked() {
  const QString file =
      parts_.dialogs->AskOpenFile(this, openFolder_, openedFile_, Text(texts::kOpenFilter));
  if (file.isEmpty()) return;
  openedFile_ = QFileInfo(file).absoluteFilePath();
  mediaButtons_->SetEnabledButtons(kNoButtons);
  positionSlider_->setEnabled(false);
  try {
    // Holds the old play while the new file is checked. An error from the pause is swallowed, so
    // it cannot keep the new file from opening.
    if (player_.Mode() == PlayerMode::Playing) player_.Pause();
  } catch (...) {
  }
  fileNameLabel_->setText(openedFile_);
  statusBar()->setToolTip(openedFile_);
  if (!QFileInfo(openedFile_).isFile()) return;
  ResetControls();
  PrepareFile();
  mediaButtons_->SetEnabledButtons(kPauseButton | kStopButton);
  setCursor(Qt::BusyCursor);
  StartPlay();
  StartTimer();
  SetFileButtonsEnabled(false);
  playerState_ = PlayerState::kPlaying;
}

QString PlayerWindow::TemporaryFolderPath() {
  return parts_.temporaryFolder.isEmpty() ? TemporaryFolder() : parts_.temporaryFolder;
}

// Makes openedFile_ ready to play, leaving the player stopped at 0 with only the play button on.
// For "/a/b.sig" the converter writes ArquivoSigToWave.wav in the temporary folder and that copy
// is opened; a WAV is opened itself. openedFile_ keeps the user's own name, which saving and the
// status bar need.
void PlayerWindow::PrepareFile() {
  // Closed first because the player reads its file as it plays, and that file may be the temporary
  // copy the conversion overwrites.
  player_.Close();
  positionSlider_->SetAudio(nullptr);
  const std::string opened = Path(openedFile_);
  std::string playFile = opened;
  const FileKind kind = KindOf(opened);
  if (kind != FileKind::kAsIs) {
    playFile = TemporaryFileFor(kind, Path(TemporaryFolderPath()));
    const int16_t code = kind == FileKind::kGsm
                             ? parts_.converter->GsmToWave(opened, playFile)
                             : parts_.converter->Sig2Wave(opened, playFile, kSigGain);
    ShowConversionResult(code);
    // Any code but 0 stops here, also those without a message, such as -1.
    if (code != 0) throw ConversionFailed();
  }
  player_.Open(playFile);
  const int64_t length = player_.Length();
  positionSlider_->setEnabled(true);
  // The slider counts milliseconds in an int: 2147483647 ms is about 24.8 days, and a longer
  // length is limited to that.
  positionSlider_->SetMaximum(static_cast<int>(std::min<int64_t>(length, INT_MAX)));
  positionSlider_->SetAudio(player_.Audio());
  timerInterval_ = static_cast<int>(std::min<int64_t>(PositionTimerInterval(length), INT_MAX));
  positionTimer_->setInterval(timerInterval_);
  mediaButtons_->SetEnabledButtons(kPlayButton);
}

// Brings the controls to the stopped state. It reads openedFile_, so that must be set first:
// saving is offered only for names without ".WAV", on for "a.gsm" and off for "a.wav". Handlers
// that go on to play switch the file buttons off again.
void PlayerWindow::ResetControls() {
  mediaButtons_->SetEnabledButtons(kPlayButton);
  positionTimer_->stop();
  positionSlider_->SetValue(0);
  ShowElapsed(0);
  saveButton_->setEnabled(!NameContains(Path(openedFile_), ".WAV"));
  openButton_->setEnabled(true);
}

void PlayerWindow::saveButtonClicked() {
  const QString folder = QString::fromStdString(FolderOf(Path(openedFile_)));
  const QString chosen = parts_.dialogs->AskSaveFile(this, folder, Text(texts::kSaveFilter));
  if (!chosen.isEmpty()) SaveAsWave(chosen);
}

// Converts the opened file afresh into the chosen name instead of copying the temporary WAV. The
// player is closed first, so it holds no file that the conversion might write to.
void PlayerWindow::SaveAsWave(const QString& chosen) {
  player_.Close();
  const std::string destination = SaveDestination(Path(chosen));
  // The save dialog asked before replacing the name typed; ask again when ".WAV" was added and
  // that name is taken.
  const QString destinationName = QString::fromStdString(destination);
  // Typing "copia" gives "copia.WAV", a name the dialog has not asked about; "x.wav" is unchanged
  // and was confirmed there.
  if (destinationName != chosen && QFileInfo::exists(destinationName) &&
      !parts_.dialogs->AskYesNo(this, Text(texts::kReplaceCaption),
                                Text(texts::kReplaceQuestion).arg(destinationName))) {
    return;
  }
  const std::string opened = Path(openedFile_);
  switch (KindOf(opened)) {
    case FileKind::kGsm:
      ShowConversionResult(parts_.converter->GsmToWave(opened, destination));
      break;
    case FileKind::kSig:
      ShowConversionResult(parts_.converter->Sig2Wave(opened, destination, kSigGain));
      break;
    case FileKind::kAsIs: break;
  }
}

void PlayerWindow::ShowConversionResult(int16_t code) {
  if (const char* message = texts::ConversionMessage(code)) {
    parts_.dialogs->ShowMessage(this, MessageIcon::kError, Text(texts::kErrorCaption),
                                Text(message));
  }
}

// Called with false while a play runs or is held, so the file cannot be changed under it;
// ResetControls() sets the buttons for the stopped state.
void PlayerWindow::SetFileButtonsEnabled(bool enabled) {
  saveButton_->setEnabled(enabled);
  openButton_->setEnabled(enabled);
}

// ---- Position and volume ----------------------------------------------------------------------

void PlayerWindow::ShowElapsed(int milliseconds) {
  elapsedLabel_->setText(QString::fromStdString(FormatElapsed(ElapsedSeconds(milliseconds))));
}

void PlayerWindow::positionSliderMoved(int value) { ShowElapsed(value); }

void PlayerWindow::positionSliderPressed() {
  // Stopped first, so that no tick pulls the slider away from the user's hand.
  positionTimer_->stop();
  // Taking hold of the slider holds a play; a paused play stays paused. This pause is part of
  // moving the position, not a command of its own: it is not watched, so the release decides
  // what follows from the state the play was in.
  if (player_.Mode() == PlayerMode::Playing) {
    // The request is set aside for this Pause() and then put back. The interrupted play may still
    // report Aborted, which playNotified() answers only by renewing the request.
    const bool watched = player_.Notify();
    player_.SetNotify(false);
    player_.Pause();
    player_.SetNotify(watched);
  }
  mediaButtons_->SetEnabledButtons(kPlayButton | kStopButton);
  SetFileButtonsEnabled(false);
}

void PlayerWindow::positionSliderReleased() {
  switch (playerState_) {
    case PlayerState::kStopped:
      // Opens the file again, since after a save the player has none open. kMovedWhileStopped then
      // makes the play button skip PrepareFile(): a release at 5000 ms plays from 5000, not from
      // 0.
      PrepareFile();
      player_.SetPosition(positionSlider_->Value());
      playerState_ = PlayerState::kMovedWhileStopped;
      break;
    case PlayerState::kPlaying:
      // The press had paused the player, so Stop() ends that held play before a new one starts
      // from the chosen place. If this Stop() is watched, its Successful arrives when the mode is
      // Playing again, and playNotified() keeps the window in the playing state.
      player_.Stop();
      player_.SetPosition(positionSlider_->Value());
      StartPlay();
      StartTimer();
      mediaButtons_->SetEnabledButtons(kPauseButton | kStopButton);
      setCursor(Qt::BusyCursor);
      break;
    // The mode stays Paused, so the play button resumes from the new place without converting
    // again.
    case PlayerState::kPaused: player_.SetPosition(positionSlider_->Value()); break;
    case PlayerState::kMovedWhileStopped: break;
  }
}

void PlayerWindow::volumeSliderMoved(int value) {
  // The output has no balance of its own: both channels always play at the same level.
  player_.SetVolume(value);
}

}  // namespace tellan::player
