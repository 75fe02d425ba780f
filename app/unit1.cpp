// SPDX-License-Identifier: MIT
#include "unit1.h"

#include "enter_push_button.h"
#include "heap_reuse.h"
#include "readable_text.h"
#include "space_word_line_edit.h"

#include <tivrel/tivrel.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::string_view View(const QByteArray& bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Encoded text to the box's text, one character for each byte (ISO-8859-1), in one step.
QString FromLatin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Lets the window answer the window manager (its pings, repaints, a close) between the steps of a
// long action. Key presses and clicks wait until the action is over, as they would if it had
// run in one piece, so no second action can start meanwhile. The first pass answers what waited
// during the step and paints the box just filled; the second answers what came in while that box
// was painted, which for a long text takes as long as laying it out.
void AnswerTheWindowManager()
{
    for (int pass = 0; pass < 2; ++pass) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

// The rectangle of size in the middle of the screen that window is on, free of panels and docks.
QRect CentredOnScreen(const QWidget& window, QSize size)
{
    return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size,
                               window.screen()->availableGeometry());
}

// The error box stands in the middle of the screen, wherever the user has moved the main window.
// QDialog centres a box over its parent in showEvent, once the box knows its own size; this one
// moves itself to the screen's centre right after that.
class ScreenCentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        move(CentredOnScreen(*this, frameGeometry().size()).topLeft());
    }
};

QLabel* MakeLabel(QWidget* parent, const char* caption, int left, int top)
{
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    label->setTextFormat(Qt::PlainText);
    label->move(left, top);
    // Sized to the text in the font actually in use, so that a wider fallback face clips nothing.
    label->adjustSize();
    return label;
}

// Screen readers get the window as a frame, named by its title; a plain QWidget would be a filler.
QAccessibleInterface* FrameForTheWindow(const QString& /*className*/, QObject* object)
{
    if (auto* window = qobject_cast<TForm1*>(object)) {
        return new QAccessibleWidget(window, QAccessible::Window);
    }
    return nullptr;
}

QLineEdit* MakeEdit(QWidget* parent, QLabel* label, QRect geometry, const char* accessibleName)
{
    auto* edit = new SpaceWordLineEdit(parent);
    edit->setGeometry(geometry);
    // QLineEdit stops at 32767 characters unless told otherwise; a box of ours holds any text.
    edit->setMaxLength(std::numeric_limits<int>::max());
    // The label tells the sighted user which box this is; a screen reader needs a name of its own,
    // because two captions are "Result" and two more are also the captions of buttons. The buddy
    // still ties the label to its box; a caption without '&' adds no accelerator.
    label->setBuddy(edit);
    edit->setAccessibleName(QString::fromLatin1(accessibleName));
    return edit;
}

QPushButton* MakeButton(QWidget* parent, const char* caption, QRect geometry)
{
    // No button is a default button, so Enter in a box and Escape run no action; Enter on a
    // focused button presses it.
    auto* button = new EnterPushButton(QString::fromLatin1(caption), parent);
    button->setGeometry(geometry);
    return button;
}

void MakeResultBox(QLineEdit* edit)
{
    edit->setReadOnly(true);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, QColor(0x80, 0x00, 0x00));
    edit->setPalette(palette);
}

// Puts text into a box with the caret at its start, so that the box shows the text's first
// characters, as a platform edit box does with a text just set; QLineEdit would show its end.
void ShowFromStart(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    edit->setCursorPosition(0);
}

