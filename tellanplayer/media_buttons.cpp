/*
 * Builds a row of three flat buttons and turns their clicks into one Clicked signal that says
 * which was pressed. The widget keeps no playing state and carries out no command itself; which
 * buttons are enabled changes only when SetEnabledButtons is given a new set.
 */
#include "tellanplayer/media_buttons.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

#include "tellanplayer/player_texts.h"

namespace tellan::player {

namespace {

// The button starts disabled, in step with enabled_ starting as kNoButtons. The parent owns it, so
// nothing here deletes it.
QToolButton* MakeButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setAutoRaise(true);
  button->setToolTip(QString::fromUtf8(texts::kHintPlayer));
  button->setEnabled(false);
  return button;
}

}  // namespace

MediaButtons::MediaButtons(QWidget* parent) : QWidget(parent) {
  play_ = MakeButton(this, "btPlay", QStyle::SP_MediaPlay);
  pause_ = MakeButton(this, "btPause", QStyle::SP_MediaPause);
  stop_ = MakeButton(this, "btStop", QStyle::SP_MediaStop);
  setToolTip(QString::fromUtf8(texts::kHintPlayer));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (QToolButton* button : {play_, pause_, stop_}) layout->addWidget(button);
  connect(play_, &QToolButton::clicked, this, [this] { emit Clicked(MediaButton::kPlay); });
  connect(pause_, &QToolButton::clicked, this, [this] { emit Clicked(MediaButton::kPause); });
  connect(stop_, &QToolButton::clicked, this, [this] { emit Clicked(MediaButton::kStop); });
}

// The set replaces the former one instead of adding to it: kPlayButton | kStopButton is 5, which
// lacks the bit 2 of kPauseButton, so Pause is disabled.
void MediaButtons::SetEnabledButtons(ButtonSet buttons) {
  enabled_ = buttons;
  play_->setEnabled((buttons & kPlayButton) != 0);
  pause_->setEnabled((buttons & kPauseButton) != 0);
  stop_->setEnabled((buttons & kStopButton) != 0);
}

QToolButton* MediaButtons::Button(MediaButton button) const {
  switch (button) {
    case MediaButton::kPlay: return play_;
    case MediaButton::kPause: return pause_;
    case MediaButton::kStop: return stop_;
  }
  // Reached only by a value outside the three enumerators.
  return nullptr;
}

}  // namespace tellan::player
