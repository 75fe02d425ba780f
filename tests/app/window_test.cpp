// SPDX-License-Identifier: MIT
// Widget tests of the main window, driven the way a user drives it: key presses into the focused
// control and mouse clicks on the buttons, checked against what the window then shows.
#include "unit1.h"

#include <tivrel/tivrel.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <climits>
#include <memory>
#include <string>

namespace {

// Bytes to the QString that shows them one character each, read with Qt's own Latin-1 decoder so
// that the window's conversions are checked against a second, independent one.
QString Latin1(const std::string& bytes)
{
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string Latin1Bytes(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

std::string Utf8Bytes(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// What the encode result box should show for text under key.
QString ExpectedEncoding(const QString& key, const QString& text)
{
    return Latin1(Tivrel::Codec(Latin1Bytes(key)).Encode(Utf8Bytes(text)));
}

// Types text into the focused widget one character at a time, as a keyboard or an input method
// does: each key event carries one whole code point, so an emoji arrives as one character.
void TypeText(const QString& text)
{
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QWidget* target = QApplication::focusWidget();
        QVERIFY(target != nullptr);
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, text.mid(i, length), Qt::NoModifier);
        i += length;
    }
}

// Replaces the whole text of the focused box, the way a user does with Ctrl+A and typing.
void TypeOver(const QString& text)
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    } else {
        TypeText(text);
    }
}

void PressTab(int times, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    for (int i = 0; i < times; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
    }
}

// The key of the window's default key with four characters replaced by Latin-1 ones, a space
// among them and the pad character an accented letter: still 65 distinct characters.
QString Latin1Key()
{
    QString key = Latin1(std::string(Tivrel::DefaultKey));
    key[0] = QChar(0xE9);  // é
    key[10] = QChar(0xDF); // ß
    key[62] = QChar(' ');
    key[64] = QChar(0xFF); // ÿ
    return key;
}

// What one error box looked like while it was up.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    QString buttonText;
    bool defaultIsOk = false;
    bool escapeIsOk = false;
    bool centredOnScreen = false;
    bool modal = false;
};

// BoxAnswerer waits for the window's modal box, records it and dismisses it with a key press.
// It looks again every few milliseconds for two seconds, so a box that never comes costs no hang,
// only a failure; its timer dies with it.
class BoxAnswerer {
public:
    explicit BoxAnswerer(Qt::Key answer)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this, answer] { Look(answer); });
        timer_.start(10);
    }

    QList<SeenBox> seen;

private:
    void Look(Qt::Key answer)
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            if (++looks_ == 200) {
                timer_.stop();
            }
            return;
        }
        SeenBox s;
        s.title = box->windowTitle();
        s.text = box->text();
        s.icon = box->icon();
        s.buttons = static_cast<int>(box->buttons().size());
        s.buttonText = box->buttons().isEmpty() ? QString() : box->buttons().first()->text();
        s.defaultIsOk = box->defaultButton() == box->button(QMessageBox::Ok);
        s.escapeIsOk = box->escapeButton() == box->button(QMessageBox::Ok);
        const QPoint screenCentre = box->screen()->availableGeometry().center();
        s.centredOnScreen = (box->frameGeometry().center() - screenCentre).manhattanLength() <= 2;
        s.modal = box->isModal();
        seen.append(s);
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused != nullptr && box->isAncestorOf(focused) ? focused : box, answer);
    }

    QTimer timer_;
    int looks_ = 0;
};

// Presses Tab until target has the focus, as a user does to reach a control by keyboard.
void TabTo(QWidget* target)
{
    for (int i = 0; i < 8 && QApplication::focusWidget() != target; ++i) {
        PressTab(1);
    }
    QCOMPARE(QApplication::focusWidget(), target);
}

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controls_data();
    void controls();
    void windowSettings();
    void screenReadersTellEveryControlApart();
    void startsWithFocusOnEditOneAndItsTextSelected();
    void formCreateShowsTheKeyInForce();
    void focusByTabSelectsAll_data();
    void focusByTabSelectsAll();
    void comingBackToTheWindowKeepsCaretAndText_data();
    void comingBackToTheWindowKeepsCaretAndText();
    void mouseClickPlacesTheCursor();
    void encodeThenDecodeGivesTheTextBack_data();
    void encodeThenDecodeGivesTheTextBack();
    void longTextsGoInAndComeOutWhole_data();
    void longTextsGoInAndComeOutWhole();
    void longResultsShowTheirStart_data();
    void longResultsShowTheirStart();
    void decodeShowsEveryByte_data();
    void decodeShowsEveryByte();
    void rejectedKeyShowsTheBoxAndChangesNothing_data();
    void rejectedKeyShowsTheBoxAndChangesNothing();
    void acceptedKeyChangesOnlyTheKey();
    void editingTheKeyBoxAloneChangesNothing();
    void doubleClickTakesTheWholeEncodedText_data();
    void doubleClickTakesTheWholeEncodedText();
    void wordsAreRunsBetweenSpaces_data();
    void wordsAreRunsBetweenSpaces();
    void actionsShowTheBusyCursorAndRunOneAtATime_data();
    void actionsShowTheBusyCursorAndRunOneAtATime();
    void resultBoxesRefuseInputButCopy_data();
    void resultBoxesRefuseInputButCopy();
    void enterInABoxAndEscapeDoNothing_data();
    void enterInABoxAndEscapeDoNothing();
    void enterOnAFocusedButtonPressesIt_data();
    void enterOnAFocusedButtonPressesIt();

