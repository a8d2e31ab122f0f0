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

template <class Handler>
void PlayerWindow::Guarded(Handler&& handler) {
  try {
    handler();
  } catch (...) {
    TrataExcecao();
  }
}

PlayerWindow::PlayerWindow(PlayerWindowParts parts, QWidget* parent)
    : QMainWindow(parent),
      parts_(std::move(parts)),
      player_(MediaPlayer::Options{
          parts_.audioDevice,
          // From any thread: the notifications are handled later on the window's thread.
          [this] {
            QMetaObject::invokeMethod(
                this, [this] { Guarded([this] { player_.ProcessEvents(); }); },
                Qt::QueuedConnection);
          }}) {
  if (!parts_.dialogs) parts_.dialogs = MakeDesktopDialogs();
  BuildWindow();
  player_.SetNotifyHandler([this](NotifyResult result) { plyWavNotify(result); });
}

PlayerWindow::~PlayerWindow() {
  tmrWav_->stop();
  player_.SetNotifyHandler(nullptr);
  player_.Close();
}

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

  plyWav_ = new MediaButtons(toolBar);
  plyWav_->setObjectName("plyWav");
  toolBar->addWidget(plyWav_);
  toolBar->addSeparator();

  cmdAbrir_ = new QToolButton(toolBar);
  cmdAbrir_->setObjectName("cmdAbrir");
  cmdAbrir_->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  cmdAbrir_->setToolTip(Text(texts::kHintOpen));
  cmdAbrir_->setAutoRaise(true);
  toolBar->addWidget(cmdAbrir_);

  cmdSalvar_ = new QToolButton(toolBar);
  cmdSalvar_->setObjectName("cmdSalvar");
  cmdSalvar_->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  cmdSalvar_->setToolTip(Text(texts::kHintSave));
  cmdSalvar_->setAutoRaise(true);
  cmdSalvar_->setEnabled(false);
  toolBar->addWidget(cmdSalvar_);
  toolBar->addSeparator();

  lblVolume_ = new QLabel(Text(texts::kVolumeLabel), toolBar);
  lblVolume_->setObjectName("lblVolume");
  toolBar->addWidget(lblVolume_);

  mixWaveVolume_ = new QSlider(Qt::Horizontal, toolBar);
  mixWaveVolume_->setObjectName("mixWaveVolume");
  mixWaveVolume_->setRange(0, kMaxVolume);
  mixWaveVolume_->setSingleStep(7);
  mixWaveVolume_->setPageStep(7);
  mixWaveVolume_->setToolTip(Text(texts::kHintVolume));
  mixWaveVolume_->setFixedWidth(110);
  toolBar->addWidget(mixWaveVolume_);

  grpPosicao_ = new QGroupBox(this);
  grpPosicao_->setObjectName("grpPosicao");
  auto* row = new QHBoxLayout(grpPosicao_);
  row->setContentsMargins(6, 4, 6, 4);

  vxsWav_ = new PositionSlider(grpPosicao_);
  vxsWav_->setObjectName("vxsWav");
  vxsWav_->setFixedWidth(300);
  vxsWav_->SetMaximum(1);
  vxsWav_->SetIncrement(1);
  vxsWav_->setToolTip(Text(texts::kHintPosition));
  vxsWav_->setEnabled(false);
  row->addWidget(vxsWav_);

  lblTempoDecorrido_ = new QLabel(QString::fromStdString(FormatElapsed(0)), grpPosicao_);
  lblTempoDecorrido_->setObjectName("lblTempoDecorrido");
  lblTempoDecorrido_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblTempoDecorrido_->setToolTip(Text(texts::kHintElapsed));
  QFont clock(QStringLiteral("Courier New"));
  clock.setStyleHint(QFont::TypeWriter);
  clock.setPointSize(15);
  clock.setBold(true);
  lblTempoDecorrido_->setFont(clock);
  lblTempoDecorrido_->setAutoFillBackground(true);
  lblTempoDecorrido_->setStyleSheet(
      QStringLiteral("QLabel { color: yellow; background: black; padding: 0 4px; }"));
  row->addWidget(lblTempoDecorrido_);
  setCentralWidget(grpPosicao_);

  QStatusBar* status = statusBar();
  status->setObjectName("stbArquivo");
  status->setSizeGripEnabled(false);
  status->setToolTip(Text(texts::kHintStatus));
  stbArquivoTexto_ = new QLabel(status);
  stbArquivoTexto_->setObjectName("stbArquivoTexto");
  stbArquivoTexto_->setMinimumWidth(50);
  status->addWidget(stbArquivoTexto_, 1);

  tmrWav_ = new QTimer(this);
  tmrWav_->setObjectName("tmrWav");
  tmrWav_->setInterval(timerInterval_);

  connect(plyWav_, &MediaButtons::Clicked, this, &PlayerWindow::OnMediaButton);
  connect(cmdAbrir_, &QToolButton::clicked, this, [this] { Guarded([this] { cmdAbrirClick(); }); });
  connect(cmdSalvar_, &QToolButton::clicked, this,
          [this] { Guarded([this] { cmdSalvarClick(); }); });
  connect(tmrWav_, &QTimer::timeout, this, [this] { Guarded([this] { tmrWavTimer(); }); });
  connect(vxsWav_, &PositionSlider::ValueChanged, this,
          [this](int value) { Guarded([this, value] { vxsWavChange(value); }); });
  connect(vxsWav_, &PositionSlider::Pressed, this,
          [this] { Guarded([this] { vxsWavMouseDown(); }); });
  connect(vxsWav_, &PositionSlider::Released, this,
          [this] { Guarded([this] { vxsWavChanged(); }); });
  connect(mixWaveVolume_, &QSlider::valueChanged, this,
          [this](int value) { Guarded([this, value] { mixWaveVolumeChange(value); }); });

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
        Guarded([this] { FormShow(); });
        startupDone_ = true;
      },
      Qt::QueuedConnection);
}

