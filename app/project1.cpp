// SPDX-License-Identifier: MIT
// The program entry: Tivrel::Key holds the built-in key before main runs; main makes the
// application and the window, and runs until the window is closed.
#include "display_guard.h"
#include "heap_reuse.h"
#include "unit1.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    ReuseFreedLargeBlocks();
    DisplayGuard::Arm();
    QApplication app(argc, argv);
    DisplayGuard::Disarm();
    TForm1 Form1;
    Form1.show();
    return app.exec();
}
