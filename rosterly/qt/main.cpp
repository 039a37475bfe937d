#include "ansi_text.h"
#include "unit1.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // The application name, not Qt's display name: the latter would be
    // appended to the window's caption.
    QApplication::setApplicationName(QStringLiteral("Rosterly"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/rosterly.png")));
    if (!rosterly::ansiCodePageAvailable()) {
        QMessageBox::critical(
            nullptr, QApplication::applicationName(),
            QStringLiteral("This Qt cannot read Windows-1252 text, the code page of the game's "
                           "names (it needs Qt built with ICU)."));
        return 2;
    }
    TForm1 window;
    window.show();
    return QApplication::exec();
}
