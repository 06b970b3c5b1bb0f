#include "Video/StreamStartGate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Each row: where the stream should start, the first frame the player delivered, where the player is sent, and
// which later frames may be the first one shown.
TEST(StreamStartGateTest, TheFirstFrameSaysWhereToGoAndWhichFramesAreFromTheStart)
{
    struct Row {
        const char *name;
        double start;
        std::optional<double> first;
        std::optional<double> sentTo;
        std::vector<double> shown;
        std::vector<double> hidden;
    };
    const Row rows[] = {
        {"at the start; frames the busy overlay dropped leave a later one first", 0.0, 0.0, std::nullopt,
            {0.0, 0.4, 0.9, 2.5}, {-0.6}},
        {"joined near the end of a live playlist", 0.0, 3.0, 0.0, {0.0, 0.7, 2.9}, {3.0, 3.4}},
        {"a replaced source that begins at its start", 2.0, 0.0, 2.0, {1.6, 2.0, 2.8, 5.0}, {0.0, 1.4}},
        {"a key frame before the start plays on into it", 2.0, 1.0, std::nullopt, {1.5, 2.6}, {1.0, 1.4}},
        {"a frame without a time sends nowhere", 0.0, std::nullopt, std::nullopt, {0.0, 1.0}, {-1.0}},
        {"a start that is not a time is the beginning", std::nan(""), 0.0, std::nullopt, {0.0}, {-0.6}},
    };
    for (const Row &row : rows) {
        StreamStartGate gate(row.start);
        EXPECT_FALSE(gate.hasFirstFrame()) << row.name;
        EXPECT_EQ(gate.frameArrived(row.first, 0.0, 0), row.sentTo) << row.name;
        EXPECT_TRUE(gate.hasFirstFrame()) << row.name;
        for (double time : row.shown)
            EXPECT_TRUE(gate.isFromStart(time)) << row.name << " at " << time;
        for (double time : row.hidden)
            EXPECT_FALSE(gate.isFromStart(time)) << row.name << " at " << time;
    }
}

// A player sent back to the start that lost the seek (it was still loading) goes on from where it joined: it is sent
// again once both its frames and its position say so a while after the last send, a few times at most. Late frames
// from before a seek that took hold send nothing, nor does a player short of the start.
TEST(StreamStartGateTest, ASeekThePlayerLostIsSentAgain)
{
    const qint64 wait = StreamStartGate::resendMs;
    StreamStartGate joinedLate(0.0);
    ASSERT_EQ(joinedLate.frameArrived(1.0, 1.0, 1000), 0.0);
    EXPECT_EQ(joinedLate.frameArrived(1.04, 1.04, 1000 + wait - 1), std::nullopt) << "the seek may be on its way";
    EXPECT_EQ(joinedLate.frameArrived(1.5, 0.1, 1000 + wait), std::nullopt) << "a late frame; the player is there";
    EXPECT_EQ(joinedLate.frameArrived(1.5, 1.5, 1000 + wait), 0.0);
    EXPECT_EQ(joinedLate.frameArrived(1.54, 1.54, 1000 + wait + 1), std::nullopt);
    EXPECT_EQ(joinedLate.frameArrived(0.0, 0.0, 1000 + 3 * wait), std::nullopt) << "the seek took hold";

    StreamStartGate neverTakes(0.0);
    int sends = neverTakes.frameArrived(2.0, 2.0, 0) ? 1 : 0;
    for (qint64 now = 0; now < 20 * wait; now += 100)
        sends += neverTakes.frameArrived(2.0, 2.0, now).has_value() ? 1 : 0;
    EXPECT_EQ(sends, StreamStartGate::maxSends);

    StreamStartGate playsInto(2.0);
    ASSERT_EQ(playsInto.frameArrived(1.0, 1.0, 0), std::nullopt);
    EXPECT_EQ(playsInto.frameArrived(1.2, 1.2, 5 * wait), std::nullopt) << "never sent: it plays on into the start";

    StreamStartGate ahead(2.0);
    ASSERT_EQ(ahead.frameArrived(0.0, 0.0, 0), 2.0);
    EXPECT_EQ(ahead.frameArrived(1.0, 1.0, 5 * wait), std::nullopt) << "a seek ahead is never sent again";
}

TEST(StreamStartGateTest, OnceThePatienceRanOutEveryFrameIsShown)
{
    StreamStartGate gate(0.0);
    gate.frameArrived(3.0, 3.0, 0);
    ASSERT_FALSE(gate.isFromStart(3.5));
    gate.expire();
    EXPECT_TRUE(gate.isFromStart(3.5));
    EXPECT_TRUE(gate.isFromStart(-2.0));
    EXPECT_EQ(gate.frameArrived(3.6, 3.6, 9000), std::nullopt) << "nothing is sent any more";
}