void PlayerWindow::closeEvent(QCloseEvent* event) {
  Guarded([this] { FormCloseQuery(); });
  Guarded([this] { FormClose(); });
  event->accept();
}

// ---- Start and end ----------------------------------------------------------------------------

void PlayerWindow::FormShow() {
  mixWaveVolume_->setValue(player_.Volume());
  const QString& argument = parts_.fileArgument;
  if (argument.isEmpty()) {
    if (const auto lastPath = ReadLastPath()) openFolder_ = *lastPath;
    return;
  }
  const QFileInfo info(argument);
  openedFile_ = info.absoluteFilePath();
  openFolder_ = info.absolutePath();
  stbArquivoTexto_->setText(openedFile_);
  statusBar()->setToolTip(openedFile_);
  if (!info.isFile()) {
    // As opening a missing file through the dialog: the name shows, nothing can be played.
    plyWav_->SetEnabledButtons(kNoButtons);
    vxsWav_->setEnabled(false);
    return;
  }
  ResetControls();
  PrepareFile();
  plyWav_->SetEnabledButtons(kPauseButton | kStopButton);
  setCursor(Qt::BusyCursor);
  StartPlay();
  StartTimer();
  SetFileButtonsEnabled(false);
  playerState_ = PlayerState::kPlaying;
}

void PlayerWindow::FormCloseQuery() {
  // Without a file opened in this session the stored folder stays as it was.
  if (!openedFile_.isEmpty()) {
    WriteLastPath(QString::fromStdString(FolderOf(Path(openedFile_))));
  }
}

void PlayerWindow::FormClose() {
  tmrWav_->stop();
  parts_.converter.reset();
  player_.SetNotify(false);
  player_.Close();
}

// ---- The media player -------------------------------------------------------------------------

