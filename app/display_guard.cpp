// SPDX-License-Identifier: MIT
#include "display_guard.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace DisplayGuard {
namespace {

struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

QtMessageHandler previousHandler = nullptr;
QList<HeldMessage> held;

// What the platform plugins say, before Qt gives up, when the display they were to open is not
// there.
bool SaysNoDisplay(const QString& text)
{
    return text.contains(QLatin1String("could not connect to display"))
           || text.contains(QLatin1String("Failed to create wl_display"));
}

void Release();

void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        const bool noDisplay = SaysNoDisplay(text)
                               || std::any_of(held.cbegin(), held.cend(), [](const HeldMessage& m) {
                                      return SaysNoDisplay(m.text);
                                  });
        if (noDisplay) {
            std::fputs("tivrel-demo: no display could be reached to open the window on.\n", stderr);
            std::_Exit(EXIT_FAILURE);
        }
        // Any other fatal error at start (a missing platform plugin, say) is Qt's to explain:
        // everything it said before goes out, then the fatal message takes its usual course.
        Release();
        qt_message_output(type, context, text);
        return;
    }
    held.append({type, QByteArray(context.category), text});
}

void Release()
{
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& message : std::as_const(held)) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    held.clear();
}

} // namespace

void Arm()
{
    previousHandler = qInstallMessageHandler(Hold);
}

void Disarm()
{
    Release();
}

} // namespace DisplayGuard
