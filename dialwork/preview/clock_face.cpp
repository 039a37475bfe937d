#include "clock_face.h"

#include <QPainter>

#include <cmath>
#include <numbers>

const QColor ClockFace::kHourColour{0xA0, 0x18, 0x18};
const QColor ClockFace::kMinuteColour{0x18, 0x40, 0xA0};

ClockFace::ClockFace(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFixedSize(sizeHint());
}

void ClockFace::setTips(const dialwork::preview::HandTips& tips) {
  tips_ = tips;
  update();
}

void ClockFace::setScale(int scale) {
  scale_ = std::max(1, scale);
  setFixedSize(sizeHint());
  update();
}

QSize ClockFace::sizeHint() const {
  return {kCanvasSize * scale_, kCanvasSize * scale_};
}

QPointF ClockFace::PixelCentre(dialwork::preview::Point point) const {
  return {(point.x + 0.5) * scale_, (point.y + 0.5) * scale_};
}

void ClockFace::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0xF4, 0xEE, 0xDC));

  const QPointF centre = PixelCentre(kCentre);
  const double radius = kFaceRadius * scale_;
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(QColor(0x60, 0x58, 0x48), std::max(1, scale_ / 2)));
  painter.setBrush(QColor(0xFF, 0xFB, 0xF0));
  painter.drawEllipse(centre, radius, radius);
  // The marks sit at the exact directions; the hands, by design of the
  // functions, are a hair off them.
  for (int hour = 0; hour < 12; ++hour) {
    const double angle = hour * std::numbers::pi / 6;
    const QPointF direction(std::sin(angle), -std::cos(angle));
    const double inner = radius * (hour % 3 == 0 ? 0.82 : 0.9);
    painter.drawLine(centre + direction * inner, centre + direction * radius * 0.97);
  }

  // The hands without smoothing, so each ends on exactly its tip's pixel.
  painter.setRenderHint(QPainter::Antialiasing, false);
  const auto drawHand = [&](dialwork::preview::Point tip, const QColor& colour, int width) {
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::SquareCap));
    painter.drawLine(centre, PixelCentre(tip));
    painter.fillRect(QRect(tip.x * scale_, tip.y * scale_, scale_, scale_), colour);
  };
  drawHand(tips_.minute, kMinuteColour, std::max(1, scale_ / 2));
  drawHand(tips_.hour, kHourColour, std::max(1, scale_));
  painter.fillRect(QRect(kCentre.x * scale_, kCentre.y * scale_, scale_, scale_), Qt::black);
}
