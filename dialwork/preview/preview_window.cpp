/*
 * Builds the preview window and keeps the face, the call list and the input boxes in step. Changes
 * to the time or a hand length lead to refresh, which asks the plug-in for new tips and passes
 * them to the face and the label. The scale bypasses refresh and goes straight to the face. When
 * following the clock, a one-second timer sets the time box, whose change signal brings about the
 * refresh.
 */
#include "preview_window.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "clock_face.h"

namespace {

// Room for the window manager's frame and title bar around the window.
constexpr QSize kFrameAllowance(20, 48);

// Makes a box for one hand's length. The caller puts it in a layout, which gives it a parent that
// will delete it.
QSpinBox* lengthBox(const QString& objectName, int value, const QString& defaultText)
{
    auto* box = new QSpinBox;
    box->setObjectName(objectName);
    box->setRange(0, ClockFace::kLongestHand);
    // Qt shows this text in place of the lowest value, so 0 reads as the plug-in's own length
    // instead of "0 px".
    box->setSpecialValueText(defaultText);
    box->setSuffix(QStringLiteral(" px"));
    box->setValue(value);
    return box;
}

} // namespace

PreviewWindow::PreviewWindow(const dialwork::preview::ClockPlugin& plugin,
                             const PreviewOptions& options, QWidget* parent)
    : QWidget(parent), m_plugin(plugin), m_face(new ClockFace), m_scale(new QSpinBox),
      m_calls(new QLabel)
{
    setWindowTitle(QStringLiteral("Dialwork preview"));

    m_face->setObjectName(QStringLiteral("clockFace"));

    // A time given in the options is used as it is; otherwise the box starts at the present time.
    m_time = new QTimeEdit(options.time.value_or(QTime::currentTime()));
    m_time->setObjectName(QStringLiteral("time"));
    m_time->setDisplayFormat(QStringLiteral("HH:mm"));
    m_follow = new QCheckBox(QStringLiteral("Follow the clock"));
    m_follow->setObjectName(QStringLiteral("followClock"));
    m_hourLength = lengthBox(QStringLiteral("hourLength"), options.hourLength,
                             QStringLiteral("20 (HourX, HourY)"));
    m_minuteLength = lengthBox(QStringLiteral("minuteLength"), options.minuteLength,
                               QStringLiteral("30 (MinX, MinY)"));
    m_scale->setObjectName(QStringLiteral("scale"));
    m_scale->setRange(1, ClockFace::kLargestScale);
    m_scale->setSuffix(QStringLiteral("x"));

    m_calls->setObjectName(QStringLiteral("calls"));
    m_calls->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_calls->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Time:"), m_time);
    form->addRow(QString(), m_follow);
    form->addRow(QStringLiteral("Hour hand:"), m_hourLength);
    form->addRow(QStringLiteral("Minute hand:"), m_minuteLength);
    form->addRow(QStringLiteral("Magnify:"), m_scale);

    auto* pluginLabel = new QLabel(
        QStringLiteral("%1\n%2").arg(QString::fromStdString(plugin.name()),
                                     QFileInfo(QString::fromStdString(plugin.path())).fileName()));
    pluginLabel->setObjectName(QStringLiteral("plugin"));
    pluginLabel->setToolTip(QString::fromStdString(plugin.path()));

    auto* side = new QVBoxLayout;
    side->addLayout(form);
    side->addSpacing(12);
    side->addWidget(new QLabel(QStringLiteral("What your script gets, centre (%1, %2):")
                                   .arg(ClockFace::kCentre.x)
                                   .arg(ClockFace::kCentre.y)));
    side->addWidget(m_calls);
    side->addStretch();
    side->addWidget(pluginLabel);

    // Giving the layout this window makes it the parent of the widgets added, including those
    // created without one.
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_face, 0, Qt::AlignTop);
    layout->addLayout(side);
    // Ties the window to its size hint, so it grows and shrinks with the face when the scale
    // changes.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The magnification goes no higher than the window still fits the screen.
    const int largest = largestFittingScale();
    // The limit is set first, so the box cannot later be turned past it. With --scale 8 and room
    // for 5, the box starts at 5.
    m_scale->setMaximum(largest);
    m_scale->setValue(std::min(options.scale, largest));
    // Needed because measuring left the face at a trial scale, and the box is not yet connected to
    // it.
    m_face->setScale(m_scale->value());

    // Connected after the first values are in, so filling the boxes sets off no refreshes.
    connect(m_time, &QTimeEdit::timeChanged, this, &PreviewWindow::refresh);
    connect(m_hourLength, &QSpinBox::valueChanged, this, &PreviewWindow::refresh);
    connect(m_minuteLength, &QSpinBox::valueChanged, this, &PreviewWindow::refresh);
    // Tips are in game pixels and do not depend on the scale, so the plug-in need not be asked
    // again.
    connect(m_scale, &QSpinBox::valueChanged, m_face, &ClockFace::setScale);
    connect(m_follow, &QCheckBox::toggled, this, &PreviewWindow::followClock);
    connect(&m_ticker, &QTimer::timeout, this, &PreviewWindow::tick);

    // Checking the box emits toggled, which starts the timer through followClock. Leaving it
    // unchecked emits nothing, so with a fixed time the timer stays idle.
    m_follow->setChecked(!options.time.has_value());
    // With a fixed time no signal has fired yet, so the first tips have to be fetched here.
    refresh();
}

int PreviewWindow::scale() const
{
    return m_scale->value();
}

// Tries scales from the largest down and returns the first at which the window fits. It changes
// the face as it goes, so the caller must set the final scale afterwards. Scale 1 is the fallback
// and is returned without being measured.
int PreviewWindow::largestFittingScale()
{
    const QScreen* shownOn = screen();
    if (shownOn == nullptr) {
        return ClockFace::kLargestScale;
    }
    // On an available area of 1920 x 1080, the frame allowance leaves 1900 x 1032 for the window.
    const QSize room = shownOn->availableGeometry().size() - kFrameAllowance;
    int scale = ClockFace::kLargestScale;
    for (; scale > 1; --scale) {
        m_face->setScale(scale);
        // Makes the layout take in the face's new size at once; otherwise the size hint could
        // still be that of the previous scale.
        layout()->activate();
        const QSize window = sizeHint();
        if (window.width() <= room.width() && window.height() <= room.height()) {
            break;
        }
    }
    return scale;
}

void PreviewWindow::followClock(bool follow)
{
    // The box is locked while following, since the next tick would overwrite anything typed.
    m_time->setEnabled(!follow);
    if (follow) {
        // Shows the present time at once instead of after the timer's first second.
        tick();
        m_ticker.start(1000);
    } else {
        m_ticker.stop();
    }
}

void PreviewWindow::tick()
{
    m_time->setTime(QTime::currentTime());
}

void PreviewWindow::refresh()
{
    // Hours as a script gets them from DateTime.Hour: 0 to 23.
    const QTime time = m_time->time();
    const auto tips = m_plugin.tips(time.hour(), time.minute(), ClockFace::kCentre,
                                    m_hourLength->value(), m_minuteLength->value());
    m_face->setTips(tips);
    QStringList lines;
    for (const auto& call : tips.calls) {
        // The lines come from the same calls that gave the drawn tips, so the text and the picture
        // cannot differ.
        lines << QString::fromStdString(call.text());
    }
    m_calls->setText(lines.join(QLatin1Char('\n')));
}