private:
    void ShowForm();

    std::unique_ptr<TForm1> form;
};

void WindowTest::init()
{
    Tivrel::Key = std::string(Tivrel::DefaultKey);
    form = std::make_unique<TForm1>();
}

void WindowTest::cleanup()
{
    form.reset();
    Tivrel::Key = std::string(Tivrel::DefaultKey);
}

void WindowTest::ShowForm()
{
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
}

void WindowTest::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tabIndex"); // -1: the control takes no focus
    QTest::addColumn<QString>("accessibleName");

    const QString key = Latin1(std::string(Tivrel::DefaultKey));
    // Label sizes are those of the original face; a label here is as big as its text needs.
    QTest::newRow("Label1") << "Label1" << QRect(16, 16, 37, 13) << "Encode" << -1 << "";
    QTest::newRow("Label2") << "Label2" << QRect(240, 16, 30, 13) << "Result" << -1 << "";
    QTest::newRow("Label3") << "Label3" << QRect(16, 64, 38, 13) << "Decode" << -1 << "";
    QTest::newRow("Label4") << "Label4" << QRect(240, 64, 30, 13) << "Result" << -1 << "";
    QTest::newRow("Label5") << "Label5" << QRect(16, 128, 185, 13)
                            << "Key (65 characters, no duplicate chars)" << -1 << "";
    QTest::newRow("Edit1") << "Edit1" << QRect(16, 32, 217, 21) << "a very secret string." << 0 << "Encode text";
    QTest::newRow("Button1") << "Button1" << QRect(464, 31, 75, 25) << "Encode" << 1 << "Encode";
    QTest::newRow("Button2") << "Button2" << QRect(464, 79, 75, 25) << "Decode" << 2 << "Decode";
    QTest::newRow("Edit2") << "Edit2" << QRect(16, 80, 217, 21) << "" << 3 << "Decode text";
    QTest::newRow("Edit3") << "Edit3" << QRect(240, 32, 217, 21) << "" << 4 << "Encode result";
    QTest::newRow("Edit4") << "Edit4" << QRect(240, 80, 217, 21) << "" << 5 << "Decode result";
    QTest::newRow("Edit5") << "Edit5" << QRect(16, 144, 441, 21) << key << 6 << "Key";
    QTest::newRow("Button3") << "Button3" << QRect(464, 143, 75, 25) << "Set Key" << 7 << "Set Key";
}

void WindowTest::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(int, tabIndex);
    QFETCH(QString, accessibleName);

    ShowForm();
    const QMap<QString, QWidget*> controls = {
        {"Label1", form->Label1}, {"Label2", form->Label2}, {"Label3", form->Label3},
        {"Label4", form->Label4}, {"Label5", form->Label5}, {"Edit1", form->Edit1},
        {"Button1", form->Button1}, {"Button2", form->Button2}, {"Edit2", form->Edit2},
        {"Edit3", form->Edit3}, {"Edit4", form->Edit4}, {"Edit5", form->Edit5},
        {"Button3", form->Button3}};
    QWidget* control = controls.value(name);
    QVERIFY(control != nullptr);
    QCOMPARE(control->parentWidget(), form.get());
    QVERIFY(control->isVisible());

    if (auto* label = qobject_cast<QLabel*>(control)) {
        QCOMPARE(label->text(), text);
        QCOMPARE(label->pos(), geometry.topLeft());
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        // No caption is clipped in the font actually in use.
        const QSize needed = label->fontMetrics().size(Qt::TextSingleLine, text);
        QVERIFY2(label->width() >= needed.width() && label->height() >= needed.height(),
                 qPrintable(QString("%1 is %2x%3 but its text needs %4x%5")
                                .arg(name).arg(label->width()).arg(label->height())
                                .arg(needed.width()).arg(needed.height())));
        QVERIFY(label->geometry().right() < form->width());
    } else {
        QCOMPARE(control->geometry(), geometry);
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            QCOMPARE(edit->text(), text);
        } else {
            QCOMPARE(qobject_cast<QPushButton*>(control)->text(), text);
        }
        // Tab from the first control reaches this one after tabIndex steps, and Shift+Tab comes
        // back from it the same number of steps the other way round the cycle of eight.
        QCOMPARE(QApplication::focusWidget(), form->Edit1);
        PressTab(tabIndex);
        QCOMPARE(QApplication::focusWidget(), control);
        PressTab(8, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), control);
        PressTab(8 - tabIndex);
        QCOMPARE(QApplication::focusWidget(), form->Edit1);

        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY(accessible != nullptr);
        QCOMPARE(accessible->text(QAccessible::Name), accessibleName);
    }
}

