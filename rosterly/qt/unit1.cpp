#include "unit1.h"

#include "ansi_text.h"
#include "io_error.h"
#include "names_writer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <limits>

TForm1* Form1 = nullptr;
std::array<QPointer<QLineEdit>, 8> LeftNames;
std::array<QPointer<QLineEdit>, 8> RightNames;

namespace {

constexpr int kSlotsPerColumn = 8;
constexpr int kTypedLengthLimit = 20;
constexpr int kBoxWidth = 121;

QPointer<QLineEdit>& boxElement(int slot)
{
    auto& column = slot <= kSlotsPerColumn ? LeftNames : RightNames;
    return column[static_cast<std::size_t>((slot - 1) % kSlotsPerColumn)];
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, QRect place)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(place);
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
    for (int stretch = QFont::Unstretched; stretch > QFont::UltraCondensed; stretch -= 5) {
        font.setStretch(stretch);
        if (QFontMetrics(font).horizontalAdvance(button->text()) <= room)
            break;
    }
    if (font.stretch() != QFont::Unstretched)
        button->setFont(font);
}

// The typing limit for a box holding text of this length: 20, or the whole
// text when it is longer (QLineEdit's limit is an int).
int lengthLimitFor(qsizetype length)
{
    return static_cast<int>(
        std::clamp<qsizetype>(length, kTypedLengthLimit, std::numeric_limits<int>::max()));
}

// Typing stops at 20 characters, but a longer name from the file shows
// whole: the limit follows the text down as the user deletes, never up.
void keepLengthLimit(QLineEdit* box)
{
    const int limit = lengthLimitFor(box->text().size());
    if (box->maxLength() <= limit)
        return;
    const int cursor = box->cursorPosition();
    box->setMaxLength(limit); // this sets the text anew, moving the cursor to the end
    box->setCursorPosition(cursor);
}

void setName(QLineEdit* box, std::string_view bytes)
{
    const QString name = rosterly::decodeAnsi(bytes);
    box->setMaxLength(lengthLimitFor(name.size()));
    box->setText(name);
    keepLengthLimit(box);
    box->setCursorPosition(0); // a name wider than its box shows its start
}

// The first character in the text that Windows-1252 has no byte for.
QString firstUnencodable(const QString& text)
{
    for (const char32_t code : text.toUcs4()) {
        QString character = QString::fromUcs4(&code, 1);
        if (!rosterly::encodeAnsi(character))
            return character;
    }
    return {};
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
    setWindowTitle(QStringLiteral("Rosterly For Halvercourt"));
    setFixedSize(406, 399);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    setPalette(colours);
    setAutoFillBackground(true);
    // Where the Windows font is missing, a narrow sans serif comes nearest
    // to its width.
    static const bool kSubstituted = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("Microsoft Sans Serif"),
                                    QStringLiteral("DejaVu Sans Condensed"),
                                    QStringLiteral("Liberation Sans Narrow")});
        return true;
    }();
    Q_UNUSED(kSubstituted)
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);

    for (int slot = 1; slot <= rosterly::kSlotCount; ++slot) {
        auto* image = new QLabel(this);
        image->setObjectName(QStringLiteral("Image%1").arg(slot));
        image->setAccessibleName(QStringLiteral("Portrait of suspect %1").arg(slot));
        const QPixmap portrait(
            QStringLiteral(":/portraits/suspect%1.jpg").arg(slot, 2, 10, QLatin1Char('0')));
        image->setPixmap(portrait);
        const int row = (slot - 1) % kSlotsPerColumn;
        image->setGeometry(slot <= kSlotsPerColumn ? 8 : 208, 24 + 32 * row, portrait.width(),
                           portrait.height());
        images[static_cast<std::size_t>(slot - 1)] = image;
    }

    Salva = makeButton(this, "Salva", QStringLiteral("Save current names."), {16, 312, 121, 41});
    Annulla = makeButton(this, "Annulla", QStringLiteral("Revert to original names."),
                         {144, 312, 121, 41});
    Button1 = makeButton(this, "Button1", QStringLiteral("Exit"), {272, 312, 121, 41});
    Button2 = makeButton(this, "Button2", QStringLiteral("About..."), {16, 360, 377, 25});
    for (QPushButton* button : {Salva, Annulla, Button1, Button2})
        fitCaption(button);
    setTabOrder(Salva, Annulla);
    setTabOrder(Annulla, Button1);
    setTabOrder(Button1, Button2);
    m_lastInTabOrder = Button2;
    connect(Salva, &QPushButton::clicked, this, &TForm1::SalvaClick);
    connect(Annulla, &QPushButton::clicked, this, &TForm1::AnnullaClick);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);

    m_markers.fill('*');
    LeftNames.fill(nullptr);
    RightNames.fill(nullptr);
    try {
        FormCreate();
    } catch (const rosterly::IoError& error) {
        showError(QString::fromStdString(error.what()));
    }

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::FormCreate()
{
    rosterly::NamesReader reader;
    reader.open();
    m_heading = reader.nextLine();
    for (int slot = 1; slot <= rosterly::kSlotCount; ++slot) {
        const std::string line = reader.nextLine();
        m_markers[static_cast<std::size_t>(slot - 1)] = rosterly::slotMarker(line);
        QLineEdit* box = createBox(slot);
        setName(box, rosterly::slotName(line));
    }
    reader.close();
}

