#include "VideoCompare/VideoCompareSelection.h"
#include "VideoCompare/VideoInspectChromeLayout.h"
#include "VideoCompare/VideoTechnicalMetadata.h"
#include "VideoCompare/VideoTransport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

void expectRect(const QRectF &actual, const QRectF &expected, const char *what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-6) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-6) << what;
}

constexpr quint32 code(const char (&text)[5])
{
    return (quint32(quint8(text[0])) << 24) | (quint32(quint8(text[1])) << 16) | (quint32(quint8(text[2])) << 8)
        | quint32(quint8(text[3]));
}

} // namespace

TEST(VideoInspectChromeLayoutTest, DesignSizeGivesTheDesignFramesYDown)
{
    const VideoInspectChromeLayout layout(QSizeF(1554, 1012), 3);
    expectRect(layout.toolbarFrame, QRectF(640, 24, 274, 54), "toolbar");
    expectRect(layout.playbackBarFrame, QRectF(124, 924, 1306, 64), "transport");
    expectRect(layout.timelineFrame, QRectF(70, 20, 1094, 24), "timeline");
    expectRect(layout.currentLabelFrame, QRectF(1180, 24, 42, 16), "current");
    expectRect(layout.separatorLabelFrame, QRectF(1224, 24, 12, 16), "separator");
    expectRect(layout.durationLabelFrame, QRectF(1238, 24, 52, 16), "duration");
    // Three tiles of 61.44 and two gaps of 8, above the transport bar.
    expectRect(layout.filmstripFrame, QRectF((1554 - 200.32) / 2, 1012 - 108 - 61.44, 200.32, 61.44), "filmstrip");
}

TEST(VideoInspectChromeLayoutTest, ScalesTheFilmstripAndMovesTheToolbarInSmallWindows)
{
    struct Row {
        const char *name;
        QSizeF size;
        int count;
        qreal filmstripWidth;
        qreal tile;
    };
    const Row rows[] = {
        {"one video: one tile, placed though hidden", QSizeF(1554, 1012), 1, 61.44, 61.44},
        {"no video counts as one tile", QSizeF(1554, 1012), 0, 61.44, 61.44},
        {"more than eight: eight and a half tiles", QSizeF(1554, 1012), 12, 586.24, 61.44},
        {"large window: scale capped at 1.25", QSizeF(3000, 2000), 1, 76.8, 76.8},
        {"small window: scale floored at 0.62", QSizeF(520, 600), 2, 81.1456, 38.0928},
    };
    for (const Row &row : rows) {
        const VideoInspectChromeLayout layout(row.size, row.count);
        EXPECT_NEAR(layout.filmstripFrame.width(), row.filmstripWidth, 1e-6) << row.name;
        EXPECT_NEAR(layout.filmstripFrame.height(), row.tile, 1e-6) << row.name;
        EXPECT_NEAR(layout.filmstripFrame.x(), (row.size.width() - row.filmstripWidth) / 2, 1e-6) << row.name;
    }

    const VideoInspectChromeLayout narrow(QSizeF(400, 488), 1);
    expectRect(narrow.toolbarFrame, QRectF(63, 56, 274, 54), "narrow toolbar below the traffic lights");
    EXPECT_DOUBLE_EQ(narrow.playbackBarFrame.width(), 352);
    EXPECT_DOUBLE_EQ(narrow.timelineFrame.width(), 140);
    EXPECT_DOUBLE_EQ(VideoInspectChromeLayout(QSizeF(3000, 2000), 1).playbackBarFrame.width(), 1306);
    EXPECT_DOUBLE_EQ(VideoInspectChromeLayout(QSizeF(520, 600), 1).toolbarFrame.y(), 24);
}

TEST(VideoCompareSelectionTest, InitialClampsTheFocusAndComparesOnlyTwoOrMore)
{
    struct Row {
        const char *name;
        int count;
        int focused;
        bool startsInCompare;
        int expectedFocus;
        VideoCompareMode mode;
        bool hasPair;
    };
    const Row rows[] = {
        {"index past the end: the last", 3, 7, false, 2, VideoCompareMode::focus, true},
        {"negative index: the first", 3, -2, false, 0, VideoCompareMode::focus, true},
        {"two in focus keep the pair ready", 2, 1, false, 1, VideoCompareMode::focus, true},
        {"one video cannot compare", 1, 0, true, 0, VideoCompareMode::focus, false},
        {"two asked to compare", 2, 0, true, 0, VideoCompareMode::compare, true},
    };
    for (const Row &row : rows) {
        const VideoCompareSelection selection
            = VideoCompareSelection::initial(row.count, row.focused, row.startsInCompare);
        EXPECT_EQ(selection.focusedIndex, row.expectedFocus) << row.name;
        EXPECT_EQ(selection.mode, row.mode) << row.name;
        EXPECT_EQ(selection.compareIndices.has_value(), row.hasPair) << row.name;
        if (row.hasPair) {
            EXPECT_EQ(*selection.compareIndices, std::make_pair(0, 1)) << row.name;
        }
        EXPECT_EQ(selection.activeCompareSlot, 1) << row.name;
    }
    EXPECT_EQ(VideoCompareSelection::initial(2, 0, true).activeIndices(2), (QList<int>{0, 1}));
    EXPECT_EQ(VideoCompareSelection::initial(2, 1, false).activeIndices(2), (QList<int>{1}));
    EXPECT_TRUE(VideoCompareSelection::initial(2, 1, false).activeIndices(1).isEmpty());
}

