#pragma once

#include "names_editor.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

// The main window: the sixteen portraits, a name box beside each, and the
// buttons that save, revert, exit and tell what the program is. What the
// buttons do is the names editor's; the window builds and connects controls.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    // Builds the window and runs FormCreate; a names file that cannot be read
    // is reported in an error box and the window keeps the boxes made so far.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QPushButton* Salva;
    QPushButton* Annulla;
    QPushButton* Button1;
    QPushButton* Button2;
    std::array<QLabel*, rosterly::kSlotCount> images{};

    // Reads the names file and creates, places and fills one box per slot,
    // each as soon as its line is read. Throws IoError or LineTooLong.
    void FormCreate();
    // Writes the sixteen names to dat/names.dat, or refuses and says why.
    void SalvaClick();
    // Puts brackwater.dat's names in the boxes, creating any that are missing.
    void AnnullaClick();
    // Ends the program with exit status 1.
    void Button1Click();
    void Button2Click();

private:
    // Creates the slot's box, empty, in its place and last in the tab order.
    void makeBox(int slot);
    void showNotice(const rosterly::Notice& notice, const char* informationName);

    QWidget* m_lastInTabOrder;
    rosterly::NamesEditor m_editor;
};

extern TForm1* Form1;

// The name boxes by slot within their column: slots 1 to 8 on the left,
// 9 to 16 on the right. An element stays null while its slot has no box.
extern std::array<QPointer<QLineEdit>, 8> LeftNames;
extern std::array<QPointer<QLineEdit>, 8> RightNames;
