#include "WindowsTestSupport.h"

#include "Core/ModifierFlags.h"
#include "Media/MeasuredVideoLengths.h"
#include "Support/TestEnvironment.h"
#include "UI/HistoryEmptyView.h"
#include "UI/HistoryTextField.h"
#include "Windows/HistoryWindow.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QScrollArea>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace WindowsTestSupport;

namespace {

const QDateTime now(QDate(2026, 3, 4), QTime(15, 0), QTimeZone::systemTimeZone());

struct Opened {
    QList<MediaInfo> media;
    QList<MediaInfo> content;
    QStringList revealed;
    QList<QUrl> external;
};

std::unique_ptr<HistoryWindow> makeWindow(HistoryManager &history, Opened &opened)
{
    HistoryWindow::Openers openers([&opened](const MediaInfo &info) { opened.media.append(info); },
                                   [&opened](const MediaInfo &info) { opened.content.append(info); },
                                   [](const QUrl &url) { return url.fileName() == QLatin1String("result.png"); });
    openers.reveal = [&opened](const QStringList &paths) { opened.revealed += paths; };
    openers.openExternal = [&opened](const QUrl &url) { opened.external.append(url); };
    auto window = std::make_unique<HistoryWindow>(history, openers);
    window->clock = [] { return now; };
    window->resize(1080, 800);
    window->show();
    window->rebuildEntries();
    return window;
}

QStringList names(const QList<HistoryCardView *> &cards)
{
    QStringList result;
    for (const HistoryCardView *card : cards)
        result.append(card->entry().info.url().fileName());
    return result;
}

void search(HistoryWindow &window, const QString &text)
{
    window.searchBox()->field()->setText(text);
}

QList<int> counts(const HistoryWindow &window)
{
    QList<int> result;
    for (const HistoryChipView *chip : window.chips())
        result.append(chip->count);
    return result;
}

QList<bool> dimmed(const HistoryWindow &window)
{
    QList<bool> result;
    for (const HistoryChipView *chip : window.chips())
        result.append(chip->isDimmed);
    return result;
}

} // namespace

TEST(HistoryWindow, OneCardPerLocationDatedByItsNewestRecordAndGroupedByDay)
{
    const QString beach = fileURL(QStringLiteral("/photos/beach.jpg"));
    auto history = makeHistory({
        record(now.addSecs(-600), {item(ItemKind::localImage, beach)}),
        record(now.addDays(-1), {item(ItemKind::localVideo, fileURL(QStringLiteral("/clips/dive.mp4"))),
                                  item(ItemKind::localImage, beach)}),
        record(now.addDays(-9), {item(ItemKind::localMarkdown, fileURL(QStringLiteral("/notes/plan.md"))),
                                  item(ItemKind::localImage, beach),
                                  item(ItemKind::unresolvedFilename, QStringLiteral("lost.png"))}),
    });
    Opened opened;
    auto window = makeWindow(*history, opened);
    ASSERT_EQ(window->entries().size(), 3);
    EXPECT_EQ(window->entries()[0].timestamp.toSecsSinceEpoch(), now.addSecs(-600).toSecsSinceEpoch());
    ASSERT_EQ(window->groups().size(), 3);
    EXPECT_EQ(window->groups()[0].title, QStringLiteral("Today"));
    EXPECT_EQ(window->groups()[1].title, QStringLiteral("Yesterday"));
    EXPECT_EQ(window->groups()[2].title, QStringLiteral("Earlier"));
    EXPECT_EQ(names(window->cards()), (QStringList {"beach.jpg", "dive.mp4", "plan.md"}));
    EXPECT_EQ(window->titlebar()->subtitle, QStringLiteral("3 previews"));
    EXPECT_EQ(counts(*window), (QList<int> {3, 1, 1, 1}));
    EXPECT_FALSE(window->emptyView()->isVisibleTo(window.get()));

    // Removing a card's location goes through the store and comes back as a rebuild.
    window->cards()[0]->removeButton()->onClick();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->entries().size() == 2; }));
    EXPECT_EQ(names(window->cards()), (QStringList {"dive.mp4", "plan.md"}));
}

