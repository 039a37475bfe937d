#include "unit1.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // The application name, not Qt's display name: the latter would be
    // appended to the window's caption.
    QApplication::setApplicationName(QStringLiteral("Rosterly"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/rosterly.png")));
    TForm1 window;
    window.show();
    return QApplication::exec();
}
