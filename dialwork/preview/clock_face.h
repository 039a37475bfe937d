#pragma once

#include <QColor>
#include <QWidget>

#include "clock_preview.h"

// A clock face drawn as a game would draw it on a small canvas, magnified:
// each game pixel is a square of scale x scale screen pixels. The hands run
// from the centre to the tips they are given, and each tip's own game pixel
// is filled in the hand's colour.
class ClockFace : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCanvasSize = 100; // game pixels, square
    static constexpr dialwork::preview::Point kCentre{kCanvasSize / 2, kCanvasSize / 2};
    static constexpr int kFaceRadius = 46;
    static constexpr int kLongestHand = kFaceRadius + 2;
    static constexpr int kLargestScale = 8;
    static const QColor kHourColour;
    static const QColor kMinuteColour;

    explicit ClockFace(QWidget* parent = nullptr);

    void setTips(const dialwork::preview::HandTips& tips);
    void setScale(int scale);
    int scale() const { return m_scale; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointF pixelCentre(dialwork::preview::Point point) const;

    dialwork::preview::HandTips m_tips;
    int m_scale = 4;
};
