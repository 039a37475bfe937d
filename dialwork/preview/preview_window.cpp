#include "preview_window.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "clock_face.h"

namespace {

QSpinBox* LengthBox(const QString& objectName, int value, const QString& defaultText) {
  auto* box = new QSpinBox;
  box->setObjectName(objectName);
  box->setRange(0, ClockFace::kLongestHand);
  box->setSpecialValueText(defaultText);
  box->setSuffix(QStringLiteral(" px"));
  box->setValue(value);
  return box;
}

}  // namespace

PreviewWindow::PreviewWindow(const dialwork::preview::ClockPlugin& plugin, const PreviewOptions& options,
                             QWidget* parent)
    : QWidget(parent), plugin_(plugin) {
  setWindowTitle(QStringLiteral("Dialwork preview"));

  face_ = new ClockFace;
  face_->setObjectName(QStringLiteral("clockFace"));

  time_ = new QTimeEdit(options.time.value_or(QTime::currentTime()));
  time_->setObjectName(QStringLiteral("time"));
  time_->setDisplayFormat(QStringLiteral("HH:mm"));
  follow_ = new QCheckBox(QStringLiteral("Follow the clock"));
  follow_->setObjectName(QStringLiteral("followClock"));
  hourLength_ = LengthBox(QStringLiteral("hourLength"), options.hourLength, QStringLiteral("20 (HourX, HourY)"));
  minuteLength_ = LengthBox(QStringLiteral("minuteLength"), options.minuteLength, QStringLiteral("30 (MinX, MinY)"));
  scale_ = new QSpinBox;
  scale_->setObjectName(QStringLiteral("scale"));
  scale_->setRange(1, 8);
  scale_->setSuffix(QStringLiteral("x"));
  scale_->setValue(options.scale);
  face_->setScale(options.scale);

  calls_ = new QLabel;
  calls_->setObjectName(QStringLiteral("calls"));
  calls_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  calls_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Time:"), time_);
  form->addRow(QString(), follow_);
  form->addRow(QStringLiteral("Hour hand:"), hourLength_);
  form->addRow(QStringLiteral("Minute hand:"), minuteLength_);
  form->addRow(QStringLiteral("Magnify:"), scale_);

  auto* plugin_label = new QLabel(QStringLiteral("%1\n%2").arg(QString::fromStdString(plugin.Name()),
                                                               QFileInfo(QString::fromStdString(plugin.Path())).fileName()));
  plugin_label->setObjectName(QStringLiteral("plugin"));
  plugin_label->setToolTip(QString::fromStdString(plugin.Path()));

  auto* side = new QVBoxLayout;
  side->addLayout(form);
  side->addSpacing(12);
  side->addWidget(new QLabel(QStringLiteral("What your script gets, centre (%1, %2):")
                                 .arg(ClockFace::kCentre.x).arg(ClockFace::kCentre.y)));
  side->addWidget(calls_);
  side->addStretch();
  side->addWidget(plugin_label);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(face_, 0, Qt::AlignTop);
  layout->addLayout(side);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(time_, &QTimeEdit::timeChanged, this, &PreviewWindow::Refresh);
  connect(hourLength_, &QSpinBox::valueChanged, this, &PreviewWindow::Refresh);
  connect(minuteLength_, &QSpinBox::valueChanged, this, &PreviewWindow::Refresh);
  connect(scale_, &QSpinBox::valueChanged, face_, &ClockFace::setScale);
  connect(follow_, &QCheckBox::toggled, this, &PreviewWindow::FollowClock);
  connect(&ticker_, &QTimer::timeout, this, &PreviewWindow::Tick);

  follow_->setChecked(!options.time.has_value());
  Refresh();
}

void PreviewWindow::FollowClock(bool follow) {
  time_->setEnabled(!follow);
  if (follow) {
    Tick();
    ticker_.start(1000);
  } else {
    ticker_.stop();
  }
}

void PreviewWindow::Tick() {
  time_->setTime(QTime::currentTime());
}

void PreviewWindow::Refresh() {
  // Hours as a script gets them from DateTime.Hour: 0 to 23.
  const QTime time = time_->time();
  const auto tips = plugin_.Tips(time.hour(), time.minute(), ClockFace::kCentre, hourLength_->value(),
                                 minuteLength_->value());
  face_->setTips(tips);
  QStringList lines;
  for (const auto& call : tips.calls) {
    lines << QString::fromStdString(call.Text());
  }
  calls_->setText(lines.join(QLatin1Char('\n')));
}
