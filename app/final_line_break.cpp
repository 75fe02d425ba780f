// SPDX-License-Identifier: MIT
#include "final_line_break.h"

#include <QLineEdit>
#include <QObject>

#include <algorithm>
#include <utility>

qsizetype FinalLineBreakBroughtIn(const QString& before, const QString& after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype start = 0;
    while (start < shorter && before[start] == after[start]) {
        ++start;
    }
    qsizetype end = 0;
    while (end < shorter - start
           && before[before.size() - 1 - end] == after[after.size() - 1 - end]) {
        ++end;
    }
    if (end > 0) {
        return 0;
    }
    const QStringView inserted = QStringView(after).mid(start);
    if (inserted.endsWith(u"\r\n")) {
        return 2;
    }
    return inserted.endsWith(u'\n') ? 1 : 0;
}

namespace {

// The box's text now and before its last change. Qt does not say which of an edit's two signals
// comes first; either way the text before the edit is at hand.
class TextHistory : public QObject {
public:
    explicit TextHistory(QLineEdit* box) : QObject(box), now_(box->text()) {}

    void Changed(const QString& text) { before_ = std::exchange(now_, text); }
    [[nodiscard]] const QString& Before(const QString& edited) const
    {
        return now_ == edited ? before_ : now_;
    }

private:
    QString now_;
    QString before_;
};

} // namespace

void DropFinalLineBreakOfEdits(QLineEdit* box)
{
    auto* history = new TextHistory(box);
    QObject::connect(box, &QLineEdit::textChanged, history,
                     [history](const QString& text) { history->Changed(text); });
    QObject::connect(box, &QLineEdit::textEdited, history, [box, history](const QString& text) {
        const qsizetype dropped = FinalLineBreakBroughtIn(history->Before(text), text);
        if (dropped > 0) {
            const qsizetype cursor = box->cursorPosition();
            box->setText(text.left(text.size() - dropped));
            box->setCursorPosition(static_cast<int>(std::min(cursor, box->text().size())));
        }
    });
}
