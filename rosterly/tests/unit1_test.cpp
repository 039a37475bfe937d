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
using rosterly::testing::FailingCase;
using rosterly::testing::listDirectory;
using rosterly::testing::PrintTo;
using rosterly::testing::readFile;
using rosterly::testing::ScratchDirectory;
using rosterly::testing::Unprivileged;
using rosterly::testing::writeFile;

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
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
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

std::vector<std::string> starredNames(const std::vector<std::string>& names)
{
    std::vector<std::string> lines;
    lines.reserve(names.size());
    for (const auto& name : names)
        lines.push_back("*" + name);
    return lines;
}

const std::vector<std::string> kNames = {"Edmund Farrow",    "Lady Wren",   "Quill", "Rosalind",
                                         "Hettie",           "Obi Harrow",  "Maren", "Anselm",
                                         "Cosmo R\xe9ville", "Dunmore",     "Greta", "Nanette",
                                         "Fergus",           "Bartholomew", "Pippa", "Otto"};

QLineEdit* box(int slot)
{
    return slot <= 8 ? LeftNames[static_cast<std::size_t>(slot - 1)]
                     : RightNames[static_cast<std::size_t>(slot - 9)];
}

class Window : public ::testing::Test {
protected:
    void open()
    {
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
        const int row = (slot - 1) % 8;
        EXPECT_EQ(image->geometry(), QRect(slot <= 8 ? 8 : 208, 24 + 32 * row, 30, 30)) << slot;
        const QImage picture = image->pixmap().toImage();
        ASSERT_EQ(picture.size(), QSize(30, 30)) << slot;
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
        const int row = slot <= 8 ? slot : slot - 8;
        EXPECT_EQ(edit->pos(), QPoint(slot <= 8 ? 40 : 240, 32 * row)) << slot;
        EXPECT_EQ(edit->width(), 121);
        EXPECT_EQ(edit->height(), edit->sizeHint().height());
        EXPECT_EQ(edit->maxLength(), 20);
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

    QLineEdit* shortBox = box(1);
    shortBox->setCursorPosition(1);
    QTest::keyClicks(shortBox, "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(shortBox->text(), "Aabcdefghijklmnopqnn");

    QLineEdit* longBox = box(2);
    EXPECT_EQ(longBox->text().toStdString(), name25);
    EXPECT_EQ(box(3)->text().toStdString(), longName);
    longBox->setCursorPosition(10);
    QTest::keyClicks(longBox, "zz");
    EXPECT_EQ(longBox->text().toStdString(), name25);
    QTest::keyClick(longBox, Qt::Key_Backspace);
    QTest::keyClicks(longBox, "zz");
    EXPECT_EQ(longBox->text().toStdString(), "Abcdefghiklmnopqrstuvwxy");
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

    longBox->setSelection(3, 4);
    QTest::keyClick(longBox, Qt::Key_Delete);
    EXPECT_EQ(longBox->text().toStdString(), "Abchijklmnopqrstuvwxy");
    EXPECT_EQ(longBox->cursorPosition(), 3);
    EXPECT_TRUE(longBox->isUndoAvailable());
    QTest::keyClick(longBox, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(longBox->text().toStdString(), name25);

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
    lines[2] = "*";
    lines[4] = "*Hettie \x93Lark\x94";
    EXPECT_EQ(readFile(m_saved), crlfFile("Heading \xe9", lines));
    EXPECT_EQ(listDirectory("dat"), std::vector<std::string>{"names.dat"});

    std::vector<QString> before;
    for (int slot = 1; slot <= 16; ++slot)
        before.push_back(box(slot)->text());
    m_form.reset();
    std::filesystem::remove("brackwater.dat");
    open();
    EXPECT_TRUE(m_dialogs.empty());
    for (int slot = 1; slot <= 16; ++slot)
        EXPECT_EQ(box(slot)->text(), before[static_cast<std::size_t>(slot - 1)]) << slot;
}

class SaveFails : public SaveAndRevert, public ::testing::WithParamInterface<FailingCase> {};

TEST_P(SaveFails, KeepsTheOldFileLeavesNoTemporaryAndSaysWhy)
{
    openWith(crlfFile("H", starredNames(kNames)));
    GetParam().prepare();
    const auto before = listDirectory(".");
    const auto beforeInDat = std::filesystem::is_directory("dat") ? listDirectory("dat") : before;

    std::vector<Dialog> shown;
    {
        const Unprivileged unprivileged;
        shown = click(m_form->Salva);
    }

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(shown[0].text, GetParam().message);
    EXPECT_EQ(listDirectory("."), before);
    if (std::filesystem::is_directory("dat")) {
        EXPECT_EQ(listDirectory("dat"), beforeInDat);
        EXPECT_EQ(readFile(m_saved), "old names");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFails,
    ::testing::Values(FailingCase{"into_a_read_only_folder",
                                  rosterly::testing::makeReadOnlySavedNames,
                                  "The names were not saved to dat/names.dat: File access denied."},
                      FailingCase{"into_a_dat_that_is_a_file",
                                  [] { writeFile("dat", "old names"); },
                                  "The names were not saved to dat/names.dat: Invalid filename."}),
    rosterly::testing::ByLabel());

struct Refusal {
    const char* label;
    int slot;
    QString name;
    const char* message;
};

class SaveRefuses : public SaveAndRevert, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SaveRefuses, ANameTheFileCannotHoldAndWritesNothing)
{
    openWith(crlfFile("H", starredNames(kNames)));
    box(GetParam().slot)->setText(GetParam().name);

    const auto shown = click(m_form->Salva);

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(shown[0].text, GetParam().message);
    EXPECT_FALSE(std::filesystem::exists("dat"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveRefuses,
    ::testing::Values(Refusal{"character_outside_the_code_page", 5, QStringLiteral(u"Li \u4e2d"),
                              "The name of suspect 5 holds \u201c\u4e2d\u201d, a character the "
                              "game's names file cannot store. "
                              "Nothing was saved."},
                      Refusal{"character_outside_the_basic_plane", 12,
                              QString::fromUcs4(U"Ann \U0001F600"),
                              "The name of suspect 12 holds \u201c\U0001F600\u201d, a character "
                              "the game's names file cannot "
                              "store. Nothing was saved."},
                      Refusal{"carriage_return", 9, QStringLiteral(u"Ann\rBo"),
                              "The name of suspect 9 holds a carriage return or Ctrl-Z character, "
                              "which would break the names "
                              "file. Nothing was saved."},
                      Refusal{"ctrl_z", 16, QStringLiteral(u"Ann\u001a"),
                              "The name of suspect 16 holds a carriage return or Ctrl-Z character, "
                              "which would break the names "
                              "file. Nothing was saved."}),
    rosterly::testing::ByLabel());

TEST_F(SaveAndRevert, RefusesWhenLoadingStoppedBeforeEveryBoxWasMade)
{
    open();

    const auto shown = click(m_form->Salva);

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(
        shown[0].text,
        "Only 0 of the 16 names were loaded, so saving would lose the others. Nothing was saved.");
    EXPECT_FALSE(std::filesystem::exists("dat"));
}

TEST_F(SaveAndRevert, RevertPutsTheOriginalNamesBackWithoutWritingAndSaveKeepsThem)
{
    writeFile("brackwater.dat", crlfFile("Original", starredNames(kNames)));
    std::filesystem::create_directory("dat");
    writeFile(m_saved, crlfFile("Saved", {"*Renamed"}));
    open();
    ASSERT_EQ(box(1)->text(), "Renamed");

    EXPECT_TRUE(click(m_form->Annulla).empty());

    for (int slot = 1; slot <= 16; ++slot)
        EXPECT_EQ(box(slot)->text().toLatin1().toStdString(),
                  kNames[static_cast<std::size_t>(slot - 1)]);
    EXPECT_EQ(readFile(m_saved), crlfFile("Saved", {"*Renamed"}));

    click(m_form->Salva);
    EXPECT_EQ(readFile(m_saved), crlfFile("Original", starredNames(kNames)));
}

TEST_F(SaveAndRevert, RevertMakesTheBoxesThatLoadingNeverReached)
{
    open();
    ASSERT_EQ(boxCount(), 0);
    writeFile("brackwater.dat", crlfFile("H", starredNames(kNames)));

    EXPECT_TRUE(click(m_form->Annulla).empty());

    ASSERT_EQ(boxCount(), 16);
    EXPECT_EQ(box(16)->text(), "Otto");
    EXPECT_EQ(box(16)->pos(), QPoint(240, 256));
    EXPECT_TRUE(box(16)->isVisibleTo(m_form.get()));
}

class RevertFails : public SaveAndRevert, public ::testing::WithParamInterface<FailingCase> {};

TEST_P(RevertFails, LeavesTheBoxesAsTheyWereAndSaysWhy)
{
    std::filesystem::create_directory("dat");
    writeFile(m_saved, crlfFile("Saved", {"*Renamed"}));
    open();
    box(2)->setText("Typed");
    GetParam().prepare();

    std::vector<Dialog> shown;
    {
        const Unprivileged unprivileged;
        shown = click(m_form->Annulla);
    }

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Rosterly");
    EXPECT_EQ(shown[0].text, GetParam().message);
    EXPECT_EQ(box(1)->text(), "Renamed");
    EXPECT_EQ(box(2)->text(), "Typed");
    EXPECT_EQ(readFile(m_saved), crlfFile("Saved", {"*Renamed"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RevertFails,
    ::testing::Values(
        FailingCase{"original_missing", [] {},
                    "The original names could not be read from brackwater.dat: File not found."},
        FailingCase{
            "original_unreadable",
            [] {
                writeFile("brackwater.dat", crlfFile("H", {"*Ann"}));
                std::filesystem::permissions("brackwater.dat", std::filesystem::perms::none);
            },
            "The original names could not be read from brackwater.dat: File access denied."}),
    rosterly::testing::ByLabel());

} // namespace

int main(int argc, char* argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Rosterly"));
    return RUN_ALL_TESTS();
}
