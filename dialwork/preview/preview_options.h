#pragma once

#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

// What the preview's command line asks for.
struct PreviewOptions {
    QString pluginPath; // absolute; empty: the default place
    std::optional<QTime> time; // none: follow the clock
    int hourLength = 0; // 0: the plug-in's own length
    int minuteLength = 0;
    int scale = 4;
};

struct ParsedOptions {
    PreviewOptions options;
    QString error; // set when the command line is wrong
};

// Parses the arguments (the first is the program); --help and --version print
// and end the process. Hand lengths run from 0 to the face's longest hand, the
// scale from 1 to 8, the time is HH:MM on a 24-hour clock.
ParsedOptions parsePreviewOptions(const QStringList& arguments);

// Whether the arguments ask for --help or --version (or their short forms),
// which are answered without a display.
bool asksForHelpOrVersion(const QStringList& arguments);

// The plug-in the preview loads when none is given: the one beside the
// program (as in the build folder), else the one a GNU-layout install puts
// in the library folder, else the path beside the program, to name in errors.
QString defaultPluginPath(const QString& programFolder);
