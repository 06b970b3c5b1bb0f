#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

struct _XDisplay;

// Helpers shared by the X11 stand-ins of this folder. Each caller opens its own connection and uses it on one
// thread. Window and atom ids are passed as quint64 so that this header needs no X11 include.
namespace X11Support {

// Opens a connection to $DISPLAY, or nothing without one. The first call installs an error handler that logs
// instead of ending the process: a window that vanishes between two requests is normal here.
_XDisplay *openDisplay();
void closeDisplay(_XDisplay *display);

// A connection closed when it goes out of scope.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    _XDisplay *display() const { return m_display; }
    explicit operator bool() const { return m_display != nullptr; }

private:
    _XDisplay *m_display = nullptr;
};

quint64 atom(_XDisplay *display, const char *name);
QByteArray atomName(_XDisplay *display, quint64 atom);

// The client (X connection) that created a window, as its resource base; nothing for an unknown window.
std::optional<quint64> clientOf(_XDisplay *display, quint64 window);
// The process behind a window: the server's own answer (XRes) first, the window's _NET_WM_PID second.
std::optional<qint32> processOf(_XDisplay *display, quint64 window);

} // namespace X11Support
