#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <array>

struct xcb_connection_t;

// Helpers shared by the parts of this folder that speak to the X server over Qt's own XCB connection, on the main
// thread. Atom and window ids are quint32 (xcb_atom_t, xcb_window_t), so that this header needs no XCB include.
namespace XcbSupport {

// Qt's connection to the X server; none on another platform or before the application exists.
xcb_connection_t *connection();
// The atom called `name`, made when no client has made it yet; 0 (XCB_ATOM_NONE) when the server does not answer.
quint32 atom(xcb_connection_t *c, const QByteArray &name);
// The atom called `name` only when some client has made it already; 0 otherwise: a property under a name no one
// has made cannot be set, so there is nothing to read.
quint32 existingAtom(xcb_connection_t *c, const QByteArray &name);
// Sends the 32-bit client message `type` about `window` to the root window `root`, as EWMH asks requests to the
// window manager to be sent.
void sendToRoot(
    xcb_connection_t *c, quint32 root, quint32 window, quint32 type, const std::array<quint32, 5> &data = {});

} // namespace XcbSupport
