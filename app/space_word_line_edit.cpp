// SPDX-License-Identifier: MIT
#include "space_word_line_edit.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>

#include <algorithm>

namespace {

// Tabs and line breaks count as spaces, as the box draws them.
bool IsSpace(QChar c)
{
    return c.isSpace();
}

// The start of the next word after position: past the rest of the word it is in and the spaces
// that follow.
qsizetype NextWordStart(const QString& text, qsizetype position)
{
    while (position < text.size() && !IsSpace(text[position])) {
        ++position;
    }
    while (position < text.size() && IsSpace(text[position])) {
        ++position;
    }
    return position;
}

// The start of the word that position is in or stands behind, past any spaces before it.
qsizetype PreviousWordStart(const QString& text, qsizetype position)
{
    while (position > 0 && IsSpace(text[position - 1])) {
        --position;
    }
    while (position > 0 && !IsSpace(text[position - 1])) {
        --position;
    }
    return position;
}

// Whether the characters at first and at second are both spaces or both not.
bool SameKind(const QString& text, qsizetype first, qsizetype second)
{
    return IsSpace(text[first]) == IsSpace(text[second]);
}

} // namespace

SpaceWordLineEdit::SpaceWordLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

void SpaceWordLineEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt's handling commits an input method's text and arms the triple click that selects all;
    // the word it selected is then replaced by the run of characters around the click.
    QLineEdit::mouseDoubleClickEvent(event);
    const QString content = text();
    if (event->button() != Qt::LeftButton || content.isEmpty()) {
        return;
    }
    // The character the click is on: the one behind the nearest cursor position, unless that one
    // is a space and the one before it is not (a click just past a word's end takes the word).
    qsizetype at = std::min<qsizetype>(cursorPositionAt(event->position().toPoint()), content.size() - 1);
    if (at > 0 && IsSpace(content[at]) && !IsSpace(content[at - 1])) {
        --at;
    }
    qsizetype start = at;
    while (start > 0 && SameKind(content, start - 1, at)) {
        --start;
    }
    qsizetype end = at + 1;
    while (end < content.size() && SameKind(content, end, at)) {
        ++end;
    }
    setSelection(static_cast<int>(start), static_cast<int>(end - start));
}

void SpaceWordLineEdit::keyPressEvent(QKeyEvent* event)
{
    const QString content = text();
    const qsizetype caret = cursorPosition();
    if (event == QKeySequence::MoveToNextWord) {
        MoveCaret(NextWordStart(content, caret), false);
    } else if (event == QKeySequence::MoveToPreviousWord) {
        MoveCaret(PreviousWordStart(content, caret), false);
    } else if (event == QKeySequence::SelectNextWord) {
        MoveCaret(NextWordStart(content, caret), true);
    } else if (event == QKeySequence::SelectPreviousWord) {
        MoveCaret(PreviousWordStart(content, caret), true);
    } else if (event == QKeySequence::DeleteEndOfWord) {
        DeleteTo(NextWordStart(content, caret));
    } else if (event == QKeySequence::DeleteStartOfWord) {
        DeleteTo(PreviousWordStart(content, caret));
    } else {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
}

void SpaceWordLineEdit::MoveCaret(qsizetype position, bool extend)
{
    if (!extend) {
        deselect();
        setCursorPosition(static_cast<int>(position));
        return;
    }
    qsizetype anchor = cursorPosition();
    if (hasSelectedText()) {
        anchor = selectionStart() == cursorPosition() ? selectionEnd() : selectionStart();
    }
    setSelection(static_cast<int>(anchor), static_cast<int>(position - anchor));
}

void SpaceWordLineEdit::DeleteTo(qsizetype position)
{
    if (isReadOnly()) {
        return;
    }
    // A selection goes first, as Qt's own Ctrl+Backspace and Ctrl+Delete do.
    if (!hasSelectedText()) {
        const qsizetype caret = cursorPosition();
        setSelection(static_cast<int>(caret), static_cast<int>(position - caret));
    }
    del();
}