void WindowTest::windowSettings()
{
    ShowForm();
    QCOMPARE(form->windowTitle(), QString("Tivrel Demo"));
    QCOMPARE(form->size(), QSize(554, 190));
    QCOMPARE(form->minimumSize(), QSize(554, 190));
    QCOMPARE(form->maximumSize(), QSize(554, 190));

    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));

    QCOMPARE(form->geometry().center(), form->screen()->availableGeometry().center());

    // The program's own icon, drawn: its frame is the icon's maroon, not a window manager's.
    const QIcon icon = form->windowIcon();
    QCOMPARE(icon.availableSizes(), QList<QSize>({{32, 32}, {64, 64}, {256, 256}}));
    const QImage drawn = icon.pixmap(QSize(64, 64)).toImage();
    QCOMPARE(drawn.size(), QSize(64, 64));
    QCOMPARE(drawn.pixelColor(32, 2).rgb(), QColor(0x80, 0x00, 0x00).rgb());

    QCOMPARE(form->font().family(), QString("MS Sans Serif"));
    QCOMPARE(form->font().pixelSize(), 11);
    QCOMPARE(form->Edit1->font().pixelSize(), 11);

    for (QLineEdit* edit : {form->Edit1, form->Edit2, form->Edit3, form->Edit4, form->Edit5}) {
        QCOMPARE(edit->maxLength(), INT_MAX);
        const bool result = edit == form->Edit3 || edit == form->Edit4;
        QCOMPARE(edit->isReadOnly(), result);
        QCOMPARE(edit->palette().color(QPalette::Text) == QColor(0x80, 0x00, 0x00), result);
        QVERIFY(edit->focusPolicy() & Qt::TabFocus);
    }
    for (QPushButton* button : {form->Button1, form->Button2, form->Button3}) {
        QVERIFY(!button->autoDefault());
        QVERIFY(!button->isDefault());
    }
}

void WindowTest::screenReadersTellEveryControlApart()
{
    ShowForm();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
    QVERIFY(window != nullptr);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QString("Tivrel Demo"));

    // Every control that takes the focus has a name of its own; the captions stay as they were.
    QSet<QString> names;
    int focusable = 0;
    for (int i = 0; i < window->childCount(); ++i) {
        QAccessibleInterface* child = window->child(i);
        if (!child->state().focusable) {
            continue;
        }
        ++focusable;
        const QString name = child->text(QAccessible::Name);
        QVERIFY2(!name.isEmpty(), qPrintable(child->object()->objectName()));
        QVERIFY2(!names.contains(name), qPrintable(name));
        names.insert(name);
    }
    QCOMPARE(focusable, 8);
    QCOMPARE(form->Label2->text(), QString("Result"));
    QCOMPARE(form->Label4->text(), QString("Result"));
    QCOMPARE(QAccessible::queryAccessibleInterface(form->Edit5)->text(QAccessible::Description),
             QString("65 characters, no duplicate chars"));
}

void WindowTest::startsWithFocusOnEditOneAndItsTextSelected()
{
    ShowForm();
    QCOMPARE(QApplication::focusWidget(), form->Edit1);
    QCOMPARE(form->Edit1->selectedText(), QString("a very secret string."));
    // Typing replaces the selected start text.
    TypeText("xyz");
    QCOMPARE(form->Edit1->text(), QString("xyz"));
}

void WindowTest::formCreateShowsTheKeyInForce()
{
    Tivrel::Key = Latin1Bytes(Latin1Key());
    form = std::make_unique<TForm1>();
    QCOMPARE(form->Edit5->text(), Latin1Key());
}

void WindowTest::focusByTabSelectsAll_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Tab") << "tab";
    QTest::newRow("Shift+Tab") << "backtab";
}

void WindowTest::focusByTabSelectsAll()
{
    QFETCH(QString, how);
    ShowForm();
    form->Edit1->setText("abc");
    form->Edit2->setText("def");
    // The cursor sits in Edit2 with nothing selected.
    QTest::mouseClick(form->Edit2, Qt::LeftButton, {}, QPoint(4, 10));
    QCOMPARE(QApplication::focusWidget(), form->Edit2);
    QVERIFY(!form->Edit2->hasSelectedText());

    QLineEdit* expected = form->Edit2;
    if (how == "tab") {
        form->Edit3->setText("ghi");
        PressTab(1);
        expected = form->Edit3;
    } else if (how == "backtab") {
        PressTab(1, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), form->Button2);
        PressTab(1, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), form->Button1);
        PressTab(1, Qt::ShiftModifier);
        expected = form->Edit1;
    }
    QCOMPARE(QApplication::focusWidget(), expected);
    QCOMPARE(expected->selectedText(), expected->text());
    QVERIFY(!expected->text().isEmpty());
}

