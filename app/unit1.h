// SPDX-License-Identifier: MIT
// The main window: three boxes and buttons that run the codec, and the box that holds its key.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// TForm1 is the program's one window. The texts live in its boxes and the key lives in
// Tivrel::Key; its one state of its own says whether an action is running.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    // The controls, in the order the window lists them. The window owns them all.
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLineEdit* Edit1;
    QPushButton* Button1;
    QPushButton* Button2;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLineEdit* Edit5;
    QPushButton* Button3;

public slots:
    // FormCreate puts the current key into Edit5; it runs once, before the window is first shown.
    void FormCreate();
    // Button1Click encodes Edit1 into Edit3 and copies the result into Edit2.
    void Button1Click();
    // Button2Click decodes Edit2 into Edit4.
    void Button2Click();
    // Button3Click makes Edit5 the key if it passes the key rule, and otherwise says why not.
    void Button3Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Action;

    bool actionRunning = false;
};
