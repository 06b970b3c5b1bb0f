#include "Platform/WindowHints.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>

// Reads back, from the X server, what the hints asked of the harness's window manager.
namespace {

xcb_connection_t *connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t atom(const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection(), xcb_intern_atom(connection(), 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

QList<quint32> property(QWidget &window, xcb_atom_t name, xcb_atom_t type)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection(), xcb_get_property(connection(), 0, xcb_window_t(window.winId()), name, type, 0, 64), nullptr);
    QList<quint32> values;
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            values.append(data[i]);
    }
    free(reply);
    return values;
}

bool hasAspect(QWidget &window, quint32 numerator, quint32 denominator)
{
    const QList<quint32> hints = property(window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
    return hints.size() >= 15 && (hints[0] & (1u << 7)) && hints[11] == numerator && hints[12] == denominator
           && hints[13] == numerator && hints[14] == denominator;
}

} // namespace

TEST(WindowHints, AspectRatioSurvivesQtRewritingTheSizeHints)
{
    QWidget window;
    window.resize(580, 650);
    WindowHints::setAspectRatio(&window, QSizeF(580, 650));
    window.show();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window.windowHandle()->isExposed(); }));
    EXPECT_TRUE(hasAspect(window, 892, 1000));

    // Changing the size limits makes Qt write WM_NORMAL_HINTS afresh.
    window.setMinimumSize(300, 200);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return hasAspect(window, 892, 1000); }));

    WindowHints::setAspectRatio(&window, QSizeF());
    const QList<quint32> cleared = property(window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
    ASSERT_FALSE(cleared.isEmpty());
    EXPECT_FALSE(cleared[0] & (1u << 7));
}

TEST(WindowHints, AllDesktopsAndKeepAboveReachTheWindowManager)
{
    QWidget window;
    window.resize(200, 120);
    window.show();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window.windowHandle()->isExposed(); }));

    const xcb_atom_t desktop = atom("_NET_WM_DESKTOP");
    const xcb_atom_t state = atom("_NET_WM_STATE");
    WindowHints::setOnAllDesktops(&window, true);
    EXPECT_TRUE(TestEnvironment::waitFor(
        [&] { return property(window, desktop, XCB_ATOM_CARDINAL) == QList<quint32>{0xFFFFFFFFu}; }));

    WindowHints::setKeepAbove(&window, true);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(TestEnvironment::waitFor(
        [&] { return property(window, state, XCB_ATOM_ATOM).contains(atom("_NET_WM_STATE_ABOVE")); }));
    WindowHints::setKeepAbove(&window, false);
    EXPECT_TRUE(TestEnvironment::waitFor(
        [&] { return !property(window, state, XCB_ATOM_ATOM).contains(atom("_NET_WM_STATE_ABOVE")); }));

    WindowHints::setOnAllDesktops(&window, false);
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        const QList<quint32> value = property(window, desktop, XCB_ATOM_CARDINAL);
        return value.size() == 1 && value[0] != 0xFFFFFFFFu;
    }));
}
