/*
 * Drives a PreviewWindow through its child widgets, found by object name, and compares what it
 * paints and lists with the clock-hand functions called directly. The drawing tests set the
 * controls, render the face into an image and sample single pixels of it. The option tests need no
 * window and check how the command line is parsed and where the plug-in is looked for. main
 * creates the QApplication before any test runs, since widgets cannot exist without one.
 */
#include "preview_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QSpinBox>
#include <QTimeEdit>
#include <QCheckBox>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QFile>
#include <QDir>
#include <QScreen>

#include <algorithm>
#include <initializer_list>

#include "clock_face.h"
#include "clock_hands.h"
#include "preview_options.h"

namespace {

using dialwork::preview::ClockPlugin;
using dialwork::preview::Point;

// Loaded on first use and kept until the program ends, because a PreviewWindow holds only a
// reference to it.
const ClockPlugin& plugin()
{
    static const ClockPlugin kPlugin(DIALWORK_PLUGIN_PATH);
    return kPlugin;
}

struct DrawCase {
    QTime time;
    int hourLength;
    int minuteLength;
    int scale;
};

void PrintTo(const DrawCase& c, std::ostream* out)
{
    *out << c.time.toString(QStringLiteral("HH:mm")).toStdString() << " hour " << c.hourLength
         << " minute " << c.minuteLength << " scale " << c.scale;
}

// A test name such as At16h45_Hour0_Minute0_Scale3.
std::string drawCaseName(const ::testing::TestParamInfo<DrawCase>& row)
{
    const DrawCase& c = row.param;
    return "At" + std::to_string(c.time.hour()) + "h" + std::to_string(c.time.minute()) + "_Hour"
        + std::to_string(c.hourLength) + "_Minute" + std::to_string(c.minuteLength) + "_Scale"
        + std::to_string(c.scale);
}

class ClockFaceDrawingTest : public ::testing::TestWithParam<DrawCase> {};

// The colour of the screen pixel in the middle of the game pixel.
QColor gamePixel(const QImage& image, Point point, int scale)
{
    // At scale 4, game pixel 10 covers screen pixels 40 to 43 and 42 is read; at scale 1 the
    // offset is 0.
    return image.pixelColor(point.x * scale + scale / 2, point.y * scale + scale / 2);
}

TEST_P(ClockFaceDrawingTest, HandsEndOnThePixelsThePluginsFunctionsReturn)
{
    const DrawCase& c = GetParam();
    PreviewWindow window(plugin(), PreviewOptions{});
    // With no time in its options the window starts out following the clock, so that is switched
    // off before the row's time goes in.
    window.findChild<QCheckBox*>(QStringLiteral("followClock"))->setChecked(false);
    window.findChild<QTimeEdit*>(QStringLiteral("time"))->setTime(c.time);
    window.findChild<QSpinBox*>(QStringLiteral("hourLength"))->setValue(c.hourLength);
    window.findChild<QSpinBox*>(QStringLiteral("minuteLength"))->setValue(c.minuteLength);
    auto* scaleBox = window.findChild<QSpinBox*>(QStringLiteral("scale"));
    scaleBox->setValue(c.scale);
    // Held to what fits the screen.
    const int scale = scaleBox->value();
    // A row asking for 8 on a screen with room for 5 goes on at 5, so everything below uses the
    // value read back.
    EXPECT_EQ(scale, std::min(c.scale, scaleBox->maximum()));

    auto* face = window.findChild<ClockFace*>(QStringLiteral("clockFace"));
    ASSERT_NE(face, nullptr);
    ASSERT_EQ(face->size(), QSize(ClockFace::kCanvasSize * scale, ClockFace::kCanvasSize * scale));
    // RGB32 carries no transparency, so the pixels read back opaque and compare directly with the
    // face's colours.
    QImage image(face->size(), QImage::Format_RGB32);
    face->render(&image);

    const Point centre = ClockFace::kCentre;
    const int hour = c.time.hour();
    const int minute = c.time.minute();
    const Point hourTip = c.hourLength == 0
        ? Point{dialwork::HourX(hour, minute, centre.x), dialwork::HourY(hour, minute, centre.y)}
        : Point{dialwork::HourXs(hour, minute, centre.x, c.hourLength),
                dialwork::HourYs(hour, minute, centre.y, c.hourLength)};
    const Point minuteTip = c.minuteLength == 0
        ? Point{dialwork::MinX(minute, centre.x), dialwork::MinY(minute, centre.y)}
        : Point{dialwork::MinXs(minute, centre.x, c.minuteLength),
                dialwork::MinYs(minute, centre.y, c.minuteLength)};

    EXPECT_EQ(gamePixel(image, hourTip, scale), ClockFace::kHourColour);
    EXPECT_EQ(gamePixel(image, minuteTip, scale), ClockFace::kMinuteColour);
    // Nothing of either hand on the far side of the centre.
    const auto mirrored = [&](Point tip) {
        // For 4:45 about (50, 50), the hour tip (62, 65) mirrors to (38, 35).
        return Point{2 * centre.x - tip.x, 2 * centre.y - tip.y};
    };
    // Rows need hands that are neither together nor opposite: at 6:00 the mirrored hour tip, 20
    // from the centre, would lie on the minute hand, which is 30 long, and fail.
    for (const Point away : {mirrored(hourTip), mirrored(minuteTip)}) {
        const QColor colour = gamePixel(image, away, scale);
        EXPECT_NE(colour, ClockFace::kHourColour);
        EXPECT_NE(colour, ClockFace::kMinuteColour);
    }
}

// The rows mix fixed and given lengths for either hand and include scales 1 and 8, the ends of the
// range that --scale takes.
INSTANTIATE_TEST_SUITE_P(
    Times, ClockFaceDrawingTest,
    ::testing::Values(DrawCase{QTime(4, 45), 0, 0, 4}, DrawCase{QTime(16, 45), 0, 0, 3},
                      DrawCase{QTime(10, 10), 25, 40, 5}, DrawCase{QTime(7, 20), 35, 0, 1},
                      DrawCase{QTime(0, 30), 0, 48, 2}, DrawCase{QTime(2, 55), 12, 45, 8}),
    drawCaseName);

TEST(PreviewWindowTest, ListsTheScriptCallsBehindTheHands)
{
    PreviewOptions options;
    options.time = QTime(4, 45);
    options.minuteLength = 35;
    PreviewWindow window(plugin(), options);
    EXPECT_FALSE(window.findChild<QCheckBox*>(QStringLiteral("followClock"))->isChecked());
    // The hour length is left at 0 and so uses HourX and HourY, while 35 for the minute hand
    // brings in the functions ending in s. Each arg() fills the lowest marker left, so the values
    // must come in the order of the lines.
    const QString expected = QStringLiteral("HourX(4, 45, 50) = %1\nHourY(4, 45, 50) = %2\n"
                                            "MinXs(45, 50, 35) = %3\nMinYs(45, 50, 35) = %4")
                                 .arg(dialwork::HourX(4, 45, 50))
                                 .arg(dialwork::HourY(4, 45, 50))
                                 .arg(dialwork::MinXs(45, 50, 35))
                                 .arg(dialwork::MinYs(45, 50, 35));
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("calls"))->text(), expected);
}

