#include "FakeTransportPane.h"

#include "Support/TestEnvironment.h"
#include "VideoCompare/VideoTransport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cmath>
#include <limits>

namespace {

// Two panes of 10 s (the leader) and 6 s, started as a render starts them, with the view recorded.
class TwoPanes : public ::testing::Test {
protected:
    void SetUp() override
    {
        transport.onTimeline = [this](double maximum, double value, const QString &current, const QString &duration) {
            this->maximum = maximum;
            this->value = value;
            currentText = current;
            durationText = duration;
        };
        transport.onPlayButtonLook = [this](bool playing) { looks << playing; };
        transport.reset({&left, &right});
        transport.setPaneDurations({10, 6});
        transport.startAll();
    }

    void waitUntilPlaying()
    {
        ASSERT_TRUE(TestEnvironment::waitFor([this] { return transport.isPlaying(); }, 3000));
    }

    FakeTransportPane left {10};
    FakeTransportPane right {6};
    VideoTransport transport;
    double maximum = -1;
    double value = -1;
    QString currentText;
    QString durationText;
    QList<bool> looks;
};

} // namespace

TEST_F(TwoPanes, TheClockSpansTheLongestVideoAndOnlyThePlayingLeaderMovesIt)
{
    EXPECT_EQ(maximum, 10);
    EXPECT_EQ(durationText, QStringLiteral("00:10"));
    EXPECT_TRUE(left.playing && right.playing);

    left.position = 4.2;
    right.position = 5.5;
    ASSERT_TRUE(TestEnvironment::waitFor([this] { return value == 4.2; }, 1000)); // the 33 ms observer
    EXPECT_EQ(currentText, QStringLiteral("00:04"));

    transport.reportTime(1, 5.5); // not the leader
    EXPECT_EQ(transport.currentTime(), 4.2);
    transport.pausePlayback();
    left.position = 7;
    transport.reportTime(0, 7); // paused
    TestEnvironment::waitFor([] { return false; }, 100);
    EXPECT_EQ(transport.currentTime(), 4.2);
}

TEST_F(TwoPanes, SeeksClampTheClockAndSendEachPaneToItsOwnRange)
{
    struct Row {
        const char *name;
        double target;
        double clock;
        double leftTarget;
        double rightTarget;
    };
    const Row rows[] = {
        {"negative", -3, 0, 0, 0},
        {"not a number", std::nan(""), 0, 0, 0},
        {"infinite", std::numeric_limits<double>::infinity(), 0, 0, 0},
        {"past the longest", 50, 10, 10, 6},
        {"past the shorter", 8, 8, 8, 6},
    };
    for (const Row &row : rows) {
        transport.seek(row.target);
        EXPECT_EQ(transport.currentTime(), row.clock) << row.name;
        EXPECT_EQ(value, row.clock) << row.name << ": the timeline jumps before the panes finish";
        EXPECT_EQ(left.seeks.last(), row.leftTarget) << row.name;
        EXPECT_EQ(right.seeks.last(), row.rightTarget) << row.name;
    }
    EXPECT_TRUE(left.playing && right.playing) << "a seek neither pauses nor starts";
}

TEST_F(TwoPanes, TheShorterVideosEndStopsBothAndPlayStartsAgainAtZero)
{
    transport.reportEnded();
    EXPECT_TRUE(transport.playbackEnded());
    EXPECT_FALSE(transport.isPlaying());
    EXPECT_FALSE(left.playing || right.playing);

    transport.playTapped();
    waitUntilPlaying();
    EXPECT_EQ(left.seeks.last(), 0);
    EXPECT_EQ(right.seeks.last(), 0);
    EXPECT_TRUE(left.playing && right.playing);
}

TEST_F(TwoPanes, AfterAScrubPastTheShorterEndPlayRestartsBothAtZero)
{
    transport.pausePlayback();
    transport.seek(8);
    EXPECT_EQ(right.seeks.last(), 6); // its own end
    transport.playTapped();
    waitUntilPlaying();
    EXPECT_EQ(left.seeks.last(), 0) << "a pane standing at its end restarts the pair";
    EXPECT_EQ(right.seeks.last(), 0);
}

TEST_F(TwoPanes, PauseWhileAPaneStandsAtItsEndRestartsInsteadOfPausing)
{
    right.position = 6;
    transport.playTapped();
    EXPECT_TRUE(transport.isPlaying());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return left.seeks.size() == 1; }, 100));
    EXPECT_EQ(left.seeks.last(), 0);
    EXPECT_TRUE(left.playing && right.playing);
}

