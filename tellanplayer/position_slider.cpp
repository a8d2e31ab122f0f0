/*
 * Keeps an integer position within 0 to the maximum and paints it as a handle over a waveform.
 * Mouse and key input ends in SetValue, which limits the number, repaints and emits ValueChanged,
 * so input handlers need no range checks of their own. XForValue and ValueForX convert between
 * values and pixels on one shared track. The peaks hold one column per track pixel, so they are
 * rebuilt when the audio or the widget's size changes, not at each paint.
 */
#include "tellanplayer/position_slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace tellan::player {

namespace {

// Half the handle's width: the track stops this far from each side, so the handle is whole at
// both ends.
constexpr int kHandleHalf = 3;
constexpr int kHeight = 26;

}  // namespace

PositionSlider::PositionSlider(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize PositionSlider::sizeHint() const { return {300, kHeight}; }

void PositionSlider::SetMaximum(int maximum) {
  // The new limit must be stored first, because SetValue clamps against it; lowering it below the
  // current value therefore also emits ValueChanged.
  maximum_ = std::max(maximum, 0);
  if (value_ > maximum_) SetValue(maximum_);
  update();
}

void PositionSlider::SetValue(int value) {
  value = std::clamp(value, 0, maximum_);
  // An unchanged value emits nothing, so dragging past either end does not repeat the signal.
  if (value == value_) return;
  value_ = value;
  update();
  emit ValueChanged(value_);
}

void PositionSlider::SetAudio(std::shared_ptr<const DecodedAudio> audio) {
  audio_ = std::move(audio);
  UpdatePeaks();
  update();
}

int PositionSlider::TrackLeft() const { return kHandleHalf; }

int PositionSlider::TrackWidth() const { return std::max(1, width() - 2 * kHandleHalf); }

int PositionSlider::XForValue(int value) const {
  // Avoids dividing by zero when the range is empty.
  if (maximum_ == 0) return TrackLeft();
  // Adding half the divisor rounds to the nearest pixel. With width 300 and maximum 1000, value
  // 500 gives (146500 + 500) / 1000 = 147, so x is 150. The 64-bit product keeps long sounds from
  // overflowing.
  const int64_t offset =
      (static_cast<int64_t>(std::clamp(value, 0, maximum_)) * (TrackWidth() - 1) + maximum_ / 2) /
      maximum_;
  return TrackLeft() + static_cast<int>(offset);
}

int PositionSlider::ValueForX(int x) const {
  const int span = TrackWidth() - 1;
  if (span <= 0) return 0;
  const int64_t offset = std::clamp(x - TrackLeft(), 0, span);
  // Inverse of XForValue only to within a pixel: in that example x 150 gives 147146 / 293 = 502,
  // not 500.
  return static_cast<int>((offset * maximum_ + span / 2) / span);
}

void PositionSlider::UpdatePeaks() {
  peaks_.clear();
  loudest_ = 0;
  if (!audio_) return;
  peaks_ = ComputePeaks(*audio_, TrackWidth());
  for (const PeakColumn& column : peaks_) {
    // Widening to int first lets -32768 have a magnitude.
    loudest_ = std::max({loudest_, std::abs(int{column.low}), std::abs(int{column.high})});
  }
}

void PositionSlider::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdatePeaks();
}

void PositionSlider::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QRect area = rect();
  painter.fillRect(area, QColor(16, 16, 16));
  const bool enabled = isEnabled();
  const int handleX = XForValue(value_);

  // The outline: each column from its lowest to its highest sample, brighter where the play has
  // already been. A quiet recording is drawn larger, up to a limit, so that it shows; near
  // silence stays flat.
  const int middle = area.height() / 2;
  // At height 26 a loudest sample of 8192 reaches 12 pixels, while one of 1000 is scaled by 12 /
  // 4096 and reaches only 2.
  const double scale = (area.height() / 2 - 1) / static_cast<double>(std::max(loudest_, 4096));
  const QColor played = enabled ? QColor(255, 214, 0) : QColor(110, 110, 110);
  const QColor ahead = enabled ? QColor(0, 150, 120) : QColor(70, 70, 70);
  for (size_t i = 0; i < peaks_.size(); ++i) {
    const int x = TrackLeft() + static_cast<int>(i);
    const int top = middle - static_cast<int>(peaks_[i].high * scale);
    const int bottom = middle - static_cast<int>(peaks_[i].low * scale);
    painter.setPen(x <= handleX ? played : ahead);
    painter.drawLine(x, top, x, std::max(top, bottom));
  }
  painter.setPen(QColor(60, 60, 60));
  painter.drawLine(TrackLeft(), middle, TrackLeft() + TrackWidth() - 1, middle);

  // The handle: a light bar with a dark edge, clear over the outline.
  const QRect handle(handleX - kHandleHalf + 1, 0, 2 * kHandleHalf - 1, area.height());
  painter.fillRect(handle, enabled ? QColor(235, 235, 235) : QColor(90, 90, 90));
  painter.setPen(QColor(0, 0, 0));
  // Shrunk by one because drawRect's outline extends a pixel beyond the rectangle's width and
  // height.
  painter.drawRect(handle.adjusted(0, 0, -1, -1));
  if (hasFocus()) {
    painter.setPen(palette().color(QPalette::Highlight));
    painter.drawRect(area.adjusted(0, 0, -1, -1));
  }
}

void PositionSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  dragging_ = true;
  emit Pressed();
  SetValue(ValueForX(event->position().toPoint().x()));
}

void PositionSlider::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) SetValue(ValueForX(event->position().toPoint().x()));
}

void PositionSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragging_) return QWidget::mouseReleaseEvent(event);
  // The final position is set while the drag still holds, so Released comes last.
  SetValue(ValueForX(event->position().toPoint().x()));
  dragging_ = false;
  emit Released();
}

void PositionSlider::keyPressEvent(QKeyEvent* event) {
  int target;
  // A page is a tenth of the range but never less than an arrow step: maximum 3000 with increment
  // 500 pages by 500, not 300.
  const int page = std::max(increment_, maximum_ / 10);
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: target = value_ - increment_; break;
    case Qt::Key_Right:
    case Qt::Key_Up: target = value_ + increment_; break;
    case Qt::Key_PageDown: target = value_ - page; break;
    case Qt::Key_PageUp: target = value_ + page; break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = maximum_; break;
    // Other keys leave before Pressed is emitted, so the two signals stay paired.
    default: return QWidget::keyPressEvent(event);
  }
  emit Pressed();
  SetValue(target);
  emit Released();
}

}  // namespace tellan::player
