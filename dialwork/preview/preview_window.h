#pragma once

#include <QTimer>
#include <QWidget>

#include "clock_preview.h"
#include "preview_options.h"

class ClockFace;
class QCheckBox;
class QLabel;
class QSpinBox;
class QTimeEdit;

// The preview's window: the clock face, and the controls for the time, the
// hand lengths and the magnification. Every change asks the plug-in again.
class PreviewWindow : public QWidget {
    Q_OBJECT

public:
    PreviewWindow(const dialwork::preview::ClockPlugin& plugin, const PreviewOptions& options,
                  QWidget* parent = nullptr);

    // The magnification shown: the one asked for, or the largest whose window
    // fits the screen if that is less.
    int scale() const;

private:
    int largestFittingScale();
    void followClock(bool follow);
    void tick();
    void refresh();

    const dialwork::preview::ClockPlugin& m_plugin;
    ClockFace* m_face;
    QTimeEdit* m_time;
    QCheckBox* m_follow;
    QSpinBox* m_hourLength;
    QSpinBox* m_minuteLength;
    QSpinBox* m_scale;
    QLabel* m_calls;
    QTimer m_ticker;
};