// The program's own icon, in the sizes that window managers and task bars ask for most.
QIcon ProgramIcon()
{
    QIcon icon;
    for (const int size : {32, 64, 256}) {
        icon.addFile(QStringLiteral(":/icons/tivrel-demo-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

} // namespace

// An action in progress: the busy cursor until it ends, and then the memory that the boxes' old
// layouts no longer need goes back to the system. An action asked for while another runs (by a
// screen reader's press, say, which is not held back like a click) does not start.
class TForm1::Action {
public:
    explicit Action(bool& running)
        : running_(running), started_(!running)
    {
        if (!started_) {
            return;
        }
        running_ = true;
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        AnswerTheWindowManager(); // so that the cursor shows at once
    }

    ~Action()
    {
        if (started_) {
            ReturnFreedMemory();
            QApplication::restoreOverrideCursor();
            running_ = false;
        }
    }

    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

    [[nodiscard]] bool Started() const { return started_; }

private:
    bool& running_;
    const bool started_;
};

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Tivrel Demo"));
    setWindowIcon(ProgramIcon());
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    // No shaping and no kerning where the script needs none (Latin, digits, punctuation), as the
    // platform's edit boxes draw: HarfBuzz took half the time of laying out a long text. Scripts
    // that need shaping still get it.
    font.setStyleHint(QFont::SansSerif, QFont::PreferNoShaping);
    font.setKerning(false);
    setFont(font);

    Label1 = MakeLabel(this, "Encode", 16, 16);
    Label2 = MakeLabel(this, "Result", 240, 16);
    Label3 = MakeLabel(this, "Decode", 16, 64);
    Label4 = MakeLabel(this, "Result", 240, 64);
    Label5 = MakeLabel(this, "Key (65 characters, no duplicate chars)", 16, 128);
    static const bool frameFactoryInstalled = [] {
        QAccessible::installFactory(FrameForTheWindow);
        return true;
    }();
    Q_UNUSED(frameFactoryInstalled);

    Edit1 = MakeEdit(this, Label1, {16, 32, 217, 21}, "Encode text");
    Button1 = MakeButton(this, "Encode", {464, 31, 75, 25});
    Button2 = MakeButton(this, "Decode", {464, 79, 75, 25});
    Edit2 = MakeEdit(this, Label3, {16, 80, 217, 21}, "Decode text");
    Edit3 = MakeEdit(this, Label2, {240, 32, 217, 21}, "Encode result");
    Edit4 = MakeEdit(this, Label4, {240, 80, 217, 21}, "Decode result");
    Edit5 = MakeEdit(this, Label5, {16, 144, 441, 21}, "Key");
    Edit5->setAccessibleDescription(QStringLiteral("65 characters, no duplicate chars"));
    Button3 = MakeButton(this, "Set Key", {464, 143, 75, 25});

    Edit1->setText(QStringLiteral("a very secret string."));
    MakeResultBox(Edit3);
    MakeResultBox(Edit4);

    const std::array<QWidget*, 8> tabOrder = {Edit1, Button1, Button2, Edit2, Edit3, Edit4, Edit5, Button3};
    for (std::size_t i = 1; i < tabOrder.size(); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }
    for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4, Edit5}) {
        edit->installEventFilter(this);
    }

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);

    setFixedSize(554, 190);
    // The window manager's frame is not known before the first show, so the client area is what
    // stands in the middle of the screen.
    setGeometry(CentredOnScreen(*this, size()));
    // The focus starts in Edit1 with its text selected, as if Tab had brought it there: the
    // window's first activation gives the focus for another reason, which selects nothing.
    Edit1->setFocus();
    Edit1->selectAll();
    FormCreate();
}

void TForm1::FormCreate()
{
    Edit5->setText(FromLatin1(Tivrel::Key));
}

// Nearly all the time of a long text's action goes to Qt laying the text out in each box it is
// put into, once per box; the window answers the window manager after each such step.
void TForm1::Button1Click()
{
    const Action action(actionRunning);
    if (!action.Started()) {
        return;
    }
    // The plain side is UTF-8, so that every text comes back whole; the encoded side is 8-bit
    // text, one character for each byte. Edit2 gets the very string that Edit3 holds, not a copy.
    QString encoded;
    {
        const QByteArray source = Edit1->text().toUtf8();
        encoded = FromLatin1(Tivrel::Encode(View(source)));
    }
    ShowFromStart(Edit3, encoded);
    AnswerTheWindowManager();
    ShowFromStart(Edit2, encoded);
}

void TForm1::Button2Click()
{
    const Action action(actionRunning);
    if (!action.Started()) {
        return;
    }
    QString shown;
    {
        const QByteArray text = Edit2->text().toUtf8();
        const std::string bytes = Tivrel::Decode(
            Tivrel::EncodedTextFromUtf8(View(text), Tivrel::CurrentCodec().ForeignByte()));
        shown = FromUtf8(ReadableUtf8(bytes));
    }
    ShowFromStart(Edit4, shown);
    AnswerTheWindowManager();
}

void TForm1::Button3Click()
{
    const Action action(actionRunning);
    if (!action.Started()) {
        return;
    }
    const QByteArray text = Edit5->text().toUtf8();
    const std::optional<std::string> candidate = Tivrel::KeyFromUtf8(View(text));
    if (candidate && Tivrel::IsValidKey(*candidate)) {
        Tivrel::Key = *candidate;
        return;
    }
    ScreenCentredMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                                FromUtf8(Tivrel::KeyRuleMessage), QMessageBox::Ok, this);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // A box that the focus moves to inside the window, by Tab or Shift+Tab, selects its whole
    // text, ready to be typed over or copied; at start Edit1 does so too (see the constructor).
    // Every other focus leaves the box as it was: a mouse click places the cursor itself, a
    // closing pop-up menu hands the focus back, and coming back to the window from another one
    // finds the caret and the selection where the user left them.
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
            || reason == Qt::ShortcutFocusReason) {
            static_cast<QLineEdit*>(watched)->selectAll();
        }
    }
    return QWidget::eventFilter(watched, event);
}
