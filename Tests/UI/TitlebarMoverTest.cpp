#include "UI/TitlebarMover.h"

#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

void doubleClick(QWidget *widget, Qt::MouseButton button)
{
    const QPointF at(4, 4);
    QMouseEvent event(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST(TitlebarMover, ZoomsOnALeftDoubleClickOnTheBarOrWhatItHolds)
{
    QWidget window;
    window.resize(300, 200);
    auto *bar = new QWidget(&window);
    bar->setGeometry(0, 0, 300, 40);
    // A title on the bar leaves its clicks to the bar, as labels and plain views do.
    auto *title = new QWidget(bar);
    title->setGeometry(100, 10, 100, 20);
    int zooms = 0;
    TitlebarMover::install(bar, [&] { ++zooms; });

    doubleClick(bar, Qt::RightButton);
    EXPECT_EQ(zooms, 0);
    doubleClick(bar, Qt::LeftButton);
    EXPECT_EQ(zooms, 1);
    doubleClick(title, Qt::LeftButton);
    EXPECT_EQ(zooms, 2);
}

TEST(TitlebarMover, WithoutAZoomActionMaximizesAndRestoresTheWindow)
{
    QWidget window;
    window.resize(300, 200);
    auto *bar = new QWidget(&window);
    bar->setGeometry(0, 0, 300, 40);
    TitlebarMover::install(bar);
    window.show();

    doubleClick(bar, Qt::LeftButton);
    EXPECT_TRUE(window.isMaximized());
    doubleClick(bar, Qt::LeftButton);
    EXPECT_FALSE(window.isMaximized());
}
