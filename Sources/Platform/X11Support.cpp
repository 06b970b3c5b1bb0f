#include "Platform/X11Support.h"

#include "Platform/SystemLog.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

#include <mutex>

namespace X11Support {

namespace {

int logError(Display *display, XErrorEvent *event)
{
    char text[128] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    SystemLog::write(SystemLog::Level::Info, QStringLiteral("X11"),
                     QStringLiteral("X error %1 (%2) for request %3.%4")
                         .arg(int(event->error_code))
                         .arg(QString::fromLatin1(text))
                         .arg(int(event->request_code))
                         .arg(int(event->minor_code)));
    return 0;
}

// Asks the X-Resource extension about the client that created `window`: each of its answers of the kind `mask`
// (an XRES_CLIENT_ID_*_MASK) goes to `take`. None when the server cannot say.
template<typename Take> void eachClientId(Display *display, Window window, unsigned int mask, Take take)
{
    XResClientIdSpec spec {window, mask};
    long count = 0;
    XResClientIdValue *values = nullptr;
    if (XResQueryClientIds(display, 1, &spec, &count, &values) != Success)
        return;
    for (long i = 0; i < count; ++i) {
        if (values[i].spec.mask == mask)
            take(values[i]);
    }
    XResClientIdsDestroy(count, values);
}

} // namespace

_XDisplay *openDisplay()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    static std::once_flag handlerInstalled;
    std::call_once(handlerInstalled, [] { XSetErrorHandler(logError); });
    return XOpenDisplay(nullptr);
}

void closeDisplay(_XDisplay *display)
{
    if (display)
        XCloseDisplay(display);
}

Connection::Connection()
    : m_display(openDisplay())
{
}

Connection::~Connection()
{
    closeDisplay(m_display);
}

quint64 atom(_XDisplay *display, const char *name)
{
    return XInternAtom(display, name, False);
}

QByteArray atomName(_XDisplay *display, quint64 atom)
{
    if (atom == None)
        return {};
    char *name = XGetAtomName(display, Atom(atom));
    if (!name)
        return {};
    QByteArray result(name);
    XFree(name);
    return result;
}

std::optional<quint64> clientOf(_XDisplay *display, quint64 window)
{
    if (!display || window == None)
        return std::nullopt;
    std::optional<quint64> client;
    eachClientId(display, Window(window), XRES_CLIENT_ID_XID_MASK,
        [&](const XResClientIdValue &value) { client = value.spec.client; });
    return client;
}

std::optional<qint32> processOf(_XDisplay *display, quint64 window)
{
    if (!display || window == None)
        return std::nullopt;
    std::optional<qint32> pid;
    eachClientId(display, Window(window), XRES_CLIENT_ID_PID_MASK, [&](XResClientIdValue &value) {
        if (const pid_t process = XResGetClientPid(&value); process > 0)
            pid = qint32(process);
    });
    if (pid)
        return pid;
    // A voluntary property: missing on some clients, wrong inside some sandboxes. Only a fallback.
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, Window(window), XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &items, &remaining, &data) == Success &&
        data) {
        if (type == XA_CARDINAL && format == 32 && items == 1) {
            const long value = *reinterpret_cast<long *>(data);
            if (value > 0)
                pid = qint32(value);
        }
        XFree(data);
    }
    return pid;
}

} // namespace X11Support