TEST(VideoCompareSelectionTest, SelectReplacesTheActivePaneNeverShowingOneVideoTwice)
{
    VideoCompareSelection selection = VideoCompareSelection::initial(4, 0, true);
    EXPECT_FALSE(selection.select(4, 4));
    EXPECT_FALSE(selection.select(-1, 4));

    EXPECT_TRUE(selection.select(0, 4)); // already on the left: unchanged, yet rendered again
    EXPECT_EQ(*selection.compareIndices, std::make_pair(0, 1));
    EXPECT_TRUE(selection.select(2, 4));
    EXPECT_EQ(*selection.compareIndices, std::make_pair(0, 2));

    selection.activeCompareSlot = 0;
    EXPECT_TRUE(selection.select(3, 4));
    EXPECT_EQ(*selection.compareIndices, std::make_pair(3, 2));
    EXPECT_EQ(selection.focusedIndex, 0); // focus returns to what was focused before comparing

    selection.mode = VideoCompareMode::focus;
    EXPECT_TRUE(selection.select(3, 4));
    EXPECT_EQ(selection.focusedIndex, 3);
    EXPECT_EQ(*selection.compareIndices, std::make_pair(3, 2));
}

TEST(VideoCompareSelectionTest, CompareKeepsAPairHoldingTheFocusElsePrefersTheWidgetPair)
{
    struct Row {
        const char *name;
        int count;
        int focused;
        std::optional<std::pair<int, int>> pair;
        std::optional<std::pair<int, int>> widgetPair;
        std::pair<int, int> expected;
    };
    const Row rows[] = {
        {"pair holds the focus", 5, 1, std::make_pair(0, 1), std::make_pair(2, 1), {0, 1}},
        {"widget result beside its source", 5, 4, std::make_pair(0, 1), std::make_pair(2, 4), {2, 4}},
        {"unrelated focus keeps the old pair", 5, 3, std::make_pair(0, 1), std::nullopt, {0, 1}},
        {"no pair, focus on the first", 2, 0, std::nullopt, std::nullopt, {0, 1}},
        {"no pair, focus on the second", 2, 1, std::nullopt, std::nullopt, {1, 0}},
    };
    for (const Row &row : rows) {
        VideoCompareSelection selection;
        selection.focusedIndex = row.focused;
        selection.compareIndices = row.pair;
        EXPECT_TRUE(selection.compare(row.count, row.widgetPair)) << row.name;
        EXPECT_EQ(selection.mode, VideoCompareMode::compare) << row.name;
        EXPECT_EQ(*selection.compareIndices, row.expected) << row.name;
    }
    VideoCompareSelection single = VideoCompareSelection::initial(1, 0, false);
    EXPECT_FALSE(single.compare(1, std::nullopt));
    EXPECT_EQ(single.mode, VideoCompareMode::focus);
}

TEST(VideoTechnicalMetadataTest, NamesCodesAndFallsBackToTheirText)
{
    struct Row {
        const char *name;
        quint32 code;
        bool video;
        const char *expected;
    };
    const Row rows[] = {
        {"avc3", code("avc3"), true, "H.264 / AVC"},
        {"hev1", code("hev1"), true, "H.265 / HEVC"},
        {"ap4x", code("ap4x"), true, "ProRes 4444"},
        {"apco", code("apco"), true, "ProRes 422 Proxy"},
        {"jpeg", code("jpeg"), true, "Motion JPEG"},
        {"unknown video code trimmed", code("raw "), true, "raw"},
        {"audio code is no video name", code("mp4a"), true, "mp4a"},
        {"sowt", code("sowt"), false, "LPCM"},
        {"ec-3", code("ec-3"), false, "E-AC-3"},
        {"byte above 127", 0xA9766331u, false, "0xA9766331"},
        {"case matters", code("AVC1"), true, "AVC1"},
    };
    for (const Row &row : rows) {
        const QString name = row.video ? VideoTechnicalMetadata::videoCodecName(row.code)
                                       : VideoTechnicalMetadata::audioCodecName(row.code);
        EXPECT_EQ(name, QString::fromLatin1(row.expected)) << row.name;
    }
    EXPECT_EQ(VideoTechnicalMetadata::fourCCString(code("avc1")), QStringLiteral("avc1"));
    EXPECT_EQ(VideoTechnicalMetadata::codeForCodecName(QStringLiteral("vp9")), code("vp09"));
    EXPECT_EQ(VideoTechnicalMetadata::codeForCodecName(QStringLiteral("pcm_s16le")), code("lpcm"));
    EXPECT_EQ(VideoTechnicalMetadata::codeForCodecName(QStringLiteral("prores"), QStringLiteral("HQ")), code("apch"));
    EXPECT_EQ(VideoTechnicalMetadata::codeForCodecName(QStringLiteral("theora")), 0u);
}

TEST(VideoTransportTest, FormatTimeFloorsAndNeverConvertsNonFiniteOrHugeValues)
{
    struct Row {
        const char *name;
        double seconds;
        const char *expected;
    };
    const Row rows[] = {
        {"zero", 0, "00:00"},
        {"floored", 59.9, "00:59"},
        {"a minute", 60, "01:00"},
        {"negative", -3, "00:00"},
        {"minutes not folded into hours", 3725, "62:05"},
        {"three-digit minutes", 6000, "100:00"},
        {"infinite", std::numeric_limits<double>::infinity(), "00:00"},
        {"not a number", std::nan(""), "00:00"},
        {"minus infinity", -std::numeric_limits<double>::infinity(), "00:00"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(VideoTransport::formatTime(row.seconds), QString::fromLatin1(row.expected)) << row.name;
    // Beyond the integer range: some text, no undefined conversion (the sanitizer build checks the latter).
    EXPECT_FALSE(VideoTransport::formatTime(1e300).isEmpty());
}
