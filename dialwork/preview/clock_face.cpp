/*
 * Paints a clock face and two hands on a small grid of game pixels, enlarged by a whole-number
 * scale. The setters store the tips or the scale and ask for a repaint; paintEvent then redraws
 * everything from those two values. Tips stay in game pixels and are multiplied by the scale only
 * while painting.
 */
#include "clock_face.h"

#include <QPainter>

#include <cmath>
#include <numbers>

const QColor ClockFace::kHourColour{0xA0, 0x18, 0x18};
const QColor ClockFace::kMinuteColour{0x18, 0x40, 0xA0};

ClockFace::ClockFace(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

void ClockFace::setTips(const dialwork::preview::HandTips& tips)
{
    m_tips = tips;
    update();
}

void ClockFace::setScale(int scale)
{
    // A scale below 1 would leave the widget without an area, so it is raised to 1; no upper limit
    // is applied here.
    m_scale = std::max(1, scale);
    setFixedSize(sizeHint());
    update();
}

QSize ClockFace::sizeHint() const
{
    return {kCanvasSize * m_scale, kCanvasSize * m_scale};
}

QPointF ClockFace::pixelCentre(dialwork::preview::Point point) const
{
    // The half moves from a game pixel's corner to its middle: at scale 4, x = 50 covers screen
    // pixels 200 to 203 and gives 202.
    return {(point.x + 0.5) * m_scale, (point.y + 0.5) * m_scale};
}

void ClockFace::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xF4, 0xEE, 0xDC));

    const QPointF centre = pixelCentre(kCentre);
    const double radius = kFaceRadius * m_scale;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(0x60, 0x58, 0x48), std::max(1, m_scale / 2)));
    painter.setBrush(QColor(0xFF, 0xFB, 0xF0));
    painter.drawEllipse(centre, radius, radius);
    // The marks sit at the exact directions; the hands, by design of the
    // functions, are a hair off them.
    for (int hour = 0; hour < 12; ++hour) {
        // Each hour is 30 degrees clockwise from the top. The cosine is negated because y grows
        // downwards: hour 0 gives (0, -1), hour 3 gives (1, 0).
        const double angle = hour * std::numbers::pi / 6;
        const QPointF direction(std::sin(angle), -std::cos(angle));
        const double inner = radius * (hour % 3 == 0 ? 0.82 : 0.9);
        painter.drawLine(centre + direction * inner, centre + direction * radius * 0.97);
    }

    // The hands without smoothing, so each ends on exactly its tip's pixel.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const auto drawHand = [&](dialwork::preview::Point tip, const QColor& colour, int width) {
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::SquareCap));
        painter.drawLine(centre, pixelCentre(tip));
        painter.fillRect(QRect(tip.x * m_scale, tip.y * m_scale, m_scale, m_scale), colour);
    };
    // Later drawing covers earlier: the hour hand lies over the minute hand, and the black centre
    // pixel over both.
    drawHand(m_tips.minute, kMinuteColour, std::max(1, m_scale / 2));
    drawHand(m_tips.hour, kHourColour, std::max(1, m_scale));
    painter.fillRect(QRect(kCentre.x * m_scale, kCentre.y * m_scale, m_scale, m_scale), Qt::black);
}