TEST_F(TwoPanes, AStartWaitsForEverySeekAndAPauseOrARenderDropsIt)
{
    transport.pausePlayback();
    left.holdSeeks = right.holdSeeks = true;
    transport.playTapped();
    EXPECT_FALSE(transport.isPlaying()) << "the play look stays until every pane stands at the clock";
    left.finishHeldSeeks();
    TestEnvironment::waitFor([] { return false; }, 50);
    EXPECT_FALSE(transport.isPlaying());

    transport.pausePlayback(); // a pause while the start waits
    left.finishHeldSeeks();
    right.finishHeldSeeks();
    TestEnvironment::waitFor([] { return false; }, 50);
    EXPECT_FALSE(transport.isPlaying());
    EXPECT_FALSE(left.playing || right.playing);

    transport.playTapped();
    left.finishHeldSeeks();
    FakeTransportPane fresh {3};
    transport.reset({&fresh}); // a render while the start waits
    right.finishHeldSeeks();
    TestEnvironment::waitFor([] { return false; }, 50);
    EXPECT_FALSE(transport.isPlaying());
    EXPECT_FALSE(left.playing);
    EXPECT_EQ(fresh.plays, 0);
}

TEST_F(TwoPanes, AScrubBeforeTheStartsSeeksFinishStillStartsBothWhereTheScrubPutThem)
{
    transport.pausePlayback();
    left.holdSeeks = right.holdSeeks = true;
    right.newestSeekOnly = true; // a page-played WebM pane
    transport.playTapped();
    transport.seek(3); // the user scrubs before the start's seeks have landed
    left.finishHeldSeeks();
    right.finishHeldSeeks();
    waitUntilPlaying();
    EXPECT_TRUE(left.playing && right.playing);
    EXPECT_EQ(right.seeks.last(), 3);
    EXPECT_EQ(looks.last(), true) << "the button shows the pause look";
}

TEST_F(TwoPanes, APaneWhoseSeekNeverFinishesCannotHoldTheStart)
{
    transport.pausePlayback();
    right.dropSeeks = true;
    QElapsedTimer timer;
    timer.start();
    transport.playTapped();
    waitUntilPlaying();
    // A coarse timer may fire up to 5 % early.
    EXPECT_GE(timer.elapsed(), VideoTransport::seekTimeoutMs * 95 / 100 - 10);
    EXPECT_TRUE(left.playing && right.playing);
}

TEST_F(TwoPanes, TheEarlierLanderStartsFirstSoEqualTimesShowTogether)
{
    transport.pausePlayback();
    transport.seek(5);
    left.landingOffset = -0.3; // a key frame before the target
    const int leftPlays = left.plays;
    const int rightPlays = right.plays;
    transport.playTapped();
    waitUntilPlaying();
    EXPECT_EQ(left.plays, leftPlays + 1);
    EXPECT_EQ(right.plays, rightPlays) << "the pane that landed on its target waits";
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return right.plays == rightPlays + 1; }, 1000));

    // A pause during the wait cancels the late start.
    transport.pausePlayback();
    transport.playTapped();
    waitUntilPlaying();
    transport.pausePlayback();
    TestEnvironment::waitFor([] { return false; }, 400);
    EXPECT_FALSE(right.playing);
}

TEST(VideoTransportTest, TheFirstStartWaitsUntilEveryPaneIsReadyThenStartsAllInOneTurn)
{
    FakeTransportPane loaded {10};
    FakeTransportPane loading {10};
    loading.ready = false;
    VideoTransport transport;
    transport.reset({&loaded, &loading});
    transport.startAll();
    EXPECT_TRUE(transport.isPlaying()) << "the button shows the pause look at once";
    EXPECT_EQ(loaded.plays + loading.plays, 0) << "nobody runs ahead of a pane still loading";
    transport.paneReady(0);
    EXPECT_EQ(loaded.plays, 0);
    loading.ready = true;
    transport.paneReady(1);
    EXPECT_EQ(loaded.plays, 1);
    EXPECT_EQ(loading.plays, 1);
    EXPECT_TRUE(loaded.seeks.isEmpty()) << "the first start needs no seek: all stand at 0";

    // Ready again later (a new source) while playing: that pane joins the other where it stands.
    loaded.position = 3.4;
    transport.paneReady(1);
    EXPECT_EQ(loading.seeks, QList<double>({3.4}));
    EXPECT_EQ(loading.plays, 2);
    // Paused, a pane that becomes ready stays put.
    transport.pausePlayback();
    transport.paneReady(0);
    EXPECT_FALSE(loaded.playing);

    // A pane that never gets ready holds the other only so long; a render drops the wait.
    FakeTransportPane stalled {10};
    stalled.ready = false;
    transport.reset({&loaded, &stalled});
    transport.startAll();
    transport.reset({&loaded, &stalled});
    transport.startAll();
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return loaded.playing; }, VideoTransport::readyTimeoutMs + 1000));
    EXPECT_GE(timer.elapsed(), VideoTransport::readyTimeoutMs * 95 / 100 - 10);
    EXPECT_EQ(loaded.plays, 2) << "the first render's wait ended with its render";
}