void PlayerWindow::OnMediaButton(MediaButton button) {
  Guarded([this, button] {
    plyWavClick(button);
    // Then the media player's own action for the button.
    switch (button) {
      case MediaButton::kPlay: player_.Play(); break;
      case MediaButton::kPause: player_.Pause(); break;
      case MediaButton::kStop: player_.Stop(); break;
    }
  });
}

void PlayerWindow::plyWavClick(MediaButton button) {
  switch (button) {
    case MediaButton::kPlay:
      // Paused, or moved while stopped: play on from the position, without converting again.
      if (playerState_ != PlayerState::kPaused && playerState_ != PlayerState::kMovedWhileStopped) {
        PrepareFile();
      }
      StartTimer();
      plyWav_->SetEnabledButtons(kPauseButton | kStopButton);
      setCursor(Qt::BusyCursor);
      player_.SetNotify(true);
      SetFileButtonsEnabled(false);
      playerState_ = PlayerState::kPlaying;
      break;
    case MediaButton::kPause:
      tmrWav_->stop();
      plyWav_->SetEnabledButtons(kPlayButton | kStopButton);
      unsetCursor();
      SetFileButtonsEnabled(false);
      playerState_ = PlayerState::kPaused;
      break;
    case MediaButton::kStop:
      vxsWav_->SetValue(0);
      tmrWav_->stop();
      unsetCursor();
      playerState_ = PlayerState::kStopped;
      ResetControls();
      break;
  }
}

void PlayerWindow::plyWavNotify(NotifyResult result) {
  if (result == NotifyResult::Successful) {
    switch (player_.Mode()) {
      case PlayerMode::Stopped:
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
        plyWav_->SetEnabledButtons(kPlayButton | kStopButton);
        break;
      default: break;
    }
  }
  player_.SetNotify(true);
}

void PlayerWindow::StartPlay() {
  // Every play reports its end, so the window returns to "stopped" when the file is over.
  player_.SetNotify(true);
  player_.Play();
}

void PlayerWindow::StartTimer() {
  if (timerInterval_ > 0) tmrWav_->start();
}

void PlayerWindow::tmrWavTimer() {
  playerState_ = PlayerState::kPlaying;
  ShowElapsed(vxsWav_->Value());
  vxsWav_->SetValue(static_cast<int>(std::min<int64_t>(player_.Position(), INT_MAX)));
}

// ---- Files ------------------------------------------------------------------------------------

void PlayerWindow::cmdAbrirClick() {
  const QString file =
      parts_.dialogs->AskOpenFile(this, openFolder_, openedFile_, Text(texts::kOpenFilter));
  if (file.isEmpty()) return;
  openedFile_ = QFileInfo(file).absoluteFilePath();
  plyWav_->SetEnabledButtons(kNoButtons);
  vxsWav_->setEnabled(false);
  try {
    if (player_.Mode() == PlayerMode::Playing) player_.Pause();
  } catch (...) {
  }
  stbArquivoTexto_->setText(openedFile_);
  statusBar()->setToolTip(openedFile_);
  if (!QFileInfo(openedFile_).isFile()) return;
  ResetControls();
  PrepareFile();
  plyWav_->SetEnabledButtons(kPauseButton | kStopButton);
  setCursor(Qt::BusyCursor);
  StartPlay();
  StartTimer();
  SetFileButtonsEnabled(false);
  playerState_ = PlayerState::kPlaying;
}

QString PlayerWindow::TemporaryFolderPath() {
  return parts_.temporaryFolder.isEmpty() ? TemporaryFolder() : parts_.temporaryFolder;
}