TEST(PreviewWindowTest, TheLargestScaleIsTheLargestWhoseWindowFitsTheScreen)
{
    PreviewOptions options;
    options.scale = ClockFace::kLargestScale;
    PreviewWindow window(plugin(), options);
    auto* scaleBox = window.findChild<QSpinBox*>(QStringLiteral("scale"));
    const QSize room = window.screen()->availableGeometry().size();
    const QSize size = window.sizeHint();
    EXPECT_LE(size.width(), room.width());
    EXPECT_LE(size.height(), room.height());
    EXPECT_EQ(window.scale(), scaleBox->maximum());
    EXPECT_EQ(window.findChild<ClockFace*>(QStringLiteral("clockFace"))->scale(), window.scale());
    if (scaleBox->maximum() < ClockFace::kLargestScale) {
        // One step more would not have fitted.
        scaleBox->setMaximum(scaleBox->maximum() + 1);
        // setValue is held to the box's maximum, which therefore had to be raised first.
        scaleBox->setValue(scaleBox->maximum());
        const QSize larger = window.sizeHint();
        // The window may stop a little short of the screen's edges, so the next step counts as too
        // large once it comes within 20 pixels of the full width or 48 of the full height.
        EXPECT_TRUE(larger.width() > room.width() - 20 || larger.height() > room.height() - 48)
            << larger.width() << "x" << larger.height() << " in " << room.width() << "x"
            << room.height();
    }
}