QLineEdit* TForm1::boxForSlot(int slot) const
{
    return boxElement(slot);
}

QLineEdit* TForm1::createBox(int slot)
{
    auto* box = new QLineEdit(this);
    box->setObjectName(QStringLiteral("NameBox%1").arg(slot));
    box->setAccessibleName(QStringLiteral("Suspect %1").arg(slot));
    const int row = slot <= kSlotsPerColumn ? slot : slot - kSlotsPerColumn;
    box->setGeometry(slot <= kSlotsPerColumn ? 40 : 240, 32 * row, kBoxWidth,
                     box->sizeHint().height());
    box->setMaxLength(kTypedLengthLimit);
    connect(box, &QLineEdit::textChanged, box, [box] { keepLengthLimit(box); });
    setTabOrder(m_lastInTabOrder, box);
    m_lastInTabOrder = box;
    box->show();
    boxElement(slot) = box;
    return box;
}

void TForm1::SalvaClick()
{
    std::array<std::string, rosterly::kSlotCount> names;
    int boxes = 0;
    for (int slot = 1; slot <= rosterly::kSlotCount; ++slot)
        boxes += boxForSlot(slot) != nullptr;
    if (boxes < rosterly::kSlotCount) {
        showError(
            QStringLiteral("Only %1 of the %2 names were loaded, so saving would lose the others. "
                           "Nothing was saved.")
                .arg(boxes)
                .arg(rosterly::kSlotCount));
        return;
    }
    for (int slot = 1; slot <= rosterly::kSlotCount; ++slot) {
        const QString text = boxForSlot(slot)->text();
        const auto bytes = rosterly::encodeAnsi(text);
        if (!bytes) {
            showError(
                QStringLiteral(
                    "The name of suspect %1 holds \u201c%2\u201d, a character the game's names "
                    "file cannot store. Nothing was saved.")
                    .arg(slot)
                    .arg(firstUnencodable(text)));
            return;
        }
        if (!rosterly::fitsOnALine(*bytes)) {
            showError(QStringLiteral(
                          "The name of suspect %1 holds a carriage return or Ctrl-Z character, "
                          "which would break the names file. Nothing was saved.")
                          .arg(slot));
            return;
        }
        names[static_cast<std::size_t>(slot - 1)] = *bytes;
    }
    const QString file = QString::fromStdString(rosterly::kSavedNamesFile.string());
    try {
        rosterly::replaceFile(rosterly::kSavedNamesFile,
                              rosterly::formatNamesFile(m_heading, m_markers, names));
    } catch (const rosterly::IoError& error) {
        showError(QStringLiteral("The names were not saved to %1: %2")
                      .arg(file, QString::fromStdString(error.what())));
        return;
    }
    QMessageBox saved(QMessageBox::Information, QCoreApplication::applicationName(),
                      QStringLiteral("The names were saved to %1.").arg(file), QMessageBox::Ok,
                      this);
    saved.setObjectName(QStringLiteral("SavedBox"));
    saved.exec();
}

void TForm1::AnnullaClick()
{
    rosterly::NamesFile original;
    try {
        original = rosterly::readNamesFile(rosterly::kOriginalNamesFile);
    } catch (const rosterly::IoError& error) {
        showError(QStringLiteral("The original names could not be read from %1: %2")
                      .arg(QString::fromStdString(rosterly::kOriginalNamesFile.string()),
                           QString::fromStdString(error.what())));
        return;
    }
    m_heading = original.heading;
    for (int slot = 1; slot <= rosterly::kSlotCount; ++slot) {
        const std::string& line = original.lines[static_cast<std::size_t>(slot - 1)];
        m_markers[static_cast<std::size_t>(slot - 1)] = rosterly::slotMarker(line);
        QLineEdit* box = boxForSlot(slot);
        setName(box ? box : createBox(slot), rosterly::slotName(line));
    }
}

void TForm1::Button1Click()
{
    QCoreApplication::exit(1);
}

void TForm1::Button2Click()
{
    QMessageBox about(
        QMessageBox::Information, QCoreApplication::applicationName(),
        QStringLiteral("Rosterly shows the sixteen suspects of Halvercourt, each portrait with "
                       "the name the game gives them, and lets you rename them.\n\n"
                       "\u201cSave current names.\u201d writes the names in the boxes to "
                       "dat/names.dat, which the game then uses. \u201cRevert to original "
                       "names.\u201d puts the game's own names back in the boxes; save to keep "
                       "them. \u201cExit\u201d leaves without saving."),
        QMessageBox::Ok, this);
    about.setObjectName(QStringLiteral("AboutBox"));
    about.exec();
}

void TForm1::showError(const QString& message)
{
    const std::string text = rosterly::withFullStop(message.toStdString());
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                    QString::fromStdString(text), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}
