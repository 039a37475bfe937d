/*
 * Turns the command line into a PreviewOptions, and finds the plug-in when none is named. Parsing
 * stops at the first mistake and describes it in ParsedOptions::error; an empty error is the sign
 * of success, so callers test it before using the options. asksForHelpOrVersion is a separate,
 * simpler scan that can run before an application object exists. Limits come from ClockFace, so
 * the help text, the checks and the drawing agree.
 */
#include "preview_options.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include "clock_face.h"

namespace {

// Returns true when the option is absent, leaving the default in value untouched. On a bad number
// it returns false with the error set, and value is again unchanged.
bool readNumber(const QCommandLineParser& parser, const QString& name, int low, int high,
                int& value, QString& error)
{
    if (!parser.isSet(name)) {
        return true;
    }
    bool ok = false;
    const int number = parser.value(name).toInt(&ok);
    // Text, fractions and numbers too large for an int clear ok; the range covers the rest. With
    // limits 1 and 8, "9" parses but is refused.
    if (!ok || number < low || number > high) {
        // The user's text is filled in last, so a %1 typed in it is not taken for a placeholder.
        error = QStringLiteral("--%1 takes a whole number from %2 to %3, not \"%4\"")
                    .arg(name)
                    .arg(low)
                    .arg(high)
                    .arg(parser.value(name));
        return false;
    }
    value = number;
    return true;
}

} // namespace

ParsedOptions parsePreviewOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Shows where the Dialwork plug-in's functions put an analog clock's hands."));
    parser.addHelpOption();
    parser.addVersionOption();
    // This is 46 + 2 = 48, the same constant that readNumber gets as the upper limit below.
    const QString longest = QString::number(ClockFace::kLongestHand);
    parser.addOptions({
        {QStringLiteral("library"),
         QStringLiteral(
             "The Dialwork library file to load, such as libagsdialwork.so in the current folder."),
         QStringLiteral("path")},
        {QStringLiteral("time"),
         QStringLiteral("Show this time (24-hour) instead of following the clock."),
         QStringLiteral("HH:MM")},
        {QStringLiteral("hour-length"),
         QStringLiteral("Hour hand length in game pixels, 0 to %1; 0 uses HourX and HourY (20).")
             .arg(longest),
         QStringLiteral("n")},
        {QStringLiteral("minute-length"),
         QStringLiteral("Minute hand length in game pixels, 0 to %1; 0 uses MinX and MinY (30).")
             .arg(longest),
         QStringLiteral("n")},
        {QStringLiteral("scale"),
         QStringLiteral("Screen pixels per game pixel, 1 to %1, but no more than lets the window "
                        "fit the screen.")
             .arg(ClockFace::kLargestScale),
         QStringLiteral("n")},
    });

    ParsedOptions parsed;
    // parse, unlike process, does not end the program on an error, so the caller can choose the
    // message and the exit status.
    const bool understood = parser.parse(arguments);
    // Help even for a line with something else wrong in it.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        parser.showHelp(0); // exits
    }
    if (parser.isSet(QStringLiteral("version"))) {
        parser.showVersion(); // exits
    }
    // Tested only after help and version, which would otherwise be refused along with the mistake.
    if (!understood) {
        parsed.error = parser.errorText();
        return parsed;
    }
    if (!parser.positionalArguments().isEmpty()) {
        parsed.error = QStringLiteral("unexpected argument \"%1\"")
                           .arg(parser.positionalArguments().first());
        return parsed;
    }

    PreviewOptions& options = parsed.options;
    // A file, wherever it is: the system's library search never applies.
    if (parser.isSet(QStringLiteral("library"))) {
        // A relative name is resolved against the current folder: clock.so in /tmp becomes
        // /tmp/clock.so. The slash matters, because dlopen searches the system's folders for a
        // name without one.
        options.pluginPath = QFileInfo(parser.value(QStringLiteral("library"))).absoluteFilePath();
    }
    if (parser.isSet(QStringLiteral("time"))) {
        // Hours run from 0 to 23, so 24:00 is invalid. Without this option the time stays unset,
        // which means following the clock.
        const QTime time
            = QTime::fromString(parser.value(QStringLiteral("time")), QStringLiteral("H:mm"));
        if (!time.isValid()) {
            parsed.error = QStringLiteral("--time takes a time such as 16:45, not \"%1\"")
                               .arg(parser.value(QStringLiteral("time")));
            return parsed;
        }
        options.time = time;
    }
    // The || stops at the first bad number, so the error describes that one and is not overwritten
    // by a later one. Options read before it keep their new values.
    if (!readNumber(parser, QStringLiteral("hour-length"), 0, ClockFace::kLongestHand,
                    options.hourLength, parsed.error)
        || !readNumber(parser, QStringLiteral("minute-length"), 0, ClockFace::kLongestHand,
                       options.minuteLength, parsed.error)
        || !readNumber(parser, QStringLiteral("scale"), 1, ClockFace::kLargestScale, options.scale,
                       parsed.error)) {
        return parsed;
    }
    return parsed;
}

// Starts at 1 to skip the program's name. Only whole arguments match, so short options run
// together, such as -hv, are not noticed here.
bool asksForHelpOrVersion(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // After a bare -- the parser takes everything as positional, so a --help there is not a
        // request.
        if (argument == QLatin1String("--")) {
            break;
        }
        for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"}) {
            if (argument == QLatin1String(option)) {
                return true;
            }
        }
    }
    return false;
}

QString defaultPluginPath(const QString& programFolder)
{
    QString beside = programFolder + QStringLiteral("/libagsdialwork.so");
    // cleanPath resolves .. in the text alone, without touching the disk: from /usr/bin, a step of
    // ../lib gives /usr/lib/libagsdialwork.so.
    QString installed = QDir::cleanPath(
        programFolder + QStringLiteral("/" DIALWORK_LIBRARY_DIR_FROM_PROGRAM "/libagsdialwork.so"));
    // The copy beside the program wins when both exist. When neither does, its path is still
    // returned, and loading it then fails with that path in the message.
    if (!QFileInfo::exists(beside) && QFileInfo::exists(installed)) {
        return installed;
    }
    return beside;
}