TEST(PreviewWindowTest, WithoutATimeItFollowsTheClock)
{
    PreviewWindow window(plugin(), PreviewOptions{});
    EXPECT_TRUE(window.findChild<QCheckBox*>(QStringLiteral("followClock"))->isChecked());
    auto* time = window.findChild<QTimeEdit*>(QStringLiteral("time"));
    EXPECT_FALSE(time->isEnabled());
    // Within two minutes of now, also across midnight.
    const int apart = std::abs(time->time().secsTo(QTime::currentTime()));
    // A window made at 23:59:50 and compared at 00:00:10 gives 86380 seconds, above the limit of
    // 86280.
    EXPECT_TRUE(apart <= 120 || apart >= 24 * 3600 - 120) << apart;
}

TEST(PreviewOptionsTest, ReadsEveryOption)
{
    // Mixes the two ways of giving a value, as the next argument and after an equals sign; the
    // first entry is the program's name and not an option.
    const auto parsed
        = parsePreviewOptions({QStringLiteral("dialwork-preview"), QStringLiteral("--library"),
                               QStringLiteral("/tmp/x.so"), QStringLiteral("--time=7:05"),
                               QStringLiteral("--hour-length"), QStringLiteral("12"),
                               QStringLiteral("--minute-length=48"), QStringLiteral("--scale=1")});
    ASSERT_TRUE(parsed.error.isEmpty()) << parsed.error.toStdString();
    EXPECT_EQ(parsed.options.pluginPath, QStringLiteral("/tmp/x.so"));
    EXPECT_EQ(parsed.options.time, QTime(7, 5));
    EXPECT_EQ(parsed.options.hourLength, 12);
    EXPECT_EQ(parsed.options.minuteLength, 48);
    EXPECT_EQ(parsed.options.scale, 1);

    const auto defaults = parsePreviewOptions({QStringLiteral("dialwork-preview")});
    EXPECT_TRUE(defaults.error.isEmpty());
    EXPECT_FALSE(defaults.options.time.has_value());
    EXPECT_EQ(defaults.options.hourLength, 0);
    EXPECT_EQ(defaults.options.scale, 4);
}

// One rejected argument with the exact message expected. The name becomes part of the test's name,
// so it must be unique and hold only letters, digits and underscores.
struct BadLine {
    const char* name;
    const char* argument;
    const char* error;
};

void PrintTo(const BadLine& line, std::ostream* out)
{
    *out << line.argument;
}

class PreviewOptionsErrorTest : public ::testing::TestWithParam<BadLine> {};