void WindowTest::comingBackToTheWindowKeepsCaretAndText_data()
{
    QTest::addColumn<int>("box"); // 1, 2 or 5: the editable boxes
    QTest::newRow("Edit1") << 1;
    QTest::newRow("Edit2") << 2;
    QTest::newRow("Edit5") << 5;
}

void WindowTest::comingBackToTheWindowKeepsCaretAndText()
{
    QFETCH(int, box);
    ShowForm();
    QLineEdit* edit = box == 1 ? form->Edit1 : box == 2 ? form->Edit2 : form->Edit5;
    edit->setText("first words");
    // A click at the box's right end puts the caret behind the text, and the user types on.
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 4, 10));
    QCOMPARE(QApplication::focusWidget(), edit);
    TypeText(" more");

    // Off to another window and back.
    QWidget other;
    other.setGeometry(10, 10, 100, 100);
    other.show();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!form->isActiveWindow());
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));

    QCOMPARE(QApplication::focusWidget(), edit);
    QVERIFY(!edit->hasSelectedText());
    QCOMPARE(edit->cursorPosition(), edit->text().size());
    // What comes next goes in behind the caret, and nothing typed before is lost.
    QApplication::clipboard()->setText(" pasted");
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    TypeText("!");
    QCOMPARE(edit->text(), QString("first words more pasted!"));
}

void WindowTest::mouseClickPlacesTheCursor()
{
    ShowForm();
    form->Edit5->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(form->Edit1, Qt::LeftButton, {}, QPoint(form->Edit1->width() - 4, 10));
    QCOMPARE(QApplication::focusWidget(), form->Edit1);
    QVERIFY(!form->Edit1->hasSelectedText());
    TypeText("!");
    QCOMPARE(form->Edit1->text(), QString("a very secret string.!"));
}

void WindowTest::encodeThenDecodeGivesTheTextBack_data()
{
    QTest::addColumn<QString>("key"); // empty: the key the window starts with
    QTest::addColumn<QString>("text");

    const QString emoji = QString::fromUtf8("Gr\u00FC\u00DFe \U0001F44B \U0001F1E9\U0001F1EA!");
    QTest::newRow("start text") << "" << "a very secret string.";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("one character, two pads") << "" << "a";
    QTest::newRow("accents and emoji") << "" << emoji;
    QTest::newRow("Latin-1 key") << Latin1Key() << "a very secret string.";
    QTest::newRow("Latin-1 key, accents and emoji") << Latin1Key() << emoji;
    QTest::newRow("Base64 key") << "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="
                                << "foobar";
    QTest::newRow("the start key typed in again") << Latin1(std::string(Tivrel::DefaultKey)) << "xyz";
}

void WindowTest::encodeThenDecodeGivesTheTextBack()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    ShowForm();
    int boxes = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&boxes] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            ++boxes;
            box->close();
        }
    });
    watch.start(10);

    if (!key.isEmpty()) {
        TabTo(form->Edit5);
        TypeOver(key);
        QCOMPARE(form->Edit5->text(), key);
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        QCOMPARE(boxes, 0);
        QCOMPARE(Latin1(Tivrel::Key), key);
        TabTo(form->Edit1);
    }
    const QString usedKey = Latin1(Tivrel::Key);

    // A round with the start text first, so that every box holds something the next round replaces
    // (an empty text has to empty them).
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    QCOMPARE(form->Edit4->text(), form->Edit1->text());
    TabTo(form->Edit1);
    TypeOver(text);
    QCOMPARE(form->Edit1->text(), text);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QCOMPARE(form->Edit3->text(), ExpectedEncoding(usedKey, text));
    QCOMPARE(form->Edit2->text(), form->Edit3->text());
    QCOMPARE(form->Edit3->text().size(), qsizetype((Utf8Bytes(text).size() + 2) / 3 * 4));

    QTest::mouseClick(form->Button2, Qt::LeftButton);
    QCOMPARE(form->Edit4->text(), text);
    QCOMPARE(form->Edit2->text(), form->Edit3->text());
    QCOMPARE(form->Edit1->text(), text);
    QCOMPARE(boxes, 0);
}

void WindowTest::longTextsGoInAndComeOutWhole_data()
{
    QTest::addColumn<int>("characters");
    QTest::newRow("one past QLineEdit's usual limit") << 32768;
    QTest::newRow("300,000 characters") << 300000;
}

