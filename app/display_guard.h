// SPDX-License-Identifier: MIT
// Starting without a display. QApplication treats a display it cannot reach as a fatal error and
// aborts after several lines of plugin diagnostics; the program instead says so in one sentence
// and exits with status 1.
#pragma once

namespace DisplayGuard {

// Arm holds back Qt's messages from here on and turns a fatal one into the sentence and the exit.
// Call it right before constructing the QApplication.
void Arm();

// Disarm puts Qt's own message handling back and passes on what was held back. Call it right
// after the QApplication has been constructed, which means a display was reached.
void Disarm();

} // namespace DisplayGuard