TEST_P(PreviewOptionsErrorTest, ABadCommandLineIsExplained)
{
    // Only one argument follows the program's name, so a row that gives a value needs the form
    // with the equals sign.
    const auto parsed = parsePreviewOptions(
        {QStringLiteral("dialwork-preview"), QString::fromUtf8(GetParam().argument)});
    EXPECT_EQ(parsed.error.toStdString(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PreviewOptionsErrorTest,
    ::testing::Values(
        BadLine{"TimePastMidnight", "--time=25:00",
                "--time takes a time such as 16:45, not \"25:00\""},
        BadLine{"TimeInWords", "--time=noon", "--time takes a time such as 16:45, not \"noon\""},
        BadLine{"HourHandTooLong", "--hour-length=49",
                "--hour-length takes a whole number from 0 to 48, not \"49\""},
        BadLine{"MinuteHandNegative", "--minute-length=-1",
                "--minute-length takes a whole number from 0 to 48, not \"-1\""},
        BadLine{"ScaleZero", "--scale=0", "--scale takes a whole number from 1 to 8, not \"0\""},
        BadLine{"ScaleInWords", "--scale=two",
                "--scale takes a whole number from 1 to 8, not \"two\""},
        BadLine{"UnknownOption", "--colour=red", "Unknown option 'colour'."},
        BadLine{"Positional", "extra", "unexpected argument \"extra\""}),
    [](const ::testing::TestParamInfo<BadLine>& row) { return std::string(row.param.name); });

TEST(PreviewOptionsTest, ALibraryIsAFileEvenWithoutAFolderInItsName)
{
    const auto parsed
        = parsePreviewOptions({QStringLiteral("dialwork-preview"), QStringLiteral("--library"),
                               QStringLiteral("libagsdialwork.so")});
    ASSERT_TRUE(parsed.error.isEmpty()) << parsed.error.toStdString();
    // dlopen looks for a name without a slash in the library search path, so a bare name has to
    // come back as an absolute path in the current folder.
    EXPECT_EQ(parsed.options.pluginPath,
              QDir::current().absoluteFilePath(QStringLiteral("libagsdialwork.so")));
}

TEST(PreviewOptionsTest, HelpAndVersionAreRecognisedBeforeAnythingElse)
{
    const auto asks = [](std::initializer_list<const char*> line) {
        QStringList arguments{QStringLiteral("dialwork-preview")};
        for (const char* argument : line) {
            arguments << QString::fromUtf8(argument);
        }
        return asksForHelpOrVersion(arguments);
    };
    EXPECT_TRUE(asks({"--help"}));
    EXPECT_TRUE(asks({"--time=7:05", "-h"}));
    EXPECT_TRUE(asks({"--version"}));
    EXPECT_TRUE(asks({"-platform", "offscreen", "--help-all"}));
    EXPECT_FALSE(asks({}));
    EXPECT_FALSE(asks({"--time", "7:05", "--scale=2"}));
    // A bare -- ends the options even where --library expects a value, so the --help behind it
    // does not count.
    EXPECT_FALSE(asks({"--library", "--", "--help"}));
}

TEST(PreviewOptionsTest, DefaultPluginIsTheOneBesideTheProgramElseTheInstalledOne)
{
    // With no library in either place, the path beside the program comes back although nothing is
    // there.
    EXPECT_EQ(defaultPluginPath(QStringLiteral("/nonexistent/bin")),
              QStringLiteral("/nonexistent/bin/libagsdialwork.so"));
    const QString folder = QFileInfo(QStringLiteral(DIALWORK_PLUGIN_PATH)).absolutePath();
    EXPECT_EQ(defaultPluginPath(folder), folder + QStringLiteral("/libagsdialwork.so"));

    // The bin folder gets no library here, so the search has to go on to the installed one. The
    // temporary folder is deleted at the end of the test.
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const QString bin = prefix.path() + QStringLiteral("/bin");
    // The paths are compared as text, so the expected one needs any .. folded: /p/bin/../lib would
    // become /p/lib.
    const QString lib
        = QDir::cleanPath(bin + QStringLiteral("/" DIALWORK_LIBRARY_DIR_FROM_PROGRAM));
    ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(lib));
    ASSERT_TRUE(QFile::copy(QStringLiteral(DIALWORK_PLUGIN_PATH),
                            lib + QStringLiteral("/libagsdialwork.so")));
    EXPECT_EQ(defaultPluginPath(bin), lib + QStringLiteral("/libagsdialwork.so"));
}

} // namespace

int main(int argc, char** argv)
{
    // Test discovery runs the program outside CTest's environment too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // A platform chosen by the caller is kept. This has to happen before QApplication is
        // built, which reads the variable then.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