TEST(HistoryWindow, EmptyHistoryDimsEverythingAndSaysSo)
{
    auto history = makeHistory({});
    Opened opened;
    auto window = makeWindow(*history, opened);
    EXPECT_TRUE(window->emptyView()->isVisibleTo(window.get()));
    EXPECT_EQ(window->emptyView()->heading, QStringLiteral("No previews yet"));
    EXPECT_EQ(window->titlebar()->subtitle, QStringLiteral("0 previews"));
    EXPECT_FALSE(window->clearButton()->isVisibleTo(window.get()));
    EXPECT_EQ(dimmed(*window), (QList<bool> {true, true, true, true}));
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(window->searchBox()->graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.5);
}

TEST(HistoryWindow, ChipsCountDimAndKeepTheirSelection)
{
    auto history = makeHistory({record(now, {item(ItemKind::localImage, fileURL(QStringLiteral("/a/one.png"))),
                                             item(ItemKind::localImage, fileURL(QStringLiteral("/a/two.png")))})});
    Opened opened;
    auto window = makeWindow(*history, opened);
    EXPECT_EQ(counts(*window), (QList<int> {2, 2, 0, 0}));
    EXPECT_EQ(dimmed(*window), (QList<bool> {false, false, true, true}));

    // A dimmed chip ignores clicks.
    QTest::mouseClick(window->chips()[2], Qt::LeftButton);
    EXPECT_EQ(window->selectedFilter(), HistoryFilter::all);
    window->chips()[1]->onClick();
    EXPECT_EQ(window->cards().size(), 2);
    EXPECT_TRUE(window->chips()[1]->isActive);

    // A search that leaves no image: "No matches", and the Images chip stays selected though dimmed.
    search(*window, QStringLiteral("zzz"));
    EXPECT_EQ(window->selectedFilter(), HistoryFilter::images);
    EXPECT_TRUE(window->chips()[1]->isDimmed);
    EXPECT_TRUE(window->chips()[1]->isActive);
    EXPECT_EQ(window->emptyView()->heading, QStringLiteral("No matches"));
    EXPECT_EQ(window->emptyView()->icon, QStringLiteral("HistorySearch"));
}

TEST(HistoryWindow, SearchMatchesFileNamesOnlyIgnoringCaseAndListsFlat)
{
    auto history = makeHistory({
        record(now.addSecs(-60), {item(ItemKind::localImage, fileURL(QStringLiteral("/Trips/holiday photo.jpg")))}),
        record(now.addDays(-3), {item(ItemKind::localImage, fileURL(QStringLiteral("/photos/cat.png")))}),
    });
    Opened opened;
    auto window = makeWindow(*history, opened);

    search(*window, QStringLiteral("  PHOTO "));
    ASSERT_EQ(window->groups().size(), 1);
    EXPECT_EQ(window->groups()[0].title, QStringLiteral("Results for “PHOTO”"));
    // "/photos/cat.png" has the text in its folder only.
    EXPECT_EQ(names(window->cards()), QStringList {"holiday photo.jpg"});
    EXPECT_EQ(window->titlebar()->subtitle, QStringLiteral("1 results"));
    EXPECT_TRUE(window->cards()[0]->metaText().contains(QStringLiteral("Today ")))
        << window->cards()[0]->metaText().toStdString();
    EXPECT_EQ(window->cards()[0]->highlight(), QStringLiteral("PHOTO"));

    search(*window, QStringLiteral("   "));
    EXPECT_EQ(window->groups().size(), 2);
    EXPECT_EQ(window->titlebar()->subtitle, QStringLiteral("2 previews"));
}

