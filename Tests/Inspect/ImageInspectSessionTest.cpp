#include "Inspect/ImageInspectSession.h"

#include <gtest/gtest.h>

using Mode = ImageInspectSession::Mode;
using Style = ImageInspectSession::ComparisonStyle;
using Pair = std::pair<int, int>;

namespace {

MediaInfo item(const QString &path, MediaInfo::Kind kind = MediaInfo::Kind::image)
{
    return MediaInfo(QUrl::fromLocalFile(path), true, kind);
}

QList<MediaInfo> images(int count)
{
    QList<MediaInfo> list;
    for (int i = 0; i < count; ++i)
        list.append(item(QStringLiteral("/pictures/%1.png").arg(i)));
    return list;
}

ImageInspectSession make(const QList<MediaInfo> &infos, int focused = 0, std::optional<Mode> mode = std::nullopt)
{
    return *ImageInspectSession::make(infos, QList<std::optional<LoadedMedia>>(infos.size()), focused, mode);
}

} // namespace

TEST(ImageInspectSession, MakeClampsTheFocusAndPairsOnlySeveralItemsInCompare)
{
    EXPECT_FALSE(ImageInspectSession::make({}, {}, 0, Mode::focus));
    EXPECT_EQ(make(images(3), -3).focusedIndex, 0);
    EXPECT_EQ(make(images(3), 99).focusedIndex, 2);

    const ImageInspectSession two = make(images(2), 0, Mode::compare);
    EXPECT_EQ(two.compareIndices, Pair(0, 1));
    EXPECT_EQ(two.comparisonStyle, Style::sideBySide);
    EXPECT_EQ(two.activeCompareSlot, 1);
    EXPECT_EQ(two.currentActionIndex(), 1);
    EXPECT_TRUE(two.isCompared());

    // One image asked to compare keeps the mode without a pair and is drawn like focus.
    const ImageInspectSession one = make(images(1), 0, Mode::compare);
    EXPECT_EQ(one.mode, Mode::compare);
    EXPECT_FALSE(one.compareIndices);
    EXPECT_FALSE(one.isCompared());
    EXPECT_EQ(one.shownIndices(), QList<int>{0});

    EXPECT_EQ(make(images(5)).mode, Mode::focus);
    EXPECT_EQ(make(images(3)).metadata.size(), 3);
}

TEST(ImageInspectSession, MakeTakesOnlyDecodedImagesFromTheLoadedEntries)
{
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QList<MediaInfo> infos = {item("/a.png"), item("/b.mp4", MediaInfo::Kind::video), item("/c.png")};
    const QList<std::optional<LoadedMedia>> loaded = {
        LoadedMedia::image(picture, infos[0]), LoadedMedia::video(infos[1].url(), QSizeF(4, 4), infos[1]),
        std::nullopt};
    const ImageInspectSession session = *ImageInspectSession::make(infos, loaded, 0, std::nullopt);
    ASSERT_EQ(session.images.size(), 3);
    EXPECT_EQ(session.images[0]->cacheKey(), picture.cacheKey());
    EXPECT_FALSE(session.images[1]);
    EXPECT_FALSE(session.images[2]);
}

TEST(ImageInspectSession, MediaKeysCleanFilePathsAndKeepOtherURLsWhole)
{
    EXPECT_EQ(ImageInspectSession::mediaKey(QUrl::fromLocalFile("/a/b/../c.png")), "/a/c.png");
    EXPECT_EQ(ImageInspectSession::mediaKey(QUrl("https://example.com/x.png?a=1")), "https://example.com/x.png?a=1");

    ImageInspectSession session = make({item("/a/c.png"), item("/a/d.png")}, 1, Mode::browse);
    EXPECT_FALSE(session.appendOrFocus(item("/a/b/../c.png")));
    EXPECT_EQ(session.infos.size(), 2);
    EXPECT_EQ(session.focusedIndex, 0);
    EXPECT_EQ(session.mode, Mode::focus);
}

