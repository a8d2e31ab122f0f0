#pragma once
// MediaButtons: the media player's visible part, its Play, Pause and Stop buttons. The program
// decides which are enabled; a click is reported before the player carries out the button's
// own action (the window runs its handler first, then the command).
#include <QWidget>

class QToolButton;

namespace tellan::player {

enum class MediaButton { kPlay, kPause, kStop };

// A set of buttons as bits.
using ButtonSet = unsigned;
inline constexpr ButtonSet kNoButtons = 0;
inline constexpr ButtonSet kPlayButton = 1u << 0;
inline constexpr ButtonSet kPauseButton = 1u << 1;
inline constexpr ButtonSet kStopButton = 1u << 2;

class MediaButtons : public QWidget {
  Q_OBJECT

 public:
  explicit MediaButtons(QWidget* parent = nullptr);

  void SetEnabledButtons(ButtonSet buttons);
  ButtonSet EnabledButtons() const { return enabled_; }
  // The button itself (object names "btPlay", "btPause", "btStop").
  QToolButton* Button(MediaButton button) const;

 signals:
  void Clicked(tellan::player::MediaButton button);

 private:
  QToolButton* play_;
  QToolButton* pause_;
  QToolButton* stop_;
  ButtonSet enabled_ = kNoButtons;
};

}  // namespace tellan::player
