/*
 * Builds the real TForm1 in the test process and checks its layout, typing limits, loading, saving
 * and reverting. Each test gets a fresh current directory, so the relative paths brackwater.dat
 * and dat/names.dat start out absent. Files must be written before the form is constructed,
 * because construction loads the names and may open message boxes. Construction and button clicks
 * run through answeringDialogs, which closes the modal boxes that would otherwise block the test
 * and returns what they showed.
 */
#include "unit1.h"

#include "test_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using rosterly::testing::crlfFile;
using rosterly::testing::listDirectory;
using rosterly::testing::readFile;
using rosterly::testing::ScratchDirectory;
using rosterly::testing::writeFile;

// Copies of what one box showed, so a test can still inspect them after the box has closed.
struct Dialog {
    QString objectName;
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QList<QAbstractButton*>::size_type buttons;
};

// Runs the action and answers each message box it opens with OK, returning
// what the boxes showed, in order.
std::vector<Dialog> answeringDialogs(const std::function<void()>& action)
{
    std::vector<Dialog> seen;
    QTimer timer;
    // A modal box runs its own event loop inside action(), where a zero-interval timer fires
    // whenever no other events wait. If the action runs no event loop, the timer never gets a turn
    // and the result is empty.
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A tick may come with no box on screen, or with one already dismissed, which must not be
        // counted twice.
        if (!box || !box->isVisible())
            return;
        seen.push_back({box->objectName(), box->windowTitle(), box->text(), box->icon(),
                        box->buttons().size()});
        box->button(QMessageBox::Ok)->click();
    });
    timer.start();
    action();
    return seen;
}

// Adds the leading star of a name line, which the boxes do not show: "*Ann" in the file appears as
// "Ann".
std::vector<std::string> starredNames(const std::vector<std::string>& names)
{
    std::vector<std::string> lines;
    lines.reserve(names.size());
    for (const auto& name : names)
        lines.push_back("*" + name);
    return lines;
}

// Slot n is at index n - 1. The ninth name holds the byte E9, é in Latin-1, so loading it also
// tests decoding beyond ASCII.
const std::vector<std::string> kNames = {"Edmund Farrow",    "Lady Wren",   "Quill", "Rosalind",
                                         "Hettie",           "Obi Harrow",  "Maren", "Anselm",
                                         "Cosmo R\xe9ville", "Dunmore",     "Greta", "Nanette",
                                         "Fergus",           "Bartholomew", "Pippa", "Otto"};

// Takes a slot from 1 to 16: slot 8 is LeftNames[7] and slot 9 is RightNames[0]. The box exists
// only if loading or reverting got that far, so check boxCount() first.
QLineEdit* box(int slot)
{
    return slot <= 8 ? LeftNames[static_cast<std::size_t>(slot - 1)]
                     : RightNames[static_cast<std::size_t>(slot - 9)];
}

class Window : public ::testing::Test {
protected:
    void open()
    {
        // The constructor itself may open error boxes, so it too runs under answeringDialogs. Each
        // call replaces the boxes recorded before.
        m_dialogs = answeringDialogs([this] { m_form = std::make_unique<TForm1>(); });
    }
    void openWith(const std::string& bytes)
    {
        writeFile("brackwater.dat", bytes);
        open();
    }
    std::vector<Dialog> click(QPushButton* button)
    {
        return answeringDialogs([button] { button->click(); });
    }
    int boxCount() const { return static_cast<int>(m_form->findChildren<QLineEdit*>().size()); }

    // Declared first so that it is destroyed last: the form goes while the scratch directory is
    // still there and current.
    ScratchDirectory m_directory;
    std::unique_ptr<TForm1> m_form;
    std::vector<Dialog> m_dialogs;
};

