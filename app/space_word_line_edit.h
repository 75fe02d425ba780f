// SPDX-License-Identifier: MIT
// A one-line edit box whose words are runs of characters between spaces.
#pragma once

#include <QLineEdit>

// SpaceWordLineEdit takes a word to be a run of characters that are not spaces, as the platform's
// edit boxes do, for a double-click and for Ctrl with the arrow keys, Backspace and Delete. Qt's
// own words end at punctuation, so a double-click on an encoded text would take only the part of it
// between two of the key's punctuation marks, and that part decodes to other bytes.
class SpaceWordLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit SpaceWordLineEdit(QWidget* parent = nullptr);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Moves the caret to position; with extend, the selection then runs from where it was anchored
    // to position.
    void MoveCaret(qsizetype position, bool extend);
    // Deletes the text between the caret and position, unless the box is read-only.
    void DeleteTo(qsizetype position);
};