TEST(HistoryWindow, OpeningRevealingAndOnlyWebAddressesForTheDesktop)
{
    auto history = makeHistory({record(now, {
        item(ItemKind::localImage, fileURL(QStringLiteral("/a/result.png"))),
        item(ItemKind::localPDF, fileURL(QStringLiteral("/a/spec.pdf"))),
        item(ItemKind::remoteOther, QStringLiteral("https://example.org/archive.zip")),
        item(ItemKind::remoteOther, QStringLiteral("ftp://example.org/evil.bin")),
        item(ItemKind::localOther, fileURL(QStringLiteral("/a/run.sh"))),
        item(ItemKind::remoteImage, QStringLiteral("https://example.org/pic.jpg")),
    })});
    Opened opened;
    auto window = makeWindow(*history, opened);
    ASSERT_EQ(window->cards().size(), 6);
    const QList<HistoryCardView *> cards = window->cards();

    EXPECT_TRUE(cards[0]->entry().isResult);
    EXPECT_FALSE(cards[5]->entry().isResult);

    // A double click (a press, then a double-click press) opens the image once: one viewer, not two.
    QTest::mouseClick(cards[0], Qt::LeftButton);
    QTest::mouseDClick(cards[0], Qt::LeftButton);
    EXPECT_EQ(opened.media.size(), 1);
    QTest::mouseClick(cards[1], Qt::LeftButton);
    ASSERT_EQ(opened.content.size(), 1);
    EXPECT_EQ(opened.content[0].kind(), MediaInfo::Kind::pdf);
    QTest::mouseClick(cards[2], Qt::LeftButton);
    QTest::mouseClick(cards[3], Qt::LeftButton);
    EXPECT_EQ(opened.external, QList<QUrl> {QUrl(QStringLiteral("https://example.org/archive.zip"))});
    // A local "other" file is shown in the file manager, never run.
    QTest::mouseClick(cards[4], Qt::LeftButton);
    EXPECT_EQ(opened.revealed, QStringList {QStringLiteral("/a/run.sh")});

    // The card buttons: reveal for local items only; pressing one never opens the card.
    cards[0]->setHovering(true);
    EXPECT_TRUE(cards[0]->revealButton()->isVisibleTo(cards[0]));
    EXPECT_TRUE(cards[0]->removeButton()->isVisibleTo(cards[0]));
    cards[5]->setHovering(true);
    EXPECT_FALSE(cards[5]->revealButton()->isVisibleTo(cards[5]));
    cards[0]->setHovering(false);
    EXPECT_FALSE(cards[0]->removeButton()->isVisibleTo(cards[0]));
    cards[0]->setHovering(true);
    QTest::mouseClick(cards[0]->revealButton(), Qt::LeftButton);
    EXPECT_EQ(opened.revealed.last(), QStringLiteral("/a/result.png"));
    EXPECT_EQ(opened.media.size(), 1);
}

TEST(HistoryWindow, VideoWithoutAFrameSaysItFailed)
{
    const QString broken = TestEnvironment::writeFile(TestEnvironment::makeFolder(QStringLiteral("broken")) +
                                                          QStringLiteral("/broken.mp4"),
                                                      "not a video");
    auto history = makeHistory({record(now, {item(ItemKind::localVideo, fileURL(broken))})});
    Opened opened;
    auto window = makeWindow(*history, opened);
    ASSERT_EQ(window->cards().size(), 1);
    HistoryCardView *card = window->cards()[0];
    EXPECT_EQ(card->overlay()->state, HistoryThumbOverlay::State::loading);
    EXPECT_TRUE(TestEnvironment::waitFor(
        [&] { return card->overlay()->state == HistoryThumbOverlay::State::failed; }, 30000));
}

// A player measured a video whose file claims another length: a card that is shown takes the measured length, and
// so does one made later.
TEST(HistoryWindow, AVideosCardShowsTheLengthAPlayerMeasured)
{
    const QString clip = TestEnvironment::writeFile(
        TestEnvironment::makeFolder(QStringLiteral("measured")) + QStringLiteral("/clip.mp4"), "not a header");
    auto history = makeHistory({record(now, {item(ItemKind::localVideo, fileURL(clip))})});
    Opened opened;
    auto window = makeWindow(*history, opened);
    ASSERT_EQ(window->cards().size(), 1);
    EXPECT_FALSE(window->cards()[0]->overlay()->duration);
    MeasuredVideoLengths::shared().record(clip, 5.2);
    EXPECT_TRUE(TestEnvironment::waitFor(
        [&] { return window->cards()[0]->overlay()->duration == std::optional(QStringLiteral("0:05")); }, 5000));
    window->rebuildEntries();
    ASSERT_EQ(window->cards().size(), 1);
    EXPECT_EQ(window->cards()[0]->overlay()->duration, std::optional(QStringLiteral("0:05")));
}

