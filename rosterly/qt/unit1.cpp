/*
 * Builds the main window and ties its controls to the names editor. The constructor makes the
 * portraits and buttons, then has FormCreate read the names and make a box for each in turn.
 * Saving collects the box texts by slot and hands them to the editor; reverting takes names from
 * the editor and puts them in the boxes. Both find the boxes through the global columns LeftNames
 * and RightNames, and showNotice presents the outcome or the failure.
 */
#include "unit1.h"

#include "window_layout.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QValidator>

#include <algorithm>

TForm1* Form1 = nullptr;
std::array<QPointer<QLineEdit>, 8> LeftNames;
std::array<QPointer<QLineEdit>, 8> RightNames;

namespace {

using rosterly::kSlotCount;
using namespace rosterly::layout;

// The slot must be from 1 to kSlotCount: slot 8 is LeftNames[7] and slot 9 is RightNames[0]. The
// result is a reference so that makeBox can store a new box through it.
QPointer<QLineEdit>& boxElement(int slot)
{
    auto& column = inLeftColumn(slot) ? LeftNames : RightNames;
    return column[static_cast<std::size_t>(rowOf(slot) - 1)];
}

QString toQString(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QPushButton* makeButton(QWidget* parent, const Button& layout)
{
    auto* button = new QPushButton(toQString(layout.caption), parent);
    button->setObjectName(QLatin1String(layout.name));
    button->setGeometry(layout.place.left, layout.place.top, layout.place.width,
                        layout.place.height);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The Windows font is narrow; where a wider one stands in for it, a long
// caption would be cut at both ends. Narrow the caption's font just enough to
// fit its button instead.
void fitCaption(QPushButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const int room
        = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    QFont font = button->font();
    // Tries stretches 100, 95, 90 and so on, and stops at the first that fits. The last one tried
    // is 55, which stays even if the caption is still too wide.
    for (int stretch = QFont::Unstretched; stretch > QFont::UltraCondensed; stretch -= 5) {
        font.setStretch(stretch);
        if (QFontMetrics(font).horizontalAdvance(button->text()) <= room)
            break;
    }
    // A caption that fits unstretched gets no font of its own and goes on taking the window's.
    if (font.stretch() != QFont::Unstretched)
        button->setFont(font);
}

// Typing stops at 20 characters, but a longer name from the file shows
// whole: the limit follows the text down as the user deletes, never up. The
// box's own maximum length stays where the name set it, since changing it
// sets the text anew and loses the undo history and the selection; this
// refuses the edits that would go past the lowered limit instead.
class LengthLimit : public QValidator {
public:
    LengthLimit(QLineEdit* box, int limit) : QValidator(box), m_limit(limit)
    {
        // With a name of 30 characters, deleting four gives max(20, min(30, 26)) = 26. Deleting
        // down to 15 gives 20, and typing again does not raise it.
        connect(box, &QLineEdit::textChanged, this, [this](const QString& text) {
            m_limit = std::max(kTypedLengthLimit, std::min(m_limit, static_cast<int>(text.size())));
        });
    }

    // Invalid makes the line edit take the change back; text at or under the limit is accepted as
    // it is.
    State validate(QString& input, int& /*position*/) const override
    {
        return input.size() > m_limit ? Invalid : Acceptable;
    }

private:
    int m_limit;
};

// The order matters. The maximum length is set before the text, since setText cuts a name to the
// maximum in force. The new validator replaces the old before the old is deleted; otherwise each
// revert would leave one more child of the box listening to its text. On a box's first name there
// is no previous validator, and deleting null does nothing.
void setName(QLineEdit* box, const QString& name)
{
    const int limit = std::max(kTypedLengthLimit, static_cast<int>(name.size()));
    const QValidator* previous = box->validator();
    box->setMaxLength(limit);
    box->setValidator(new LengthLimit(box, limit));
    delete previous;
    box->setText(name);
    box->setCursorPosition(0); // a name wider than its box shows its start
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
{
    // FormCreate runs inside the constructor; Form1 already names the window then.
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(toQString(kWindowCaption));
    setFixedSize(kClientWidth, kClientHeight);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    setPalette(colours);
    setAutoFillBackground(true);
    // Where the Windows font is missing, a narrow sans serif comes nearest
    // to its width.
    static const bool kSubstituted = [] {
        // Font substitutions belong to the whole program, so the static's initializer adds them
        // once, however many windows are built.
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("Microsoft Sans Serif"),
                                    QStringLiteral("DejaVu Sans Condensed"),
                                    QStringLiteral("Liberation Sans Narrow")});
        return true;
    }();
    Q_UNUSED(kSubstituted)
    QFont font(QStringLiteral("MS Sans Serif"));
    // A size in pixels, like the places in the layout, keeps the text in proportion to boxes and
    // buttons whatever the screen's resolution setting.
    font.setPixelSize(11);
    setFont(font);

    for (int slot = 1; slot <= kSlotCount; ++slot) {
        auto* image = new QLabel(this);
        image->setObjectName(QStringLiteral("Image%1").arg(slot));
        image->setAccessibleName(QStringLiteral("Portrait of suspect %1").arg(slot));
        // The number is padded to two digits: slot 3 loads suspect03.jpg.
        const QPixmap portrait(
            QStringLiteral(":/portraits/suspect%1.jpg").arg(slot, 2, 10, QLatin1Char('0')));
        image->setPixmap(portrait);
        const Place place = portraitPlace(slot);
        // The layout gives the corner; the size is the picture's own.
        image->setGeometry(place.left, place.top, portrait.width(), portrait.height());
        images[static_cast<std::size_t>(slot - 1)] = image;
    }

    Salva = makeButton(this, kSaveButton);
    Annulla = makeButton(this, kRevertButton);
    Button1 = makeButton(this, kExitButton);
    Button2 = makeButton(this, kAboutButton);
    // Runs after the window's font is set and the buttons have their size, as both enter into the
    // measurement.
    for (QPushButton* button : {Salva, Annulla, Button1, Button2})
        fitCaption(button);
    setTabOrder(Salva, Annulla);
    setTabOrder(Annulla, Button1);
    setTabOrder(Button1, Button2);
    // makeBox puts a new box after this widget, so it must be set before FormCreate runs. Tab then
    // goes through the buttons first and the boxes after them.
    m_lastInTabOrder = Button2;
    connect(Salva, &QPushButton::clicked, this, &TForm1::SalvaClick);
    connect(Annulla, &QPushButton::clicked, this, &TForm1::AnnullaClick);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);

    // FormCreate may stop partway, and the slots it did not reach must then be null: SalvaClick
    // skips such slots and AnnullaClick makes their boxes.
    LeftNames.fill(nullptr);
    RightNames.fill(nullptr);
    try {
        FormCreate();
    } catch (const std::exception& failure) {
        showNotice(rosterly::NamesEditor::loadFailure(failure), nullptr);
    }

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TForm1::~TForm1()
{
    // Form1 may name a window built later, which must keep it.
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::FormCreate()
{
    m_editor.startLoading();
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        // The name is read before its box is made. If reading fails at slot 5, boxes 1 to 4 stand
        // filled, slot 5 has none and finishLoading is not reached.
        const std::u16string name = m_editor.nextName();
        makeBox(slot);
        setName(boxElement(slot), toQString(name));
    }
    m_editor.finishLoading();
}

void TForm1::makeBox(int slot)
{
    auto* box = new QLineEdit(this);
    box->setObjectName(QStringLiteral("NameBox%1").arg(slot));
    box->setAccessibleName(QStringLiteral("Suspect %1").arg(slot));
    box->setGeometry(boxLeft(slot), boxTop(slot), kBoxWidth, box->sizeHint().height());
    box->setMaxLength(kTypedLengthLimit);
    setTabOrder(m_lastInTabOrder, box);
    m_lastInTabOrder = box;
    // A child added to a window already on screen stays hidden until shown, as when AnnullaClick
    // makes a missing box.
    box->show();
    boxElement(slot) = box;
}

void TForm1::SalvaClick()
{
    rosterly::BoxNames names;
    // A slot without a box keeps the value its element had when names was made.
    for (int slot = 1; slot <= kSlotCount; ++slot)
        if (const QLineEdit* box = boxElement(slot))
            names[static_cast<std::size_t>(slot - 1)] = box->text().toStdU16String();
    showNotice(m_editor.save(names), "SavedBox");
}

void TForm1::AnnullaClick()
{
    const auto reverted = m_editor.revert();
    // The failure is dealt with before a box is touched, so a failed revert leaves what the user
    // typed.
    if (const auto* failure = std::get_if<rosterly::Notice>(&reverted)) {
        showNotice(*failure, nullptr);
        return;
    }
    const auto& names = std::get<rosterly::SlotNames>(reverted);
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (!boxElement(slot))
            makeBox(slot);
        setName(boxElement(slot), toQString(names[static_cast<std::size_t>(slot - 1)]));
    }
}

void TForm1::Button1Click()
{
    // Ends the event loop, so that exec in main returns 1 and the window is destroyed as main
    // returns.
    QCoreApplication::exit(1);
}

void TForm1::Button2Click()
{
    showNotice(rosterly::NamesEditor::about(), "AboutBox");
}

// Blocks until the user closes the box. An error is named ErrorBox whatever informationName says,
// so callers that report failures pass null.
void TForm1::showNotice(const rosterly::Notice& notice, const char* informationName)
{
    const bool error = notice.kind == rosterly::Notice::Kind::kError;
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information,
                    toQString(rosterly::kApplicationTitle), toQString(notice.text), QMessageBox::Ok,
                    this);
    box.setObjectName(QLatin1String(error || !informationName ? "ErrorBox" : informationName));
    box.exec();
}