void WindowTest::longTextsGoInAndComeOutWhole()
{
    QFETCH(int, characters);
    // Pasted text may hold tabs and line breaks, which come back as they went in.
    const QString piece = QString::fromUtf8("Tivrel \u00E9t\u00E9 \U0001F600\tline\r\n");
    QString text;
    while (text.size() < characters) {
        text += piece;
    }
    text.truncate(characters);
    if (text.back().isHighSurrogate()) {
        text.back() = QChar('x');
    }
    ShowForm();

    // Pasted in with Ctrl+V, encoded and decoded by clicks, copied out with Ctrl+C.
    QApplication::clipboard()->setText(text);
    QTest::keyClick(form->Edit1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(form->Edit1->text().size(), text.size());
    QVERIFY(form->Edit1->text() == text);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    const qsizetype encodedSize = qsizetype((Utf8Bytes(text).size() + 2) / 3 * 4);
    QCOMPARE(form->Edit3->text().size(), encodedSize);
    QCOMPARE(form->Edit2->text().size(), encodedSize);
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    QCOMPARE(form->Edit4->text().size(), text.size());
    QVERIFY(form->Edit4->text() == text);

    TabTo(form->Edit4);
    QApplication::clipboard()->clear();
    QTest::keyClick(form->Edit4, Qt::Key_C, Qt::ControlModifier);
    QVERIFY(QApplication::clipboard()->text() == text);

    // A long key candidate is refused like any other, whole.
    TabTo(form->Edit5);
    QTest::keyClick(form->Edit5, Qt::Key_V, Qt::ControlModifier);
    const BoxAnswerer answerer(Qt::Key_Enter);
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    QCOMPARE(answerer.seen.size(), 1);
    QVERIFY(form->Edit5->text() == text);
    QCOMPARE(Tivrel::Key, std::string(Tivrel::DefaultKey));
}

void WindowTest::longResultsShowTheirStart_data()
{
    QTest::addColumn<int>("box"); // the box that shows a result: 2, 3 or 4
    QTest::newRow("Edit3, after Encode") << 3;
    QTest::newRow("Edit2, after Encode") << 2;
    QTest::newRow("Edit4, after Decode") << 4;
}

void WindowTest::longResultsShowTheirStart()
{
    QFETCH(int, box);
    ShowForm();
    QLineEdit* edit = box == 2 ? form->Edit2 : box == 3 ? form->Edit3 : form->Edit4;
    // Far wider than any box, and each end of it different from the other.
    const QString text = "begin " + QString("middle ").repeated(300) + "end";
    TypeOver(text);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    QVERIFY(edit->fontMetrics().horizontalAdvance(edit->text()) > 10 * edit->width());
    // The box scrolls its text when it paints; then its left edge shows the text's first character.
    edit->repaint();
    QCOMPARE(edit->cursorPositionAt(QPoint(0, edit->height() / 2)), 0);
    QCOMPARE(edit->cursorPosition(), 0);
}

void WindowTest::decodeShowsEveryByte_data()
{
    QTest::addColumn<QString>("encoded");
    QTest::addColumn<QString>("shown");

    const Tivrel::Codec start{Tivrel::DefaultKey};
    const auto encoded = [&start](const std::string& bytes) { return Latin1(start.Encode(bytes)); };
    QTest::newRow("empty") << "" << "";
    QTest::newRow("one character") << "z" << "";
    QTest::newRow("text") << encoded("abc") << "abc";
    QTest::newRow("accents and emoji") << encoded("\xC3\xA9\xF0\x9F\x98\x80")
                                       << QString::fromUtf8("\u00E9\U0001F600");
    // Characters outside the key count as zero bits, so they give NUL bytes, shown escaped.
    QTest::newRow("foreign ASCII") << "!!!!" << "\\x00\\x00\\x00";
    QTest::newRow("foreign Latin-1") << QString::fromUtf8("\u00E9\u00E9\u00E9\u00E9") << "\\x00\\x00\\x00";
    QTest::newRow("an emoji is one foreign character")
        << QString::fromUtf8("\U0001F600\U0001F600\U0001F600\U0001F600") << "\\x00\\x00\\x00";
    // Bytes that are not UTF-8 stay visible one by one; printable ASCII among them stays as it is.
    QTest::newRow("a Latin-1 byte") << encoded("ab\xE9") << "ab\\xE9";
    QTest::newRow("a backslash beside a bad byte") << encoded("\\\xFF") << "\\\\\\xFF";
    QTest::newRow("a line break is text") << encoded("a\nb") << "a\nb";
    QTest::newRow("a bell is not") << encoded("a\ab") << "a\\x07b";
}

void WindowTest::decodeShowsEveryByte()
{
    QFETCH(QString, encoded);
    QFETCH(QString, shown);
    ShowForm();
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    QVERIFY(!form->Edit4->text().isEmpty());
    QTest::mouseClick(form->Edit2, Qt::LeftButton);
    TypeOver(encoded);
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    QCOMPARE(form->Edit4->text(), shown);
    QCOMPARE(form->Edit2->text(), encoded);
}

void WindowTest::rejectedKeyShowsTheBoxAndChangesNothing_data()
{
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<int>("answer");

    const QString key = Latin1(std::string(Tivrel::DefaultKey));
    QTest::newRow("64 characters") << key.left(64) << int(Qt::Key_Enter);
    QTest::newRow("66 characters") << key + "!" << int(Qt::Key_Escape);
    QTest::newRow("a repeated character") << key.left(64) + "0" << int(Qt::Key_Return);
    QTest::newRow("a and A differ, but a twice does not")
        << key.left(63) + "aa" << int(Qt::Key_Space);
    QTest::newRow("a character beyond U+00FF")
        << key.left(64) + QString::fromUtf8("\u20AC") << int(Qt::Key_Enter);
    QTest::newRow("an emoji beyond U+00FF")
        << key.left(64) + QString::fromUtf8("\U0001F600") << int(Qt::Key_Escape);
    QTest::newRow("empty") << "" << int(Qt::Key_Enter);
}

void WindowTest::rejectedKeyShowsTheBoxAndChangesNothing()
{
    QFETCH(QString, candidate);
    QFETCH(int, answer);
    ShowForm();
    // Something in every box first, and a key of its own, so that any change would show.
    TabTo(form->Edit5);
    TypeOver(Latin1Key());
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    QCOMPARE(Latin1(Tivrel::Key), Latin1Key());
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QTest::mouseClick(form->Edit2, Qt::LeftButton);
    TypeText("Zz");
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    // The box stands at the screen's centre even when the window does not.
    form->move(form->screen()->availableGeometry().topLeft());
    const QStringList before = {form->Edit1->text(), form->Edit2->text(), form->Edit3->text(),
                                form->Edit4->text()};

    QTest::mouseClick(form->Edit5, Qt::LeftButton);
    TypeOver(candidate);
    const BoxAnswerer answerer(static_cast<Qt::Key>(answer));
    QTest::mouseClick(form->Button3, Qt::LeftButton);

    QCOMPARE(answerer.seen.size(), 1);
    const SeenBox& box = answerer.seen.first();
    QCOMPARE(box.title, QString("Error"));
    QCOMPARE(box.text, QString("Key must be 65 characters and no duplicate chars."));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, 1);
    QCOMPARE(QString(box.buttonText).remove('&'), QString("OK"));
    QVERIFY(box.defaultIsOk);
    QVERIFY(box.escapeIsOk);
    QVERIFY(box.modal);
    QVERIFY(box.centredOnScreen);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    QCOMPARE(Latin1(Tivrel::Key), Latin1Key());
    QCOMPARE(form->Edit5->text(), candidate);
    const QStringList after = {form->Edit1->text(), form->Edit2->text(), form->Edit3->text(),
                               form->Edit4->text()};
    QCOMPARE(after, before);
}

