#include "Platform/Compositor.h"

#include "Platform/XcbSupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <xcb/xcb.h>

namespace Compositor {

namespace {

// How long an answer is taken as still true. Windows ask on every layout, and each question is a round trip to
// the X server, which on a busy machine can take a good part of a frame; compositors come and go far more rarely.
constexpr qint64 answerKeptMilliseconds = 1000;

} // namespace

bool isRunning()
{
    xcb_connection_t *connection = XcbSupport::connection();
    if (!connection)
        return false;
    static xcb_connection_t *askedOn = nullptr;
    static xcb_atom_t selection = XCB_ATOM_NONE;
    static QElapsedTimer answered;
    static bool running = false;
    if (askedOn == connection && answered.isValid() && answered.elapsed() < answerKeptMilliseconds)
        return running;
    if (askedOn != connection) {
        // A compositing manager owns the selection _NET_WM_CM_S<screen> (EWMH); the atom stays for the connection.
        int screen = 0;
        const QByteArray display = qgetenv("DISPLAY");
        const int dot = display.lastIndexOf('.');
        if (dot > display.lastIndexOf(':'))
            screen = display.mid(dot + 1).toInt();
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, name.size(), name.constData()), nullptr);
        if (!atom)
            return false;
        selection = atom->atom;
        free(atom);
        askedOn = connection;
    }
    running = false;
    if (selection != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t *owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
        running = owner && owner->owner != XCB_WINDOW_NONE;
        free(owner);
    }
    answered.start();
    return running;
}

} // namespace Compositor