TEST_F(Window, HasItsCaptionFixedSizeBlackBackgroundFontAndButtons)
{
    openWith(crlfFile("H", starredNames(kNames)));

    EXPECT_EQ(m_form->objectName(), "Form1");
    EXPECT_EQ(m_form->windowTitle(), "Rosterly For Halvercourt");
    EXPECT_EQ(m_form->minimumSize(), QSize(406, 399));
    EXPECT_EQ(m_form->maximumSize(), QSize(406, 399));
    const Qt::WindowFlags flags = m_form->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(m_form->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(m_form->font().family(), "MS Sans Serif");
    EXPECT_EQ(m_form->font().pixelSize(), 11);

    struct Expected {
        const char* name = nullptr;
        const char* caption = nullptr;
        QRect place;
    };
    for (const Expected& e : {Expected{"Salva", "Save current names.", {16, 312, 121, 41}},
                              Expected{"Annulla", "Revert to original names.", {144, 312, 121, 41}},
                              Expected{"Button1", "Exit", {272, 312, 121, 41}},
                              Expected{"Button2", "About...", {16, 360, 377, 25}}}) {
        auto* button = m_form->findChild<QPushButton*>(e.name);
        ASSERT_NE(button, nullptr) << e.name;
        EXPECT_EQ(button->text(), e.caption);
        EXPECT_EQ(button->geometry(), e.place) << e.name;
        EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor) << e.name;
    }
}

TEST_F(Window, ShowsEveryButtonCaptionWhole)
{
    openWith(crlfFile("H", starredNames(kNames)));

    for (auto* button : m_form->findChildren<QPushButton*>()) {
        QStyleOptionButton option;
        option.initFrom(button);
        // The contents rectangle is what the style leaves for the label inside the frame and
        // margins, so a caption narrower than the button can still be too wide.
        const QRect room
            = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()), room.width())
            << button->objectName().toStdString();
        EXPECT_EQ(button->font().family(), "MS Sans Serif");
        EXPECT_EQ(button->font().pixelSize(), 11);
    }
}

TEST_F(Window, ShowsSixteenDistinctPortraitsInTwoColumns)
{
    openWith(crlfFile("H", starredNames(kNames)));

    QSet<QString> distinct;
    for (int slot = 1; slot <= 16; ++slot) {
        auto* image = m_form->findChild<QLabel*>(QStringLiteral("Image%1").arg(slot));
        ASSERT_NE(image, nullptr) << slot;
        // Rows count from 0 in each column: slot 9 is row 0 at (208, 24), slot 16 is row 7 at
        // (208, 248).
        const int row = (slot - 1) % 8;
        EXPECT_EQ(image->geometry(), QRect(slot <= 8 ? 8 : 208, 24 + 32 * row, 30, 30)) << slot;
        const QImage picture = image->pixmap().toImage();
        ASSERT_EQ(picture.size(), QSize(30, 30)) << slot;
        // Hashes the pixels, so a portrait used for two slots leaves the set smaller than 16.
        distinct.insert(QString::number(
            qHashBits(picture.constBits(), static_cast<size_t>(picture.sizeInBytes()))));
    }
    EXPECT_EQ(distinct.size(), 16);
}

TEST_F(Window, PutsEachNameInABoxBesideItsPortrait)
{
    openWith(crlfFile("Heading", starredNames(kNames)));

    EXPECT_TRUE(m_dialogs.empty());
    ASSERT_EQ(boxCount(), 16);
    for (int slot = 1; slot <= 16; ++slot) {
        QLineEdit* edit = box(slot);
        ASSERT_NE(edit, nullptr) << slot;
        // Rows count from 1 here, unlike the portraits' rows: slot 9 is row 1, at (240, 32).
        const int row = slot <= 8 ? slot : slot - 8;
        EXPECT_EQ(edit->pos(), QPoint(slot <= 8 ? 40 : 240, 32 * row)) << slot;
        EXPECT_EQ(edit->width(), 121);
        EXPECT_EQ(edit->height(), edit->sizeHint().height());
        EXPECT_EQ(edit->maxLength(), 20);
        // Latin-1 turns é back into the byte E9, so the text can be compared with the bytes in
        // kNames.
        EXPECT_EQ(edit->text().toLatin1().toStdString(),
                  kNames[static_cast<std::size_t>(slot - 1)]);
        EXPECT_EQ(edit->accessibleName(), QStringLiteral("Suspect %1").arg(slot));
        EXPECT_EQ(edit->objectName(), QStringLiteral("NameBox%1").arg(slot));
    }
    EXPECT_EQ(box(9)->text(), QStringLiteral(u"Cosmo R\u00e9ville"));
}