void WindowTest::acceptedKeyChangesOnlyTheKey()
{
    ShowForm();
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    const QString encodedBefore = form->Edit3->text();
    const QString decodedBefore = form->Edit4->text();

    // Every digit moves one place on, so old text reads as other bytes under the new key.
    const QString start = Latin1(std::string(Tivrel::DefaultKey));
    const QString key = start.mid(1, 63) + start.left(1) + start.right(1);
    TabTo(form->Edit5);
    TypeOver(key);
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    QCOMPARE(Latin1(Tivrel::Key), key);
    QCOMPARE(form->Edit3->text(), encodedBefore);
    QCOMPARE(form->Edit4->text(), decodedBefore);
    QCOMPARE(form->Edit2->text(), encodedBefore);

    // The next Encode uses the new key, and text from the old key now decodes to other bytes.
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    QVERIFY(form->Edit4->text() != decodedBefore);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QCOMPARE(form->Edit3->text(), ExpectedEncoding(key, form->Edit1->text()));
    QVERIFY(form->Edit3->text() != encodedBefore);
}

void WindowTest::editingTheKeyBoxAloneChangesNothing()
{
    ShowForm();
    TabTo(form->Edit5);
    TypeOver(Latin1Key());
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QCOMPARE(Tivrel::Key, std::string(Tivrel::DefaultKey));
    QCOMPARE(form->Edit3->text(),
             ExpectedEncoding(Latin1(std::string(Tivrel::DefaultKey)), form->Edit1->text()));
}

void WindowTest::doubleClickTakesTheWholeEncodedText_data()
{
    QTest::addColumn<int>("box"); // 2 or 3: the boxes that hold an encoded text
    QTest::newRow("Edit3") << 3;
    QTest::newRow("Edit2") << 2;
}