TEST(HistoryWindow, ControlKeyFFocusesTheSearchButNotWithShift)
{
    auto history = makeHistory({record(now, {item(ItemKind::localImage, fileURL(QStringLiteral("/a/x.png")))})});
    Opened opened;
    auto window = makeWindow(*history, opened);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    search(*window, QStringLiteral("x"));
    window->setFocus();

    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(window->searchBox()->field()->hasFocus());
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(window->searchBox()->field()->hasFocus());
    EXPECT_EQ(window->searchBox()->field()->selectedText(), QStringLiteral("x"));
    EXPECT_TRUE(window->searchBox()->focused());

    // Escape with text clears it; Escape when empty leaves the field.
    QTest::keyClick(window->searchBox()->field(), Qt::Key_Escape);
    EXPECT_TRUE(window->searchBox()->field()->text().isEmpty());
    EXPECT_TRUE(window->searchBox()->field()->hasFocus());
    QTest::keyClick(window->searchBox()->field(), Qt::Key_Escape);
    EXPECT_FALSE(window->searchBox()->field()->hasFocus());
}

TEST(HistoryControls, SearchBoxPlateDiscAndClearArea)
{
    HistorySearchBox box;
    box.resize(320, 40);
    int changes = 0;
    box.onChange = [&changes] { ++changes; };
    // The plate reads the Linux shortcut and is wide enough for it, ending 12 from the right.
    EXPECT_EQ(HistorySearchBox::shortcutText(), QStringLiteral("Ctrl+F"));
    EXPECT_GE(box.plateRect().width(), 34);
    EXPECT_EQ(box.plateRect().right(), 308);

    box.field()->setText(QStringLiteral("abc"));
    EXPECT_EQ(changes, 1);
    // 4 points outside the disc still clears; further out focuses the field instead.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(320 - 32 - 8, 20));
    EXPECT_EQ(box.field()->text(), QStringLiteral("abc"));
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(320 - 32 - 3, 20));
    EXPECT_TRUE(box.field()->text().isEmpty());
    EXPECT_EQ(changes, 2);
}

TEST(HistoryControls, SectionHeaderRuleFollowsTheCountAndStopsAtTheEdge)
{
    HistorySectionHeader shortCount(QStringLiteral("Today"), 4);
    HistorySectionHeader longCount(QStringLiteral("Today"), 1234);
    EXPECT_GT(longCount.ruleStart(), shortCount.ruleStart());
    EXPECT_TRUE(shortCount.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(HistoryCardView::thumbnailHeight(278), 188);
    EXPECT_EQ(HistoryCardView::thumbnailHeight(200), 135);
    EXPECT_EQ(HistoryThumbOverlay::durationPillWidth(QStringLiteral("5")), 46);
    EXPECT_EQ(HistoryThumbOverlay::resultPillWidth(QStringLiteral("R")), 58);
    const auto label = [](ItemKind, const char *url, MediaInfo::Kind kind) {
        return HistoryCardView::documentLabel(MediaInfo(QUrl(QString::fromUtf8(url)), true, kind));
    };
    EXPECT_EQ(label(ItemKind::localFolder, "file:///a/b", MediaInfo::Kind::folder), QStringLiteral("FOLDER"));
    EXPECT_EQ(label(ItemKind::webPage, "https://a.org/x", MediaInfo::Kind::webPage), QStringLiteral("WEB"));
    EXPECT_EQ(label(ItemKind::localMarkdown, "file:///a/notes.md", MediaInfo::Kind::markdown), QStringLiteral("MD"));
    EXPECT_EQ(label(ItemKind::localOther, "file:///a/README", MediaInfo::Kind::other), QStringLiteral("FILE"));
}