TEST_F(Window, TabsThroughTheButtonsThenTheBoxesInSlotOrder)
{
    openWith(crlfFile("H", starredNames(kNames)));

    std::vector<QString> order;
    QWidget* widget = m_form->Salva;
    do {
        // The focus chain is a ring that also holds widgets Tab skips, such as labels; those are
        // passed over until the walk is back at Salva.
        if (widget->focusPolicy() & Qt::TabFocus)
            order.push_back(widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget != m_form->Salva);

    std::vector<QString> expected = {"Salva", "Annulla", "Button1", "Button2"};
    for (int slot = 1; slot <= 16; ++slot)
        expected.push_back(QStringLiteral("NameBox%1").arg(slot));
    EXPECT_EQ(order, expected);
}

TEST_F(Window, StopsTypingAtTwentyWhileALongerNameFromTheFileShowsWhole)
{
    const std::string longName = "Sir Bartholomew Crane"; // 21
    const std::string name25 = "Abcdefghijklmnopqrstuvwxy";
    openWith(crlfFile("H", {"*Ann", "*" + name25, "*" + longName}));

    // "Ann" leaves room for 17 of the 26 letters, a to q, typed between the A and the two n's: 1 +
    // 17 + 2 = 20.
    QLineEdit* shortBox = box(1);
    shortBox->setCursorPosition(1);
    QTest::keyClicks(shortBox, "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(shortBox->text(), "Aabcdefghijklmnopqnn");

    QLineEdit* longBox = box(2);
    EXPECT_EQ(longBox->text().toStdString(), name25);
    EXPECT_EQ(box(3)->text().toStdString(), longName);
    // At 25 characters the box refuses typing. Backspace removes the j, but the remaining 24 are
    // still over 20, so typing is refused again.
    longBox->setCursorPosition(10);
    QTest::keyClicks(longBox, "zz");
    EXPECT_EQ(longBox->text().toStdString(), name25);
    QTest::keyClick(longBox, Qt::Key_Backspace);
    QTest::keyClicks(longBox, "zz");
    EXPECT_EQ(longBox->text().toStdString(), "Abcdefghiklmnopqrstuvwxy");
    // Eight Deletes remove k to r and leave 24 - 8 = 16 characters, so four digits fit and the
    // other six are refused.
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(longBox, Qt::Key_Delete);
    QTest::keyClicks(longBox, "0123456789");
    EXPECT_EQ(longBox->text().toStdString(), "Abcdefghi0123stuvwxy");
}

// Deleting from a name longer than typing allows lowers the limit; that
// must not reset the box's undo history or selection.
TEST_F(Window, ShorteningALongNameKeepsUndoAndTheSelection)
{
    const std::string name25 = "Abcdefghijklmnopqrstuvwxy";
    openWith(crlfFile("H", {"*" + name25}));
    QLineEdit* longBox = box(1);

    // Removes "defg" in one step, from 25 characters to 21, which is still above the typing limit.
    longBox->setSelection(3, 4);
    QTest::keyClick(longBox, Qt::Key_Delete);
    EXPECT_EQ(longBox->text().toStdString(), "Abchijklmnopqrstuvwxy");
    EXPECT_EQ(longBox->cursorPosition(), 3);
    EXPECT_TRUE(longBox->isUndoAvailable());
    QTest::keyClick(longBox, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(longBox->text().toStdString(), name25);

    // Backspace takes the e, leaving 24 characters; then "cdf" is selected and removed, leaving
    // 21. One undo must bring back and reselect just those three, with the e still gone.
    longBox->setCursorPosition(5);
    QTest::keyClick(longBox, Qt::Key_Backspace);
    longBox->setSelection(2, 3);
    QTest::keyClick(longBox, Qt::Key_Backspace);
    EXPECT_EQ(longBox->text().toStdString(), "Abghijklmnopqrstuvwxy");
    QTest::keyClick(longBox, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(longBox->text().toStdString(), "Abcdfghijklmnopqrstuvwxy");
    EXPECT_EQ(longBox->selectedText().toStdString(), "cdf");
}

TEST_F(Window, WithoutANamesFileSaysFileNotFoundAndMakesNoBoxes)
{
    open();

    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(m_dialogs[0].title, "Rosterly");
    EXPECT_EQ(m_dialogs[0].text, "File not found.");
    EXPECT_EQ(m_dialogs[0].icon, QMessageBox::Critical);
    EXPECT_EQ(m_dialogs[0].buttons, 1);
    EXPECT_EQ(boxCount(), 0);
    EXPECT_EQ(m_form->findChildren<QLabel*>().size(), 16);
}

TEST_F(Window, ALineTooLongForANameSaysWhereAndKeepsTheBoxesBeforeIt)
{
    openWith(crlfFile("H", {"*Ann", "*Bo", "*" + std::string(100000, 'x'), "*Di"}));

    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(m_dialogs[0].text,
              "Line 4 of brackwater.dat is longer than 65536 bytes, too long to hold "
              "a name; the file was left as it is.");
    EXPECT_EQ(m_dialogs[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxCount(), 2);
    EXPECT_EQ(box(2)->text(), "Bo");
}

TEST_F(Window, AFileEndingAfterLineSevenGivesSixNamesAndTenEmptyBoxes)
{
    // The heading and six names make seven lines. Running out of lines is no error: slots 7 to 16
    // still get boxes, only empty.
    openWith(crlfFile("H", {"*A", "*B", "*C", "*D", "*E", "*F"}));

    EXPECT_TRUE(m_dialogs.empty());
    ASSERT_EQ(boxCount(), 16);
    for (int slot = 1; slot <= 16; ++slot)
        EXPECT_EQ(box(slot)->text(), slot <= 6 ? QString(QChar('A' + slot - 1)) : QString())
            << slot;
}

TEST_F(Window, AboutShowsItsTextInABoxTitledRosterlyWithOnlyOk)
{
    openWith(crlfFile("H", starredNames(kNames)));

    const auto shown = click(m_form->Button2);

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Rosterly");
    EXPECT_TRUE(shown[0].text.contains("Halvercourt"));
    EXPECT_EQ(shown[0].buttons, 1);
}

// Saving and reverting.

class SaveAndRevert : public Window {
protected:
    const std::filesystem::path m_saved = std::filesystem::path("dat") / "names.dat";
};

TEST_F(SaveAndRevert, SavedNamesReloadTheSameAndUntouchedOnesKeepTheirBytes)
{
    std::vector<std::string> lines = starredNames(kNames);
    lines[1] = "+\x81\x8d\x8f\x90\x9d \x80\x9f\xff"; // bytes that only a full code page round-trips
    lines[2] = "";
    lines[3] = "#";
    lines[6] = "*Maren\nSkelly\n"; // a lone LF is part of a line
    openWith(crlfFile("Heading \xe9", lines));
    box(5)->setText(QStringLiteral(u"Hettie \u201cLark\u201d"));

    const auto shown = click(m_form->Salva);

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, QMessageBox::Information);
    EXPECT_EQ(shown[0].text, "The names were saved to dat/names.dat.");
    // An untouched empty line is saved as a lone star, while the lines starting with "+" and "#"
    // keep their bytes. The edited name is written in Windows-1252, where the curly quotes are the
    // bytes 93 and 94.
    lines[2] = "*";
    lines[4] = "*Hettie \x93Lark\x94";
    EXPECT_EQ(readFile(m_saved), crlfFile("Heading \xe9", lines));
    // There is no names.bak, since no earlier dat/names.dat existed to be kept, and saving leaves
    // no other file behind.
    EXPECT_EQ(listDirectory("dat"), std::vector<std::string>{"names.dat"});

    std::vector<QString> before;
    for (int slot = 1; slot <= 16; ++slot)
        before.push_back(box(slot)->text());
    // Without this, open() would build the new form before destroying the old one. With
    // brackwater.dat removed as well, the names can come only from dat/names.dat.
    m_form.reset();
    std::filesystem::remove("brackwater.dat");
    open();
    EXPECT_TRUE(m_dialogs.empty());
    for (int slot = 1; slot <= 16; ++slot)
        EXPECT_EQ(box(slot)->text(), before[static_cast<std::size_t>(slot - 1)]) << slot;
}

TEST_F(SaveAndRevert, AfterLoadingFailsAtLineFourRevertThenSaveReplacesTheFile)
{
    const std::string broken = crlfFile("H", {"*Ann", "*Bo", "*" + std::string(70000, 'x')});
    const std::string original = crlfFile("Original", starredNames(kNames));
    std::filesystem::create_directory("dat");
    writeFile(m_saved, broken);
    openWith(original);
    // The error and the two boxes show that dat/names.dat was read in preference to
    // brackwater.dat, which is valid and would have given 16 boxes.
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(boxCount(), 2);

    EXPECT_TRUE(click(m_form->Annulla).empty());
    const auto shown = click(m_form->Salva);

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "The names were saved to dat/names.dat.");
    EXPECT_EQ(readFile(m_saved), original);
    EXPECT_EQ(readFile("dat/names.bak"), broken);
}

class LineRules : public SaveAndRevert,
                  public ::testing::WithParamInterface<rosterly::testing::LineRuleCase> {};

// Names the player leaves alone go back to the file byte for byte, whatever
// they hold.
TEST_P(LineRules, SavingUntouchedNamesWritesThemBackByteForByte)
{
    openWith(GetParam().bytes);
    ASSERT_EQ(boxCount(), 16);

    const auto shown = click(m_form->Salva);

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "The names were saved to dat/names.dat.");
    const rosterly::NamesFile saved = rosterly::readNamesFile(m_saved);
    EXPECT_EQ(saved.heading, GetParam().heading);
    std::vector<std::string> expected = GetParam().names;
    // Pads a case of fewer than 16 names with empty ones, one for each slot compared below.
    expected.resize(16);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(rosterly::slotName(saved.lines[i]), expected[i]) << "slot " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(Cases, LineRules, ::testing::ValuesIn(rosterly::testing::lineRuleCases()),
                         rosterly::testing::ByLabel());

// What the names editor says and writes is tested with it; here, that the
// buttons hand it the boxes' texts and put back what it gives.
TEST_F(SaveAndRevert, RevertMakesTheBoxesThatLoadingNeverReachedOrSaysWhyItCannot)
{
    open();
    ASSERT_EQ(boxCount(), 0);

    // The box opened during construction went to m_dialogs, so this result holds only what the
    // click caused.
    const auto failed = click(m_form->Annulla);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].title, "Rosterly");
    EXPECT_EQ(failed[0].icon, QMessageBox::Critical);
    EXPECT_EQ(failed[0].text,
              "The original names could not be read from brackwater.dat: File not found.");
    EXPECT_EQ(boxCount(), 0);

    writeFile("brackwater.dat", crlfFile("Original", starredNames(kNames)));
    EXPECT_TRUE(click(m_form->Annulla).empty());
    ASSERT_EQ(boxCount(), 16);
    for (int slot = 1; slot <= 16; ++slot)
        EXPECT_EQ(box(slot)->text().toLatin1().toStdString(),
                  kNames[static_cast<std::size_t>(slot - 1)]);
    EXPECT_EQ(box(16)->pos(), QPoint(240, 256));
    // isVisibleTo tells whether the box would show along with the form, without needing the form
    // itself on screen. A child added to a window already showing stays hidden until it is shown
    // explicitly.
    EXPECT_TRUE(box(16)->isVisibleTo(m_form.get()));
    // Reverting changes only the boxes; it writes nothing to disk.
    EXPECT_FALSE(std::filesystem::exists("dat"));
}

} // namespace

int main(int argc, char* argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing runs no test, so it returns before a QApplication is made and needs no display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // Widgets need a QApplication, so it is made before the first test and outlives the last one.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Rosterly"));
    return RUN_ALL_TESTS();
}