void WindowTest::doubleClickTakesTheWholeEncodedText()
{
    QFETCH(int, box);
    ShowForm();
    TypeOver("a~b~c~d");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QLineEdit* edit = box == 2 ? form->Edit2 : form->Edit3;
    const QString encoded = edit->text();
    // The built-in key's '-' and '.' are in it, which end a word for Qt.
    QCOMPARE(encoded, ExpectedEncoding(Latin1(std::string(Tivrel::DefaultKey)), "a~b~c~d"));
    QVERIFY(encoded.contains('-') && encoded.endsWith('.'));

    QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(8, edit->height() / 2));
    QCOMPARE(edit->selectedText(), encoded);
    QApplication::clipboard()->clear();
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), encoded);
    // What was copied decodes to the text it came from.
    form->Edit2->setText(QApplication::clipboard()->text());
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    QCOMPARE(form->Edit4->text(), QString("a~b~c~d"));
}

void WindowTest::wordsAreRunsBetweenSpaces_data()
{
    QTest::addColumn<QString>("keys"); // what the user does, from the caret at position from
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("caret");    // where the caret is then
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("text"); // the box's text then

    // The words are "one", "two-three" and "four.five"; a tab is a space too.
    const QString t = "one two-three \tfour.five";
    QTest::newRow("Ctrl+Right from the start") << "ctrl+right" << 0 << 4 << "" << t;
    QTest::newRow("Ctrl+Right inside a word") << "ctrl+right" << 5 << 15 << "" << t;
    QTest::newRow("Ctrl+Right in the last word") << "ctrl+right" << 18 << 24 << "" << t;
    QTest::newRow("Ctrl+Left from the end") << "ctrl+left" << 24 << 15 << "" << t;
    QTest::newRow("Ctrl+Left from after the spaces") << "ctrl+left" << 15 << 4 << "" << t;
    QTest::newRow("Ctrl+Left inside a word") << "ctrl+left" << 10 << 4 << "" << t;
    QTest::newRow("Ctrl+Shift+Right") << "ctrl+shift+right" << 4 << 15 << "two-three \t" << t;
    QTest::newRow("Ctrl+Shift+Left") << "ctrl+shift+left" << 24 << 15 << "four.five" << t;
    QTest::newRow("Ctrl+Backspace") << "ctrl+backspace" << 13 << 4 << "" << "one  \tfour.five";
    QTest::newRow("Ctrl+Delete") << "ctrl+delete" << 4 << 4 << "" << "one four.five";
    QTest::newRow("double-click on a word") << "double-click" << 9 << 13 << "two-three" << t;
    QTest::newRow("double-click just past a word") << "double-click" << 13 << 13 << "two-three" << t;
    QTest::newRow("double-click on the last word") << "double-click" << 20 << 24 << "four.five" << t;
}

void WindowTest::wordsAreRunsBetweenSpaces()
{
    QFETCH(QString, keys);
    QFETCH(int, from);
    QFETCH(int, caret);
    QFETCH(QString, selected);
    QFETCH(QString, text);
    ShowForm();
    QLineEdit* edit = form->Edit1;
    edit->setText("one two-three \tfour.five");
    edit->setCursorPosition(from);
    if (keys == "double-click") {
        // The leftmost point of the box that lies on the character at from.
        int x = 0;
        while (x < edit->width() && edit->cursorPositionAt(QPoint(x, 10)) < from) {
            ++x;
        }
        QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(x + 1, 10));
    } else {
        const QKeySequence sequence(keys);
        QTest::keySequence(edit, sequence);
    }
    QCOMPARE(edit->text(), text);
    QCOMPARE(edit->cursorPosition(), caret);
    QCOMPARE(edit->selectedText(), selected);
}

void WindowTest::actionsShowTheBusyCursorAndRunOneAtATime_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("Encode") << 1;
    QTest::newRow("Decode") << 2;
}

