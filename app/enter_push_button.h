// SPDX-License-Identifier: MIT
// A push button that Enter presses when it has the focus, as Space does.
#pragma once

#include <QPushButton>

// EnterPushButton is pressed by Return and by the keypad's Enter while it has the focus, as well as
// by Space, and is never a default button: Enter elsewhere in the window presses nothing.
// QPushButton takes Enter only as a default or auto-default button, and such a button would also
// take Enter typed in a box.
class EnterPushButton : public QPushButton {
    Q_OBJECT

public:
    explicit EnterPushButton(const QString& text, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
