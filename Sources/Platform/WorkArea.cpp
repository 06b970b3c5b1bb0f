#include "Platform/WorkArea.h"

#include "Platform/XcbSupport.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace WorkArea {

namespace {

struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};
template<typename T> using Reply = std::unique_ptr<T, FreeReply>;

using XcbSupport::connection;
// Only atoms some client made: the properties read here are missing under any other.
using XcbSupport::existingAtom;

// The 32-bit items of a property, or nothing when it is missing or of another type.
QList<quint32> cardinals(xcb_connection_t *c, xcb_get_property_cookie_t cookie, xcb_atom_t type)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->type != type || reply->format != 32)
        return {};
    const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return QList<quint32>(values, values + count);
}

xcb_get_property_cookie_t request(
    xcb_connection_t *c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint32_t length)
{
    return xcb_get_property(c, 0, window, property, type, 0, length);
}

// The monitor's work area in root-window pixels, or nothing when the desktop cannot say.
QRect nativeArea(const QRect &monitor)
{
    xcb_connection_t *c = connection();
    if (!c)
        return {};
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return {};
    const xcb_window_t root = screen->root;

    const xcb_atom_t currentDesktop = existingAtom(c, "_NET_CURRENT_DESKTOP");
    const QList<quint32> desktop
        = cardinals(c, request(c, root, currentDesktop, XCB_ATOM_CARDINAL, 1), XCB_ATOM_CARDINAL);
    if (!desktop.isEmpty()) {
        const xcb_atom_t areasAtom = existingAtom(c, "_GTK_WORKAREAS_D" + QByteArray::number(desktop.first()));
        if (areasAtom != XCB_ATOM_NONE) {
            const QList<quint32> values
                = cardinals(c, request(c, root, areasAtom, XCB_ATOM_CARDINAL, 1024), XCB_ATOM_CARDINAL);
            QList<QRect> areas;
            for (int i = 0; i + 3 < values.size(); i += 4)
                areas.append(
                    QRect(qint32(values[i]), qint32(values[i + 1]), qint32(values[i + 2]), qint32(values[i + 3])));
            const QRect area = monitorArea(monitor, areas);
            if (!area.isEmpty())
                return area;
        }
    }

    const xcb_atom_t clientList = existingAtom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t partialAtom = existingAtom(c, "_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t strutAtom = existingAtom(c, "_NET_WM_STRUT");
    const QList<quint32> clients = cardinals(c, request(c, root, clientList, XCB_ATOM_WINDOW, 4096), XCB_ATOM_WINDOW);
    // All requests first, then the answers: one round trip for the whole list.
    QList<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
    for (const quint32 window : clients)
        cookies.append({request(c, window, partialAtom, XCB_ATOM_CARDINAL, 12),
            request(c, window, strutAtom, XCB_ATOM_CARDINAL, 4)});
    const QSize rootSize(screen->width_in_pixels, screen->height_in_pixels);
    QList<Strut> struts;
    for (const auto &[partialCookie, strutCookie] : cookies) {
        const QList<quint32> partial = cardinals(c, partialCookie, XCB_ATOM_CARDINAL);
        const QList<quint32> plain = cardinals(c, strutCookie, XCB_ATOM_CARDINAL);
        Strut strut {};
        if (partial.size() >= 12) {
            std::copy(partial.begin(), partial.begin() + 12, strut.begin());
        } else if (plain.size() >= 4) {
            // The older form reserves each edge along its whole length.
            std::copy(plain.begin(), plain.begin() + 4, strut.begin());
            strut[5] = strut[7] = rootSize.height() - 1;
            strut[9] = strut[11] = rootSize.width() - 1;
        } else {
            continue;
        }
        struts.append(strut);
    }
    return withoutStruts(monitor, rootSize, struts);
}

} // namespace

QRect withoutStruts(const QRect &monitor, const QSize &root, const QList<Strut> &struts)
{
    QRect area = monitor;
    for (const Strut &s : struts) {
        const auto span = [](qint64 start, qint64 end) { return std::max<qint64>(0, end - start + 1); };
        const QRect left(0, int(s[4]), int(s[0]), int(span(s[4], s[5])));
        const QRect right(root.width() - int(s[1]), int(s[6]), int(s[1]), int(span(s[6], s[7])));
        const QRect top(int(s[8]), 0, int(span(s[8], s[9])), int(s[2]));
        const QRect bottom(int(s[10]), root.height() - int(s[3]), int(span(s[10], s[11])), int(s[3]));
        // QRect would turn an edge of no length around instead of leaving it empty.
        const auto touches = [&monitor](const QRect &edge) { return !edge.isEmpty() && edge.intersects(monitor); };
        QRect cut = area;
        if (touches(left))
            cut.setLeft(std::max(cut.left(), left.right() + 1));
        if (touches(right))
            cut.setRight(std::min(cut.right(), right.left() - 1));
        if (touches(top))
            cut.setTop(std::max(cut.top(), top.bottom() + 1));
        if (touches(bottom))
            cut.setBottom(std::min(cut.bottom(), bottom.top() - 1));
        if (!cut.isEmpty())
            area = cut;
    }
    return area;
}

QRect monitorArea(const QRect &monitor, const QList<QRect> &areas)
{
    QRect best;
    qint64 bestCover = 0;
    for (const QRect &area : areas) {
        const QRect common = area & monitor;
        const qint64 cover = qint64(common.width()) * common.height();
        if (!common.isEmpty() && cover > bestCover) {
            best = common;
            bestCover = cover;
        }
    }
    return best;
}

QRect of(const QScreen *screen)
{
    if (!screen)
        return {};
    if (screen->virtualSiblings().size() <= 1)
        return screen->availableGeometry();
    // Qt keeps a screen's origin in root-window pixels and divides only its size by the scale.
    const QRect logical = screen->geometry();
    const qreal scale = screen->devicePixelRatio();
    const QRect native(logical.topLeft(), (QSizeF(logical.size()) * scale).toSize());
    const QRect area = nativeArea(native);
    if (area.isEmpty())
        return logical;
    const QPointF offset = QPointF(area.topLeft() - native.topLeft()) / scale;
    return QRect(logical.topLeft() + offset.toPoint(), (QSizeF(area.size()) / scale).toSize());
}

} // namespace WorkArea
