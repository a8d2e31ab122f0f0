#pragma once
// PositionSlider: the play position from 0 to Maximum() (milliseconds in the player), drawn over
// the outline of the sound. Pressing anywhere on it grabs the handle there; dragging moves it;
// letting go reports the change. The arrow keys, Page Up / Page Down, Home and End do the same
// in one step.
//
// Signals, in the order the player relies on:
//   Pressed()           the user takes hold (before the value moves to the pointer)
//   ValueChanged(value) the value changed, by the user or by the program
//   Released()          the user let go (after the last ValueChanged)
#include <QWidget>
#include <memory>
#include <vector>

#include "tellanplayer/decoded_audio.h"
#include "tellanplayer/waveform.h"

namespace tellan::player {

class PositionSlider : public QWidget {
  Q_OBJECT

 public:
  explicit PositionSlider(QWidget* parent = nullptr);

  int Maximum() const { return maximum_; }
  // A negative maximum is taken as 0; the value is limited to the new range.
  void SetMaximum(int maximum);
  int Value() const { return value_; }
  void SetValue(int value);
  // The step of the arrow keys.
  void SetIncrement(int increment) { increment_ = increment > 0 ? increment : 1; }

  // The sound drawn behind the handle; null draws nothing.
  void SetAudio(std::shared_ptr<const DecodedAudio> audio);
  // The x coordinate (in the widget) that stands for `value`, e.g. to point at a position.
  int XForValue(int value) const;

  QSize sizeHint() const override;

 signals:
  void Pressed();
  void ValueChanged(int value);
  void Released();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int TrackLeft() const;
  int TrackWidth() const;
  int ValueForX(int x) const;
  void UpdatePeaks();

  int maximum_ = 1;
  int value_ = 0;
  int increment_ = 1;
  bool dragging_ = false;
  std::shared_ptr<const DecodedAudio> audio_;
  std::vector<PeakColumn> peaks_;
  int loudest_ = 0;  // the largest magnitude in peaks_
};

}  // namespace tellan::player
