// SPDX-License-Identifier: MIT
// A one-line box that drops the invisible line break a paste from a terminal brings.
#pragma once

#include <QString>

class QLineEdit;

// FinalLineBreakBroughtIn returns how many characters at the end of after (0, 1 or 2) are one line
// break, LF or CR LF, that an edit turning before into after brought in at the very end. An edit
// replaces what lies between the two texts' common start and common end; a line break that before
// already ended in is not the edit's.
[[nodiscard]] qsizetype FinalLineBreakBroughtIn(const QString& before, const QString& after);

// DropFinalLineBreakOfEdits makes box drop, from every edit by the user (typing, a paste, a drop),
// one line break that the edit brings in at the end of the box's text. Text set by the program is
// left alone.
void DropFinalLineBreakOfEdits(QLineEdit* box);
