#include "UI/ActionMenuPanel.h"
#include "UI/ErrorTooltip.h"
#include "UI/InspectToastWindow.h"

#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// Panels shown over the window the user types in leave that window active and its field focused.
TEST(FloatingPanelsOnTheDesktop, NeverTakeTheFocus)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (run through tools/desktop-session)";
    QWidget window;
    auto *field = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(field);
    window.setGeometry(200, 200, 500, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return QApplication::activeWindow() == &window; }, 5000));
    field->setFocus();

    ErrorTooltip tooltip;
    tooltip.show(QStringLiteral("No text selected"), QPointF(300, 300));
    InspectToastWindow toast;
    toast.show(QStringLiteral("Capture saved ✓"), std::nullopt, &window, 5.0);
    QPointer<ActionMenuPanel> menu = new ActionMenuPanel({ActionMenuEntry::item(QStringLiteral("Copy"), [] {})},
                                                         ActionMenuPanel::Style::Context);
    menu->present(QPointF(260, 260));
    TestEnvironment::waitFor([] { return false; }, 600);

    EXPECT_TRUE(tooltip.isVisible());
    EXPECT_TRUE(toast.isVisible());
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &window);
    EXPECT_EQ(QApplication::focusWidget(), field);
    menu->dismissChain();
}
