#include "Platform/OtherApplications.h"

#include "Platform/X11Support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// A property's 32-bit items (Xlib hands them out as longs).
QList<quint64> longProperty(Display *display, Window window, const char *name, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char *data = nullptr;
    QList<quint64> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type, &actualType,
                           &format, &items, &remaining, &data) != Success ||
        !data)
        return values;
    if (format == 32) {
        const auto *longs = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < items; ++i)
            values.append(quint64(longs[i]));
    }
    XFree(data);
    return values;
}

bool isIconic(Display *display, Window window)
{
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    const QList<quint64> state = longProperty(display, window, "WM_STATE", wmState);
    if (!state.isEmpty() && state.first() == IconicState)
        return true;
    return longProperty(display, window, "_NET_WM_STATE", XA_ATOM)
        .contains(quint64(XInternAtom(display, "_NET_WM_STATE_HIDDEN", False)));
}

// Application windows only: a window without a type counts as normal.
bool isApplicationWindow(Display *display, Window window)
{
    const QList<quint64> types = longProperty(display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    if (types.isEmpty())
        return true;
    const quint64 first = types.first();
    return first == XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False) ||
           first == XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
}

} // namespace

namespace OtherApplications {

QList<quint64> hideOthers(qint64 ownProcess)
{
    X11Support::Connection connection;
    QList<quint64> hidden;
    if (!connection)
        return hidden;
    Display *display = connection.display();
    const Window root = DefaultRootWindow(display);
    for (const quint64 window : longProperty(display, root, "_NET_CLIENT_LIST", XA_WINDOW)) {
        const std::optional<qint32> process = X11Support::processOf(display, window);
        if (process && *process == ownProcess)
            continue;
        if (!isApplicationWindow(display, window) || isIconic(display, window))
            continue;
        if (XIconifyWindow(display, window, DefaultScreen(display)))
            hidden.append(window);
    }
    XSync(display, False);
    return hidden;
}

void showAll(const QList<quint64> &windows)
{
    X11Support::Connection connection;
    if (!connection)
        return;
    Display *display = connection.display();
    for (const quint64 window : windows) {
        // A window closed meanwhile answers nothing; one the user restored already is left as it is.
        if (isIconic(display, window))
            XMapWindow(display, window);
    }
    XSync(display, False);
}

} // namespace OtherApplications
