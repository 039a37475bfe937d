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

private:
  void FollowClock(bool follow);
  void Tick();
  void Refresh();

  const dialwork::preview::ClockPlugin& plugin_;
  ClockFace* face_;
  QTimeEdit* time_;
  QCheckBox* follow_;
  QSpinBox* hourLength_;
  QSpinBox* minuteLength_;
  QSpinBox* scale_;
  QLabel* calls_;
  QTimer ticker_;
};
