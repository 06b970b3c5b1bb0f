#include "Platform/WindowPlacement.h"
#include "Platform/WorkArea.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

// Against the harness's window manager (openbox), which decorates normal windows and dialogs.
namespace {

QRect workArea()
{
    return WorkArea::of(QGuiApplication::primaryScreen());
}

// Where the window manager put the window with its decoration, once it has mapped it and said what it drew.
bool waitUntilDecorated(QWidget &window)
{
    return TestEnvironment::waitFor([&] {
        return window.windowHandle() && window.windowHandle()->isExposed() && window.frameGeometry() != window.geometry();
    }, 10000);
}

// Where the X server has the window's top-left corner on the screen now.
QPoint onScreen(QWidget &window)
{
    xcb_connection_t *c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(window.winId()), root, 0, 0), nullptr);
    const QPoint point = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint(-1, -1);
    free(reply);
    return point;
}

} // namespace

// A window placed by its client area at the top of the screen, taller than it: before it maps, the window manager
// says what it will draw around it, and the window maps there, title bar and borders on the work area.
TEST(WindowPlacement, AWindowMapsWithItsTitleBarOnTheWorkArea)
{
    QWidget window;
    const QMargins decoration = WindowPlacement::decoration(&window);
    EXPECT_GT(decoration.top(), 0) << "the window manager did not say what it draws before the window mapped";
    const QRect given = WindowPlacement::place(&window, QRect(155, 0, 970, 990));
    EXPECT_EQ(given, WindowPlacement::fitted(QRect(155, 0, 970, 990), decoration, workArea()));
    window.show();
    ASSERT_TRUE(waitUntilDecorated(window));
    EXPECT_TRUE(workArea().contains(window.frameGeometry()))
        << window.frameGeometry().x() << "," << window.frameGeometry().y() << " " << window.frameGeometry().width()
        << "x" << window.frameGeometry().height();
    EXPECT_EQ(window.geometry(), given) << "the window manager moved it";

    const QMargins drawn(window.geometry().left() - window.frameGeometry().left(),
                         window.geometry().top() - window.frameGeometry().top(),
                         window.frameGeometry().right() - window.geometry().right(),
                         window.frameGeometry().bottom() - window.geometry().bottom());
    EXPECT_EQ(drawn, decoration) << "the answer before the map was not what was drawn";
}

// A frameless window has no decoration and maps where it was placed, also when its native window was made before
// its place was set.
TEST(WindowPlacement, AFramelessWindowMapsWhereItIsPlaced)
{
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    panel.winId();
    EXPECT_EQ(WindowPlacement::decoration(&panel), QMargins());
    const QRect given = WindowPlacement::place(&panel, QRect(440, 120, 400, 300));
    EXPECT_EQ(given, QRect(440, 120, 400, 300));
    panel.show();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return panel.windowHandle()->isExposed(); }, 10000));
    EXPECT_EQ(panel.geometry(), given);
    EXPECT_EQ(onScreen(panel), given.topLeft()) << "the X server has it elsewhere";
}

// A dialog Qt would centre partly above the screen is kept on the work area with its title bar.
TEST(WindowPlacement, ADialogIsKeptOnTheWorkArea)
{
    WindowPlacement::keepDialogsInWorkArea();
    QDialog dialog;
    dialog.setGeometry(400, -60, 420, 240);
    dialog.show();
    ASSERT_TRUE(waitUntilDecorated(dialog));
    EXPECT_TRUE(workArea().contains(dialog.frameGeometry()))
        << dialog.frameGeometry().x() << "," << dialog.frameGeometry().y();
}
