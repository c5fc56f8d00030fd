// The check for a display, and the one line when Qt's platform plugin fails.
#include "app/windowstart.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct HeldMessage
{
    QtMsgType type;
    const char *category; // Qt's categories are static strings
    QString text;
};

QList<HeldMessage> g_held;

// The reason in the words of the plugin that failed, where it gives one
// ("could not connect to display :9"), otherwise Qt's own first sentence.
QString reasonOf(const QString &fatal)
{
    static const QLatin1String kConnect("could not connect to display");
    for (const HeldMessage &message : g_held) {
        if (!message.text.startsWith(kConnect))
            continue;
        const QString reason = message.text.trimmed();
        // -platform xcb without DISPLAY: Qt names no display.
        return reason == kConnect ? reason + QLatin1String(" (DISPLAY is not set)") : reason;
    }
    const QString sentence = fatal.section(u'.', 0, 0).simplified();
    return sentence.isEmpty() ? QStringLiteral("the platform plugin could not start") : sentence;
}

void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtFatalMsg) {
        g_held.append({type, context.category, text});
        return;
    }
    std::fprintf(stderr, "zarno: cannot open a window: %s\n", qPrintable(reasonOf(text)));
    // Half a platform is no state to tidy up from; nothing of ours is open yet.
    std::_Exit(1);
}

} // namespace

QString missingDisplay(bool platformChosen)
{
    if (platformChosen || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QString();
    return QStringLiteral("no display (DISPLAY is not set)");
}

WindowStartGuard::WindowStartGuard() : m_previous(qInstallMessageHandler(holdMessage)) {}

WindowStartGuard::~WindowStartGuard()
{
    qInstallMessageHandler(m_previous);
    for (const HeldMessage &message : std::as_const(g_held)) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category);
        qt_message_output(message.type, context, message.text);
    }
    g_held.clear();
}
