#include "Platform/WindowPlacement.h"

#include "Platform/WorkArea.h"
#include "Platform/XcbSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace WindowPlacement {

namespace {

// How long the window manager has to say what it will draw around a window it has not mapped yet. Asked once per
// kind of window; a window manager that does not answer leaves the window placed by its client area alone.
constexpr int frameExtentsWaitMs = 250;

using XcbSupport::atom;
using XcbSupport::connection;

// _NET_FRAME_EXTENTS of a window (left, right, top, bottom), when the window manager has set it.
std::optional<QMargins> frameExtents(xcb_connection_t *c, xcb_window_t window, xcb_atom_t extents)
{
    xcb_get_property_reply_t *reply
        = xcb_get_property_reply(c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::optional<QMargins> result;
    if (reply && reply->type == XCB_ATOM_CARDINAL && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply));
        result = QMargins(int(values[0]), int(values[2]), int(values[1]), int(values[3]));
    }
    std::free(reply);
    return result;
}

bool isFrameless(const QWidget *window)
{
    const Qt::WindowFlags flags = window->windowFlags();
    const Qt::WindowType type = window->windowType();
    return (flags & Qt::FramelessWindowHint) || (flags & Qt::X11BypassWindowManagerHint) || type == Qt::Popup
        || type == Qt::ToolTip || type == Qt::SplashScreen;
}

// What the window manager said it draws around each kind of window (its type and decoration flags).
QHash<int, QMargins> &knownDecorations()
{
    static QHash<int, QMargins> known;
    return known;
}

int kindOf(const QWidget *window)
{
    const Qt::WindowFlags mask = Qt::WindowType_Mask | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    return int((window->windowFlags() & mask).toInt());
}

// Asks the window manager, before the window maps, what it will draw around it (EWMH _NET_REQUEST_FRAME_EXTENTS)
// and waits briefly for the answer on the window's _NET_FRAME_EXTENTS.
std::optional<QMargins> askWindowManager(xcb_connection_t *c, xcb_window_t window)
{
    const xcb_atom_t extents = atom(c, "_NET_FRAME_EXTENTS");
    const xcb_atom_t request = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    if (extents == XCB_ATOM_NONE || request == XCB_ATOM_NONE)
        return std::nullopt;
    if (const std::optional<QMargins> already = frameExtents(c, window, extents))
        return already;
    XcbSupport::sendToRoot(c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, window, request);
    xcb_flush(c);
    // A round trip per look; the window manager answers within a few of them when it answers at all.
    const QDeadlineTimer deadline(frameExtentsWaitMs);
    while (!deadline.hasExpired()) {
        if (const std::optional<QMargins> answer = frameExtents(c, window, extents))
            return answer;
        QThread::msleep(5);
    }
    return std::nullopt;
}

QScreen *screenFor(const QWidget *window, const QRect &client)
{
    if (QScreen *screen = QGuiApplication::screenAt(client.center()))
        return screen;
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

class DialogPlacer : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A widget gets its show event before it maps: placed now, it maps in its place.
        if (event->type() != QEvent::Show)
            return false;
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (!dialog || !dialog->isWindow())
            return false;
        const QRect client = dialog->geometry();
        const QRect area = WorkArea::of(screenFor(dialog, client));
        const QRect given = fitted(client, decoration(dialog), area);
        if (given != client)
            dialog->setGeometry(given);
        return false;
    }
};

} // namespace

QRect fitted(const QRect &client, const QMargins &decoration, const QRect &area)
{
    if (area.isEmpty() || client.isEmpty())
        return client;
    const QRect inner = area.marginsRemoved(decoration);
    if (inner.isEmpty())
        return client;
    const int width = std::min(client.width(), inner.width());
    const int height = std::min(client.height(), inner.height());
    const int x = std::clamp(client.x(), inner.left(), inner.left() + inner.width() - width);
    const int y = std::clamp(client.y(), inner.top(), inner.top() + inner.height() - height);
    return QRect(x, y, width, height);
}

QMargins decoration(QWidget *window)
{
    if (!window || isFrameless(window))
        return {};
    window = window->window();
    xcb_connection_t *c = connection();
    if (!c)
        return {};
    const int kind = kindOf(window);
    const auto known = knownDecorations().constFind(kind);
    if (window->isVisible() || known == knownDecorations().constEnd()) {
        std::optional<QMargins> said;
        if (window->isVisible()) {
            said = frameExtents(c, xcb_window_t(window->winId()), atom(c, "_NET_FRAME_EXTENTS"));
        } else if (window->testAttribute(Qt::WA_WState_Created)) {
            said = askWindowManager(c, xcb_window_t(window->winId()));
        } else {
            // Asked about a stand-in of the same kind: a native window made before its children are in is made
            // again by the toolkit when a page view joins it, and that second window would map unplaced.
            QWidget standIn(nullptr, window->windowFlags());
            said = askWindowManager(c, xcb_window_t(standIn.winId()));
        }
        if (said) {
            knownDecorations().insert(kind, *said);
            return *said;
        }
        if (known == knownDecorations().constEnd())
            return {};
    }
    return *known;
}

QRect place(QWidget *window, const QRect &client)
{
    if (!window)
        return client;
    window = window->window();
    const QRect area = WorkArea::of(screenFor(window, client));
    const QRect given = fitted(client, decoration(window), area);
    window->setGeometry(given);
    return given;
}

void keepDialogsInWorkArea()
{
    static DialogPlacer *placer = nullptr;
    if (placer || !qApp)
        return;
    placer = new DialogPlacer;
    placer->setParent(qApp);
    qApp->installEventFilter(placer);
}

} // namespace WindowPlacement