void PlayerWindow::PrepareFile() {
  player_.Close();
  vxsWav_->SetAudio(nullptr);
  const std::string opened = Path(openedFile_);
  std::string playFile = opened;
  const FileKind kind = KindOf(opened);
  if (kind != FileKind::kAsIs) {
    playFile = TemporaryFileFor(kind, Path(TemporaryFolderPath()));
    const int16_t code = kind == FileKind::kGsm
                             ? parts_.converter->GsmToWave(opened, playFile)
                             : parts_.converter->Sig2Wave(opened, playFile, kSigGain);
    ShowConversionResult(code);
    if (code != 0) throw ConversionFailed();
  }
  player_.Open(playFile);
  const int64_t length = player_.Length();
  vxsWav_->setEnabled(true);
  vxsWav_->SetMaximum(static_cast<int>(std::min<int64_t>(length, INT_MAX)));
  vxsWav_->SetAudio(player_.Audio());
  timerInterval_ = static_cast<int>(std::min<int64_t>(PositionTimerInterval(length), INT_MAX));
  tmrWav_->setInterval(timerInterval_);
  plyWav_->SetEnabledButtons(kPlayButton);
}

void PlayerWindow::ResetControls() {
  plyWav_->SetEnabledButtons(kPlayButton);
  tmrWav_->stop();
  vxsWav_->SetValue(0);
  ShowElapsed(0);
  cmdSalvar_->setEnabled(!NameContains(Path(openedFile_), ".WAV"));
  cmdAbrir_->setEnabled(true);
}

void PlayerWindow::cmdSalvarClick() {
  const QString folder = QString::fromStdString(FolderOf(Path(openedFile_)));
  const QString chosen = parts_.dialogs->AskSaveFile(this, folder, Text(texts::kSaveFilter));
  if (!chosen.isEmpty()) SaveAsWave(chosen);
}

void PlayerWindow::SaveAsWave(const QString& chosen) {
  player_.Close();
  const std::string destination = SaveDestination(Path(chosen));
  // The save dialog asked before replacing the name typed; ask again when ".WAV" was added and
  // that name is taken.
  const QString destinationName = QString::fromStdString(destination);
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

void PlayerWindow::SetFileButtonsEnabled(bool enabled) {
  cmdSalvar_->setEnabled(enabled);
  cmdAbrir_->setEnabled(enabled);
}

// ---- Position and volume ----------------------------------------------------------------------

void PlayerWindow::ShowElapsed(int milliseconds) {
  lblTempoDecorrido_->setText(QString::fromStdString(FormatElapsed(ElapsedSeconds(milliseconds))));
}

void PlayerWindow::vxsWavChange(int value) { ShowElapsed(value); }

void PlayerWindow::vxsWavMouseDown() {
  tmrWav_->stop();
  // Taking hold of the slider holds a play; a paused play stays paused. This pause is part of
  // moving the position, not a command of its own: it is not watched, so the release decides
  // what follows from the state the play was in.
  if (player_.Mode() == PlayerMode::Playing) {
    const bool watched = player_.Notify();
    player_.SetNotify(false);
    player_.Pause();
    player_.SetNotify(watched);
  }
  plyWav_->SetEnabledButtons(kPlayButton | kStopButton);
  SetFileButtonsEnabled(false);
}

void PlayerWindow::vxsWavChanged() {
  switch (playerState_) {
    case PlayerState::kStopped:
      PrepareFile();
      player_.SetPosition(vxsWav_->Value());
      playerState_ = PlayerState::kMovedWhileStopped;
      break;
    case PlayerState::kPlaying:
      player_.Stop();
      player_.SetPosition(vxsWav_->Value());
      StartPlay();
      StartTimer();
      plyWav_->SetEnabledButtons(kPauseButton | kStopButton);
      setCursor(Qt::BusyCursor);
      break;
    case PlayerState::kPaused: player_.SetPosition(vxsWav_->Value()); break;
    case PlayerState::kMovedWhileStopped: break;
  }
}

void PlayerWindow::mixWaveVolumeChange(int value) {
  // The output has no balance of its own: both channels always play at the same level.
  player_.SetVolume(value);
}

}  // namespace tellan::player
