#include "Platform/WindowHints.h"

#include "Platform/XcbSupport.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QHash>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cmath>
#include <cstring>
#include <utility>

namespace WindowHints {

namespace {

using XcbSupport::atom;
using XcbSupport::connection;

xcb_window_t rootOf(xcb_connection_t *c, xcb_window_t window)
{
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    const xcb_window_t root = tree ? tree->root : xcb_window_t(XCB_WINDOW_NONE);
    free(tree);
    return root;
}

bool isMapped(xcb_connection_t *c, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool mapped = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
    free(attributes);
    return mapped;
}

// WM_NORMAL_HINTS as ICCCM lays it out: eighteen 32-bit fields, the flags first.
constexpr int normalHintsLength = 18;
constexpr uint32_t aspectFlag = 1u << 7;
constexpr int minAspectIndex = 11;

// The ratio as a fraction of whole numbers, exact to a thousandth.
std::pair<uint32_t, uint32_t> aspectFraction(QSizeF ratio)
{
    const uint32_t denominator = 1000;
    return {uint32_t(std::lround(ratio.width() / ratio.height() * denominator)), denominator};
}

void writeAspect(QWidget *window, QSizeF ratio)
{
    xcb_connection_t *c = connection();
    if (!c || !window->windowHandle())
        return;
    const xcb_window_t id = xcb_window_t(window->winId());
    uint32_t hints[normalHintsLength] = {};
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, normalHintsLength),
        nullptr);
    if (reply && reply->format == 32) {
        const int count = std::min(xcb_get_property_value_length(reply) / 4, normalHintsLength);
        std::memcpy(hints, xcb_get_property_value(reply), size_t(count) * 4);
    }
    free(reply);
    if (ratio.isEmpty()) {
        hints[0] &= ~aspectFlag;
    } else {
        const auto [numerator, denominator] = aspectFraction(ratio);
        hints[0] |= aspectFlag;
        hints[minAspectIndex] = numerator;
        hints[minAspectIndex + 1] = denominator;
        hints[minAspectIndex + 2] = numerator;
        hints[minAspectIndex + 3] = denominator;
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        normalHintsLength, hints);
    xcb_flush(c);
}

// Qt writes WM_NORMAL_HINTS afresh whenever a window's size limits change or it is shown, dropping the aspect.
// Watching the property on the X connection catches every such write, whatever caused it.
class AspectKeeper : public QAbstractNativeEventFilter {
public:
    static AspectKeeper &shared()
    {
        static auto *keeper = [] {
            auto *k = new AspectKeeper;
            qApp->installNativeEventFilter(k);
            return k;
        }();
        return *keeper;
    }

    void keep(QWidget *window, QSizeF ratio)
    {
        const xcb_window_t id = xcb_window_t(window->winId());
        if (ratio.isEmpty()) {
            m_windows.remove(id);
        } else {
            const bool known = m_windows.contains(id);
            m_windows.insert(id, {window, ratio});
            if (!known)
                QObject::connect(window, &QObject::destroyed, qApp, [this, id] { m_windows.remove(id); });
        }
        writeAspect(window, ratio);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
        if (notify->atom != XCB_ATOM_WM_NORMAL_HINTS)
            return false;
        const auto found = m_windows.constFind(notify->window);
        if (found == m_windows.constEnd() || !found->window)
            return false;
        if (!hasAspect(notify->window, found->ratio))
            writeAspect(found->window, found->ratio);
        return false;
    }

private:
    struct Kept {
        QPointer<QWidget> window;
        QSizeF ratio;
    };

    static bool hasAspect(xcb_window_t id, QSizeF ratio)
    {
        xcb_connection_t *c = connection();
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, normalHintsLength),
            nullptr);
        bool kept = false;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= normalHintsLength * 4) {
            const auto *hints = static_cast<const uint32_t *>(xcb_get_property_value(reply));
            const auto [numerator, denominator] = aspectFraction(ratio);
            kept = (hints[0] & aspectFlag) && hints[minAspectIndex] == numerator
                   && hints[minAspectIndex + 1] == denominator;
        }
        free(reply);
        return kept;
    }

    QHash<xcb_window_t, Kept> m_windows;
};

} // namespace

void setOnAllDesktops(QWidget *window, bool onAll)
{
    xcb_connection_t *c = connection();
    if (!c || !window)
        return;
    const xcb_window_t id = xcb_window_t(window->winId());
    const xcb_atom_t desktopAtom = atom(c, "_NET_WM_DESKTOP");
    const xcb_atom_t stateAtom = atom(c, "_NET_WM_STATE");
    const xcb_atom_t stickyAtom = atom(c, "_NET_WM_STATE_STICKY");
    if (isMapped(c, id)) {
        uint32_t desktop = 0xFFFFFFFFu;
        if (!onAll) {
            xcb_get_property_reply_t *current = xcb_get_property_reply(
                c, xcb_get_property(c, 0, rootOf(c, id), atom(c, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 0, 1),
                nullptr);
            desktop = current && xcb_get_property_value_length(current) == 4
                          ? *static_cast<uint32_t *>(xcb_get_property_value(current))
                          : 0;
            free(current);
        }
        // EWMH asks for state changes of a mapped window as client messages to its root.
        const xcb_window_t root = rootOf(c, id);
        XcbSupport::sendToRoot(c, root, id, desktopAtom, {desktop, 1, 0, 0, 0});
        XcbSupport::sendToRoot(c, root, id, stateAtom, {onAll ? 1u : 0u, stickyAtom, 0, 1, 0});
    } else if (onAll) {
        // Read by the window manager when the window is mapped.
        const uint32_t all = 0xFFFFFFFFu;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktopAtom, XCB_ATOM_CARDINAL, 32, 1, &all);
    } else {
        xcb_delete_property(c, id, desktopAtom);
    }
    xcb_flush(c);
}

void setAspectRatio(QWidget *window, QSizeF ratio)
{
    if (!window)
        return;
    window = window->window();
    if (connection())
        AspectKeeper::shared().keep(window, ratio);
}

void setKeepAbove(QWidget *window, bool above)
{
    if (!window)
        return;
    window = window->window();
    window->overrideWindowFlags(above ? window->windowFlags() | Qt::WindowStaysOnTopHint
                                      : window->windowFlags() & ~Qt::WindowStaysOnTopHint);
    window->winId();
    // QWindow updates _NET_WM_STATE of a mapped window in place; QWidget::setWindowFlags would hide it.
    if (QWindow *handle = window->windowHandle())
        handle->setFlag(Qt::WindowStaysOnTopHint, above);
}

} // namespace WindowHints
