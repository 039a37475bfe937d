// The Dialwork clock preview: loads the built plug-in as the engine does and
// draws the hands where its functions put them.
#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <exception>

#include "clock_preview.h"
#include "preview_options.h"
#include "preview_window.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("dialwork-preview"));
    QApplication::setApplicationVersion(QStringLiteral(HALVERCOURT_VERSION));

    const ParsedOptions parsed = parsePreviewOptions(QApplication::arguments());
    if (!parsed.error.isEmpty()) {
        std::fprintf(stderr, "dialwork-preview: %s\nTry dialwork-preview --help.\n",
                     qPrintable(parsed.error));
        return 2;
    }
    const QString path = parsed.options.pluginPath.isEmpty()
        ? defaultPluginPath(QApplication::applicationDirPath())
        : parsed.options.pluginPath;
    try {
        const dialwork::preview::ClockPlugin plugin(path.toStdString());
        PreviewWindow window(plugin, parsed.options);
        window.show();
        return QApplication::exec();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "dialwork-preview: %s\n", error.what());
        QMessageBox::critical(nullptr, QStringLiteral("Dialwork preview"),
                              QStringLiteral("The plug-in could not be loaded.\n\n%1")
                                  .arg(QString::fromLocal8Bit(error.what())));
        return 1;
    }
}
