#include "UI/TrafficLightButton.h"

#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

using Kind = TrafficLightButton::Kind;

namespace {

void press(QWidget *widget, const QPoint &at, QEvent::Type type)
{
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void enter(QWidget *widget)
{
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(widget->mapToGlobal(QPoint(2, 2))));
    QApplication::sendEvent(widget, &event);
}

void leave(QWidget *widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST(TrafficLightButton, TellsItsKindFromTheColour)
{
    EXPECT_EQ(TrafficLightButton::kind(QColor("#ED6A5E")), Kind::Close);
    EXPECT_EQ(TrafficLightButton::kind(QColor("#F4BF4F")), Kind::Minimize);
    EXPECT_EQ(TrafficLightButton::kind(QColor("#61C554")), Kind::Zoom);
    EXPECT_EQ(TrafficLightButton::kind(QColor("#808080")), Kind::Close);
}

TEST(TrafficLightButton, CentresADotOfAtMostTwelvePoints)
{
    TrafficLightButton button(QColor("#ED6A5E"));
    button.resize(20, 14);
    EXPECT_EQ(button.dotRect(), QRectF(4, 1, 12, 12));
    button.resize(8, 10);
    EXPECT_EQ(button.dotRect(), QRectF(0, 1, 8, 8));
}

TEST(TrafficLightButton, ShowsGlyphsForTheHoveredContainerOnly)
{
    QWidget window;
    auto *bar = new QWidget(&window);
    auto *other = new QWidget(&window);
    QList<TrafficLightButton *> group;
    for (const char *color : {"#ED6A5E", "#F4BF4F", "#61C554"})
        group.append(new TrafficLightButton(QColor(color), {}, bar));
    auto *stranger = new TrafficLightButton(QColor("#ED6A5E"), {}, other);
    group[1]->setEnabled(false);
    window.show();

    enter(group[2]);
    for (TrafficLightButton *button : group)
        EXPECT_TRUE(button->isGlyphVisible()) << "the disabled one follows the group too";
    EXPECT_FALSE(stranger->isGlyphVisible());
    leave(group[2]);
    for (TrafficLightButton *button : group)
        EXPECT_FALSE(button->isGlyphVisible());
}

TEST(TrafficLightButton, SendsItsActionOnlyWhenReleasedInside)
{
    QWidget window;
    int clicks = 0;
    auto *button = new TrafficLightButton(QColor("#61C554"), [&] { ++clicks; }, &window);
    button->setGeometry(10, 10, 14, 14);
    window.show();

    press(button, QPoint(7, 7), QEvent::MouseButtonPress);
    EXPECT_TRUE(button->isPressed());
    press(button, QPoint(40, 40), QEvent::MouseMove);
    press(button, QPoint(40, 40), QEvent::MouseButtonRelease);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button->isPressed());

    press(button, QPoint(7, 7), QEvent::MouseButtonPress);
    press(button, QPoint(40, 40), QEvent::MouseMove);
    press(button, QPoint(6, 6), QEvent::MouseMove);
    press(button, QPoint(6, 6), QEvent::MouseButtonRelease);
    EXPECT_EQ(clicks, 1);

    button->setEnabled(false);
    press(button, QPoint(7, 7), QEvent::MouseButtonPress);
    press(button, QPoint(7, 7), QEvent::MouseButtonRelease);
    EXPECT_EQ(clicks, 1);
}