TEST(VideoTransportTest, WithoutDurationsTheClockStaysAtZeroAndUnknownPanesSeekToZero)
{
    FakeTransportPane known {12};
    FakeTransportPane unknown;
    VideoTransport transport;
    QString durationText;
    transport.onTimeline = [&](double, double, const QString &, const QString &duration) { durationText = duration; };
    transport.reset({&known, &unknown});
    transport.startAll();
    transport.seek(5);
    EXPECT_EQ(transport.currentTime(), 0);
    EXPECT_EQ(durationText, QStringLiteral("00:00"));

    transport.setPaneDurations({12, std::numeric_limits<double>::infinity()}); // non-finite counts as not arrived
    transport.seek(5);
    EXPECT_EQ(transport.currentTime(), 5);
    EXPECT_EQ(known.seeks.last(), 5);
    EXPECT_EQ(unknown.seeks.last(), 0);
    EXPECT_EQ(transport.longestDuration(), 12);
}

TEST(VideoTransportTest, ASelfReportingLeaderDrivesTheClockWithoutTheObserver)
{
    FakeTransportPane leader {20, true};
    FakeTransportPane follower {20};
    VideoTransport transport;
    transport.reset({&leader, &follower});
    transport.setPaneDurations({20, 20});
    transport.startAll();
    leader.position = 9;
    follower.position = 3;
    TestEnvironment::waitFor([] { return false; }, 100);
    EXPECT_EQ(transport.currentTime(), 0) << "the observer reads no self-reporting leader";
    transport.reportTime(0, 2.5);
    EXPECT_EQ(transport.currentTime(), 2.5);
}

TEST(VideoTransportTest, ThePlayButtonIsRestyledOnlyWhenItsLookChanges)
{
    FakeTransportPane pane {10};
    VideoTransport transport;
    QList<bool> looks;
    int timelineUpdates = 0;
    transport.onPlayButtonLook = [&](bool playing) { looks << playing; };
    transport.onTimeline = [&](double, double, const QString &, const QString &) { ++timelineUpdates; };
    transport.reset({&pane});
    transport.updateTimeline();
    transport.startAll();
    transport.updateTimeline();
    transport.updateTimeline();
    transport.pausePlayback();
    transport.pausePlayback();
    EXPECT_EQ(looks, (QList<bool>{false, true, false}));
    EXPECT_EQ(timelineUpdates, 6);
}

TEST(VideoTransportTest, ADeclaredLengthThatDisagreesWithWhatPlayedIsCorrected)
{
    constexpr double frame = 1.0 / 25;
    struct Row {
        const char *name;
        double declared;
        std::optional<double> lastFrame;
        std::optional<double> expected;
    } rows[] = {
        {"a huge declared length, two seconds played", 2147483.0, 2.0 - frame, 2.0},
        {"declared ten seconds, three played", 10.0, 3.0 - frame, 3.0},
        {"declared right", 2.0, 2.0 - frame, std::nullopt},
        {"declared a frame long, as containers round", 2.0 + frame, 2.0 - frame, std::nullopt},
        {"the last frames dropped by a busy machine", 2.0, 1.5, std::nullopt},
        {"plays past its declared end", 2.0, 5.0 - frame, 5.0},
        {"no declared length", 0.0, 2.0 - frame, 2.0},
        {"a non-finite declared length", std::numeric_limits<double>::infinity(), 2.0 - frame, 2.0},
        {"no frame seen", 2147483.0, std::nullopt, std::nullopt},
        {"a non-finite frame time", 2147483.0, std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const Row &row : rows) {
        const std::optional<double> measured = VideoTransport::measuredDuration(row.declared, row.lastFrame, frame);
        ASSERT_EQ(measured.has_value(), row.expected.has_value()) << row.name;
        if (measured)
            EXPECT_NEAR(*measured, *row.expected, 1e-9) << row.name;
    }
}