void WindowTest::actionsShowTheBusyCursorAndRunOneAtATime()
{
    QFETCH(int, button);
    ShowForm();
    QApplication::clipboard()->setText(QString("a long text ").repeated(20000));
    QTest::keyClick(form->Edit1, Qt::Key_V, Qt::ControlModifier);
    if (button == 2) {
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        form->Edit3->clear();
    } else {
        form->Edit2->setText("abcd"); // what a Decode run during Encode would show in Edit4
    }
    QPushButton* clicked = button == 1 ? form->Button1 : form->Button2;

    // While the action runs, the window goes on handling what is not input: this timer's ticks,
    // as well as the window manager's pings and repaints. Each tick sees the cursor, and tries to
    // start the other action by a click that no input queue holds back.
    QList<Qt::CursorShape> cursors;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&] {
        const QCursor* cursor = QApplication::overrideCursor();
        cursors.append(cursor != nullptr ? cursor->shape() : Qt::ArrowCursor);
        for (QPushButton* other : {form->Button1, form->Button2}) {
            if (other != clicked) {
                other->click();
            }
        }
    });
    tick.start(0);
    QTest::mouseClick(clicked, Qt::LeftButton);
    tick.stop();

    QVERIFY(!cursors.isEmpty());
    QCOMPARE(cursors, QList<Qt::CursorShape>(cursors.size(), Qt::WaitCursor));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // Only the action clicked ran: Decode did not run during Encode, nor Encode during Decode.
    QCOMPARE(form->Edit3->text().isEmpty(), button == 2);
    QCOMPARE(form->Edit4->text().isEmpty(), button == 1);
    QCOMPARE(form->Edit2->text().isEmpty(), false);
}

void WindowTest::resultBoxesRefuseInputButCopy_data()
{
    QTest::addColumn<int>("tabs");
    QTest::newRow("Edit3") << 4;
    QTest::newRow("Edit4") << 5;
}

void WindowTest::resultBoxesRefuseInputButCopy()
{
    QFETCH(int, tabs);
    ShowForm();
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    QLineEdit* box = tabs == 4 ? form->Edit3 : form->Edit4;
    TabTo(box);
    const QString shown = box->text();
    QCOMPARE(box->selectedText(), shown);

    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), shown);

    TypeText("typed");
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Delete);
    QApplication::clipboard()->setText("pasted");
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(box->text(), shown);
}

void WindowTest::enterInABoxAndEscapeDoNothing_data()
{
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // From Edit5, two presses of Tab reach Edit1; each further one the next control in tab order.
    const QStringList controls = {"Edit1", "Button1", "Button2", "Edit2", "Edit3", "Edit4", "Edit5", "Button3"};
    for (int tabs = 0; tabs < 8; ++tabs) {
        const bool box = controls[tabs].startsWith("Edit");
        QList<std::pair<int, int>> keys = {{Qt::Key_Escape, Qt::NoModifier}};
        if (box) {
            keys += {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}};
        }
        for (const auto& [key, modifiers] : keys) {
            const QString name = QString("%1, %2").arg(controls[tabs], QKeySequence(key).toString());
            QTest::newRow(qPrintable(name)) << tabs << key << modifiers;
        }
    }
}

void WindowTest::enterInABoxAndEscapeDoNothing()
{
    QFETCH(int, tabs);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    ShowForm();
    const BoxAnswerer answerer(Qt::Key_Escape);
    TabTo(form->Edit5);
    TypeOver("not a key"); // a Set Key run by accident would show the box
    PressTab(2 + tabs);
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
    QTest::qWait(50);
    QVERIFY(form->isVisible());
    QVERIFY(form->Edit3->text().isEmpty());
    QVERIFY(form->Edit4->text().isEmpty());
    QCOMPARE(answerer.seen.size(), 0);
    QCOMPARE(QApplication::focusWidget(), focused);
}

void WindowTest::enterOnAFocusedButtonPressesIt_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    const QList<std::tuple<QString, int, int>> keys = {{"Return", Qt::Key_Return, Qt::NoModifier},
                                                       {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
                                                       {"Space", Qt::Key_Space, Qt::NoModifier}};
    for (int button = 1; button <= 3; ++button) {
        for (const auto& [name, key, modifiers] : keys) {
            QTest::newRow(qPrintable(QString("Button%1, %2").arg(button).arg(name)))
                << button << key << modifiers;
        }
    }
}

void WindowTest::enterOnAFocusedButtonPressesIt()
{
    QFETCH(int, button);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    ShowForm();
    const BoxAnswerer answerer(Qt::Key_Escape);
    const QString start = Latin1(std::string(Tivrel::DefaultKey));
    TabTo(form->Edit2);
    TypeOver(ExpectedEncoding(start, "xyz"));
    TabTo(form->Edit5);
    TypeOver("not a key");

    QPushButton* pressed = button == 1 ? form->Button1 : button == 2 ? form->Button2 : form->Button3;
    TabTo(pressed);
    QTest::keyClick(pressed, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
    // Each button runs its own action and no other.
    QCOMPARE(form->Edit3->text(), button == 1 ? ExpectedEncoding(start, form->Edit1->text()) : QString());
    QCOMPARE(form->Edit4->text(), button == 2 ? QString("xyz") : QString());
    QTRY_COMPARE(answerer.seen.size(), button == 3 ? 1 : 0);
    QCOMPARE(Latin1(Tivrel::Key), start);
    // The window's focus stays on the button (after the error box, it comes back there once the
    // window is active again).
    QCOMPARE(form->focusWidget(), pressed);
}

QTEST_MAIN(WindowTest)
#include "window_test.moc"
