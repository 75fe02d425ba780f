#include "display_guard.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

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

void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        // Only the start of the application runs under this handler, and the one fatal error
        // there is that no platform, and so no display, could be opened.
        std::fputs("tivrel-demo: no display could be reached to open the window on.\n", stderr);
        std::_Exit(EXIT_FAILURE);
    }
    held.append({type, QByteArray(context.category), text});
}

} // namespace

void Arm()
{
    previousHandler = qInstallMessageHandler(Hold);
}

void Disarm()
{
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& message : std::as_const(held)) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    held.clear();
}

} // namespace DisplayGuard
