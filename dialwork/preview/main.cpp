// The Dialwork clock preview: loads the built plug-in as the engine does and
// draws the hands where its functions put them.
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QStringList>

#include <cstdio>
#include <exception>

#include "clock_preview.h"
#include "preview_options.h"
#include "preview_window.h"

namespace {

// Sets what --version prints, so it has to run before the options are parsed.
void nameTheProgram()
{
    QCoreApplication::setApplicationName(QStringLiteral("dialwork-preview"));
    QCoreApplication::setApplicationVersion(QStringLiteral(HALVERCOURT_VERSION));
}

// Returns exit status 2 for a wrong command line; a missing display or a plug-in that fails to
// load gives 1.
int explainBadCommandLine(const QString& error)
{
    std::fprintf(stderr, "dialwork-preview: %s\nTry dialwork-preview --help.\n", qPrintable(error));
    return 2;
}

// Whether Qt can find a display: without one, QApplication would abort.
bool haveDisplay(int argc, char* argv[])
{
    // A platform named on the command line counts as a display without further checks, since one
    // such as offscreen needs none. Only the start of the argument is compared, so a value joined
    // to it matches too.
    for (int i = 1; i < argc; ++i) {
        if (qstrncmp(argv[i], "-platform", 9) == 0 || qstrncmp(argv[i], "--platform", 10) == 0) {
            return true;
        }
    }
    // A variable that is set but empty counts as unset.
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
        || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

// Runs in a fixed order: help and version first, then the display check, and only then
// QApplication, the options and the plug-in. Each step can end the program before the next one
// needs more of the system.
int main(int argc, char* argv[])
{
    // --help and --version need no display, so they are answered before the
    // window system is started.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    if (asksForHelpOrVersion(arguments)) {
        // QCoreApplication::arguments needs an application object; this one starts no window
        // system.
        const QCoreApplication console(argc, argv);
        nameTheProgram();
        return explainBadCommandLine(
            parsePreviewOptions(QCoreApplication::arguments()).error); // or prints and exits
    }
#if !defined(_WIN32)
    if (!haveDisplay(argc, argv)) {
        std::fprintf(stderr,
                     "dialwork-preview: no display to open the window on (DISPLAY is not set); "
                     "try dialwork-preview --help\n");
        return 1;
    }
#endif

    QApplication application(argc, argv);
    nameTheProgram();
    // QApplication has by now taken out the options meant for Qt itself, such as -platform, which
    // the parser would otherwise reject as unknown.
    const ParsedOptions parsed = parsePreviewOptions(QApplication::arguments());
    if (!parsed.error.isEmpty()) {
        return explainBadCommandLine(parsed.error);
    }
    const QString path = parsed.options.pluginPath.isEmpty()
        ? defaultPluginPath(QApplication::applicationDirPath())
        : parsed.options.pluginPath;
    try {
        // toStdString gives UTF-8, the encoding the loader expects on Windows. The window is built
        // from this object and declared after it, so the window is destroyed first.
        const dialwork::preview::ClockPlugin plugin(path.toStdString());
        PreviewWindow window(plugin, parsed.options);
        // The window lowers the scale silently when the screen is too small, so the difference is
        // reported here.
        if (window.scale() < parsed.options.scale) {
            std::fprintf(stderr,
                         "dialwork-preview: scale %d would not fit the screen; showing scale %d\n",
                         parsed.options.scale, window.scale());
        }
        window.show();
        return QApplication::exec();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "dialwork-preview: %s\n", error.what());
        // Someone who started the program from a desktop sees no stderr, so the reason is shown in
        // a box as well.
        QMessageBox::critical(nullptr, QStringLiteral("Dialwork preview"),
                              QStringLiteral("The plug-in could not be loaded.\n\n%1")
                                  .arg(QString::fromLocal8Bit(error.what())));
        return 1;
    }
}
