#include "WidgetWindows/WidgetVideoInputPanel.h"

#include "UI/DesignCanvas.h"
#include "UI/PanelButton.h"
#include "WidgetWindows/WidgetPanelParts.h"
#include "WidgetWindowsFixtures.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

using namespace WidgetWindowsFixtures;

namespace {

WidgetInputCapabilities videoCaps(bool prompt, qint64 maxVideos)
{
    WidgetInputCapabilities c;
    c.acceptsPrompt = prompt;
    c.maxVideos = maxVideos;
    return c;
}

const QUrl kSource = QUrl::fromLocalFile(QStringLiteral("/media/clip.mp4"));

QStringList badgeTexts(const WidgetVideoInputPanel &panel)
{
    QStringList texts;
    for (WidgetPanelLabel *badge : panel.badges())
        texts.append(badge->text());
    return texts;
}

} // namespace

TEST(WidgetVideoInputPanel, OneVideoCommandsShowTheBaseAloneWithoutAdd)
{
    WidgetVideoInputPanel panel(QStringLiteral("Upscale"), kSource, videoCaps(true, 1));
    EXPECT_EQ(panel.headingText(), QStringLiteral("Video and prompt"));
    EXPECT_EQ(badgeTexts(panel), QStringList({QStringLiteral("BASE")}));
    EXPECT_EQ(panel.countText(), QStringLiteral("1 / 1"));
    EXPECT_TRUE(panel.addButton()->isHidden());

    std::optional<WidgetTaskInput> received;
    int dismissed = 0;
    panel.onDismiss = [&] { ++dismissed; };
    panel.onSubmit = [&](const WidgetTaskInput &input) { received = input; };
    panel.runTapped();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->usesMultipleVideos, false);
    EXPECT_EQ(received->prompt, QString());
    EXPECT_FALSE(received->usesMultipleImages.has_value());
    EXPECT_FALSE(received->maskURL.has_value());
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(panel.onSubmit);
}

TEST(WidgetVideoInputPanel, ListsUpToFourVideosInRowsAndRebadgesAfterARemoval)
{
    FakePicker picker;
    WidgetVideoInputPanel panel(QStringLiteral("Merge"), kSource, videoCaps(false, 4));
    EXPECT_EQ(panel.headingText(), QStringLiteral("Videos"));
    EXPECT_EQ(panel.subtitleText(), QStringLiteral("Use up to four videos. The first video is the base."));
    picker.answers = {{kSource, urls({"b.mp4"})[0], urls({"c.mp4"})[0], urls({"d.mp4"})[0], urls({"e.mp4"})[0],
                       urls({"f.mp4"})[0], urls({"g.mp4"})[0]}};
    panel.addVideoTapped();
    ASSERT_EQ(picker.requests.size(), 1);
    EXPECT_EQ(picker.requests[0].kind, WidgetFilePicker::Kind::videos);
    EXPECT_TRUE(picker.requests[0].multiple);
    EXPECT_EQ(panel.mediaURLs(), QList<QUrl>({kSource}) + urls({"b.mp4", "c.mp4", "d.mp4"}));
    EXPECT_FALSE(panel.addButton()->isEnabled());
    EXPECT_FALSE(panel.addButton()->isHidden());
    EXPECT_EQ(panel.countText(), QStringLiteral("4 / 4"));

    // Rows sit at y 154, 107, 60 and 13 from the bottom of the 205-point list box.
    ASSERT_EQ(panel.rows().size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QRectF rect = panel.designRoot()->designRect(panel.rows()[i]);
        EXPECT_EQ(205 - rect.bottom(), 154 - 47 * i) << i;
        EXPECT_EQ(rect.size(), QSizeF(672, 40));
    }

    panel.removeVideoTapped(0); // the base stays
    panel.removeVideoTapped(9);
    EXPECT_EQ(panel.mediaURLs().size(), 4);
    panel.removeVideoTapped(1);
    EXPECT_EQ(panel.mediaURLs(), QList<QUrl>({kSource}) + urls({"c.mp4", "d.mp4"}));
    EXPECT_EQ(badgeTexts(panel), QStringList({QStringLiteral("BASE"), QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_TRUE(panel.addButton()->isEnabled());

    std::optional<WidgetTaskInput> received;
    panel.onSubmit = [&](const WidgetTaskInput &input) { received = input; };
    panel.runTapped();
    ASSERT_TRUE(received);
    EXPECT_FALSE(received->prompt.has_value());
    EXPECT_EQ(received->usesMultipleVideos, true);
    EXPECT_EQ(received->mediaURLs.size(), 3);
}