TEST(ImageInspectSession, AppendingGrowsIntoBrowseAndDropsThePair)
{
    ImageInspectSession session = make(images(2), 0, Mode::compare);
    EXPECT_TRUE(session.appendOrFocus(MediaInfo(QUrl("https://example.com/new.png"), false, MediaInfo::Kind::image)));
    EXPECT_EQ(session.infos.size(), 3);
    EXPECT_EQ(session.images.size(), 3);
    EXPECT_EQ(session.metadata.size(), 3);
    EXPECT_EQ(session.mode, Mode::browse);
    EXPECT_FALSE(session.compareIndices);
    EXPECT_EQ(session.focusedIndex, 2);

    ImageInspectSession single = make(images(1));
    single.append(item("/x.png"));
    EXPECT_EQ(single.listMode(), Mode::browse);
}

TEST(ImageInspectSession, ADroppedImageLandsOnTheSideItWasDroppedOn)
{
    struct Case {
        const char *name;
        Style style;
        bool onPrimary;
        Pair pair;
        int slot;
    };
    const Case cases[] = {
        {"side by side, on the left pane", Style::sideBySide, true, {3, 1}, 0},
        {"side by side, elsewhere", Style::sideBySide, false, {0, 3}, 1},
        {"slider, anywhere", Style::slider, false, {3, 1}, 1},
    };
    for (const Case &c : cases) {
        ImageInspectSession session = make(images(3), 0, Mode::compare);
        session.compareIndices = Pair(0, 1);
        session.comparisonStyle = c.style;
        EXPECT_TRUE(session.placeDroppedImage(item("/dropped.png"), c.onPrimary)) << c.name;
        EXPECT_EQ(session.compareIndices, c.pair) << c.name;
        EXPECT_EQ(session.activeCompareSlot, c.slot) << c.name;
        EXPECT_EQ(session.mode, Mode::compare) << c.name;
    }
    // An image already there is focused and compare is left; nothing is added.
    ImageInspectSession session = make(images(3), 0, Mode::compare);
    EXPECT_FALSE(session.placeDroppedImage(item("/pictures/2.png"), true));
    EXPECT_EQ(session.infos.size(), 3);
    EXPECT_EQ(session.focusedIndex, 2);
    EXPECT_EQ(session.mode, Mode::focus);
    EXPECT_FALSE(session.compareIndices);
}

TEST(ImageInspectSession, DerivedItemsGoRightAfterTheirSourceAndShiftFailures)
{
    ImageInspectSession session = make(images(3));
    session.failedIndices = {0, 1, 2};
    const int index = session.insertDerivedItem(item("/results/out.png"), 1);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(session.infos[2].url().toLocalFile(), "/results/out.png");
    EXPECT_EQ(session.images.size(), 4);
    EXPECT_EQ(session.metadata.size(), 4);
    EXPECT_EQ(session.failedIndices, (QSet<int>{0, 1, 3}));
    EXPECT_TRUE(session.generatedResultPaths.contains("/results/out.png"));
}

TEST(ImageInspectSession, NavigationWrapsAndInCompareCyclesTheSecondSide)
{
    ImageInspectSession focus = make(images(4), 3);
    EXPECT_TRUE(focus.navigate(1));
    EXPECT_EQ(focus.focusedIndex, 0);
    EXPECT_TRUE(focus.navigate(-1));
    EXPECT_EQ(focus.focusedIndex, 3);

    ImageInspectSession compare = make(images(4), 0, Mode::compare);
    compare.compareIndices = Pair(0, 2);
    compare.navigate(1);
    EXPECT_EQ(compare.compareIndices, Pair(0, 3));
    compare.navigate(1);
    EXPECT_EQ(compare.compareIndices, Pair(0, 1));
    compare.navigate(-1);
    EXPECT_EQ(compare.compareIndices, Pair(0, 3));

    // The second side alone among the candidates: nothing to cycle.
    ImageInspectSession two = make(images(2), 0, Mode::compare);
    EXPECT_FALSE(two.navigate(1));
}

