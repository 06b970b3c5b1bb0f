#include "UI/HistoryEmptyView.h"
#include "UI/HistoryStyle.h"
#include "UI/HistoryTextField.h"
#include "UI/PanelStyle.h"

#include "Support/TestEnvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

TEST(HistoryStyle, MeasuresWholePointsAndSharesThePanelColours)
{
    EXPECT_EQ(HistoryStyle::width(QString(), 13, QFont::Normal), 0);
    const qreal width = HistoryStyle::width(QStringLiteral("Generating"), 14, QFont::DemiBold);
    EXPECT_GT(width, 0);
    EXPECT_EQ(width, std::ceil(width));
    EXPECT_EQ(HistoryStyle::text(), PanelStyle::textPrimary());
    EXPECT_EQ(HistoryStyle::danger(), PanelStyle::failure());
    EXPECT_EQ(HistoryStyle::background(), QColor(0x0B, 0x0C, 0x0F));
    EXPECT_NEAR(HistoryStyle::chipActiveFill().alphaF(), 0.96, 0.003);
}

TEST(HistoryStyle, TintsNamedIconsAndAnswersNothingForUnknownNames)
{
    EXPECT_FALSE(HistoryStyle::icon(QStringLiteral("NoSuchIcon"), Qt::red, 24));
    const auto icon = HistoryStyle::icon(QStringLiteral("HistoryPlay"), HistoryStyle::accent(), 24);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), QSize(24, 24));
    int opaque = 0;
    const QImage image = icon->convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            if (qAlpha(image.pixel(x, y)) == 255) {
                ++opaque;
                EXPECT_EQ(QColor(image.pixel(x, y)).rgb(), HistoryStyle::accent().rgb());
            }
    EXPECT_GT(opaque, 20);
}

TEST(HistoryEmptyView, PlacesItsTileAndDetailAndLetsClicksThrough)
{
    EXPECT_EQ(HistoryEmptyView::tileFrame({600, 320}).top(), 40);
    EXPECT_EQ(HistoryEmptyView::tileFrame({600, 800}).top(), 400 - 120);
    EXPECT_EQ(HistoryEmptyView::tileFrame({600, 800}).left(), 252);
    // Narrower than the detail: centred, overflowing both sides equally.
    const QRectF detail = HistoryEmptyView::detailFrame({300, 400});
    EXPECT_EQ(detail.left(), -80);
    EXPECT_EQ(detail.width(), 460);
    EXPECT_EQ(detail.top(), HistoryEmptyView::tileFrame({300, 400}).bottom() + 64);

    QWidget host;
    host.resize(400, 400);
    auto *empty = new HistoryEmptyView(&host);
    empty->resize(400, 400);
    EXPECT_EQ(empty->icon, QStringLiteral("HistoryFocus"));
    host.show();
    EXPECT_EQ(host.childAt(200, 200), nullptr);
}

TEST(HistoryTextField, ReportsGainingAndLosingFocus)
{
    QWidget window;
    auto *field = new HistoryTextField(&window);
    auto *other = new HistoryTextField(&window);
    QList<bool> changes;
    field->onFocusChange = [&](bool focused) { changes.append(focused); };
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    TestEnvironment::waitFor([&] { return !changes.isEmpty(); }, 1000);
    other->setFocus();
    TestEnvironment::waitFor([&] { return changes.size() >= 2; }, 1000);
    EXPECT_EQ(changes, (QList<bool>{true, false}));
}