TEST(ImageInspectSession, FocusInCompareReplacesTheActiveSide)
{
    ImageInspectSession session = make(images(4), 0, Mode::compare);
    session.compareIndices = Pair(1, 2);
    session.activeCompareSlot = 0;
    EXPECT_FALSE(session.focus(2)); // already the other side: nothing changes, nothing renders
    EXPECT_TRUE(session.focus(3));
    EXPECT_EQ(session.compareIndices, Pair(3, 2));
    EXPECT_EQ(session.focusedIndex, 0);
    EXPECT_FALSE(session.focus(9));

    QList<MediaInfo> mixed = images(2);
    mixed.append(item("/notes.md", MediaInfo::Kind::markdown));
    ImageInspectSession withDocument = make(mixed, 0, Mode::compare);
    EXPECT_TRUE(withDocument.focus(2));
    EXPECT_EQ(withDocument.mode, Mode::browse);
    EXPECT_FALSE(withDocument.compareIndices);
    EXPECT_EQ(withDocument.focusedIndex, 2);
}

TEST(ImageInspectSession, EnteringCompareChoosesAPairAroundTheFocusedImage)
{
    // Only one image among five items: nothing happens, and the style is not stored.
    QList<MediaInfo> mostlyDocuments;
    for (int i = 0; i < 5; ++i)
        mostlyDocuments.append(item(QStringLiteral("/d%1.md").arg(i), i == 3 ? MediaInfo::Kind::image
                                                                             : MediaInfo::Kind::markdown));
    ImageInspectSession lone = make(mostlyDocuments);
    EXPECT_FALSE(lone.activateCompare(Style::slider));
    EXPECT_EQ(lone.comparisonStyle, Style::sideBySide);

    QList<MediaInfo> mixed = {item("/0.png"), item("/1.md", MediaInfo::Kind::markdown), item("/2.png"), item("/3.png")};
    ImageInspectSession session = make(mixed, 2);
    EXPECT_TRUE(session.activateCompare(Style::sideBySide));
    EXPECT_EQ(session.compareIndices, Pair(2, 0));
    EXPECT_EQ(session.activeCompareSlot, 1);

    // A kept pair holding the focused image only changes the style.
    QList<MediaInfo> six = images(6);
    ImageInspectSession kept = make(six, 2, Mode::compare);
    kept.compareIndices = Pair(2, 5);
    kept.activeCompareSlot = 0;
    EXPECT_TRUE(kept.activateCompare(Style::slider));
    EXPECT_EQ(kept.compareIndices, Pair(2, 5));
    EXPECT_EQ(kept.activeCompareSlot, 0);
    EXPECT_EQ(kept.comparisonStyle, Style::slider);

    // A pair without the focused image stays when the widget pairing gives nothing.
    ImageInspectSession apart = make(six, 2, Mode::compare);
    apart.compareIndices = Pair(4, 5);
    EXPECT_TRUE(apart.activateCompare(Style::slider, [](int) { return std::nullopt; }));
    EXPECT_EQ(apart.compareIndices, Pair(4, 5));

    // The widget pairing wins over the first other image.
    ImageInspectSession paired = make(six, 3);
    paired.activateCompare(Style::sideBySide, [](int anchor) { return std::optional<Pair>(Pair(1, anchor)); });
    EXPECT_EQ(paired.compareIndices, Pair(1, 3));
    EXPECT_EQ(paired.activeCompareSlot, 1);
}

TEST(ImageInspectSession, CompareWithAChosenItemAndSlotChoice)
{
    QList<MediaInfo> infos = images(3);
    infos.append(item("/doc.pdf", MediaInfo::Kind::pdf));
    ImageInspectSession session = make(infos, 1);
    EXPECT_FALSE(session.compareFocusedWith(1));
    EXPECT_FALSE(session.compareFocusedWith(3));
    EXPECT_FALSE(session.selectCompareSlot(0)); // not comparing
    EXPECT_TRUE(session.compareFocusedWith(2));
    EXPECT_EQ(session.compareIndices, Pair(1, 2));
    EXPECT_TRUE(session.selectCompareSlot(0));
    EXPECT_FALSE(session.selectCompareSlot(0));
    EXPECT_EQ(session.currentActionIndex(), 1);
    session.comparisonStyle = Style::slider;
    EXPECT_FALSE(session.selectCompareSlot(1));

    EXPECT_TRUE(session.leaveCompare());
    EXPECT_EQ(session.mode, Mode::browse);
    EXPECT_FALSE(session.compareIndices);
    EXPECT_FALSE(session.leaveCompare());
}
