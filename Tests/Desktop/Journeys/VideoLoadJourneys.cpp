// The video window on a busy machine (stress-ng on four processors beside it, when it is installed): clips opened
// again and again by the hotkey each paint a frame or show the failure mark with its reason, and a container rewrite
// whose ffmpeg stands still shows why within its bound and plays on Retry once ffmpeg runs.

#include "Journey.h"
#include "Support/LyingMovie.h"
#include "WindowsJourneySupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>

#include <signal.h>

using namespace Journeys;

namespace {

const QString kTitle = QStringLiteral("Video Inspect");
// The fixture clips are 320 × 240 with their number squares 40 pixels wide.
constexpr QSize clipSize(320, 240);
constexpr int clipSquare = 40;
// How long the window may take at most to paint a frame or say why not: the pane's start steps together, each
// stretched by a busy machine to its limit (the player's 15 s, the rewrite's 10 s of quiet, three times over), with
// room to spare. The journey only checks that one of the two shows; how soon is the benchmark's matter.
constexpr int outcomeLimitMs = 180000;

// What one open of a clip came to: the frame number the pane shows, or the failure's reason. Frame 0's squares are
// as dark as an empty pane: a frame counts from 1 on, which a clip that plays soon shows. Other pictures (the
// loading and failure marks) can read as numbers too, the same one read after read: only numbers the clip has,
// moving on between two reads as a playing clip's do, count.
struct Outcome {
    int frame = -1;
    QString reason;
    bool painted() const { return frame >= 1; }
    bool shown() const { return painted() || !reason.isEmpty(); }
};

class VideoLoadJourney : public Journey {
protected:
    void SetUp() override
    {
        Journey::SetUp();
        if (run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("command -v stress-ng")})) {
            m_load.start(QStringLiteral("stress-ng"), {QStringLiteral("--cpu"), QStringLiteral("4"),
                                                       QStringLiteral("--timeout"), QStringLiteral("3600")});
            m_load.waitForStarted(10000);
        } else {
            std::cerr << "journey: no stress-ng here; the clips open on the machine's own load\n";
        }
    }

    void TearDown() override
    {
        if (m_load.state() != QProcess::NotRunning) {
            m_load.terminate();
            if (!m_load.waitForFinished(10000))
                m_load.kill();
            m_load.waitForFinished(5000);
        }
        Journey::TearDown();
    }

    // The fixture counter's first 5 s whose movie header claims 2,147,483 s ("mvhd" version 0, ffmpeg's time scale
    // of 1000); the track's own tables keep the truth. The system player finds nothing it will play in it.
    QString lyingClip()
    {
        const QString liar = path(QStringLiteral("Videos/liar.mp4"));
        if (!run(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-i"), path(Fixture::counterMp4), QStringLiteral("-t"), QStringLiteral("5"),
                  QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-movflags"),
                  QStringLiteral("+faststart"), liar},
                 60000))
            return {};
        return LyingMovie::claimFarMoreThanItHolds(liar) ? liar : QString();
    }

    Window openClip(const QString &file)
    {
        selectInXterm(file);
        pressHotkey();
        const std::optional<Window> window = waitForTitle(kTitle, 60000);
        EXPECT_TRUE(window.has_value()) << describeWindows() << logTail();
        return window.value_or(Window());
    }

    // The frame number a single pane shows at the window's centre now, -1 when none can be read or it is not one
    // of the fixture counter's.
    int shownFrame(const Window &window) const
    {
        const QString file = home() + QStringLiteral("/screen.png");
        run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file}, 20000);
        const double scale = std::min(double(window.frame.width()) / clipSize.width(),
                                      double(window.frame.height()) / clipSize.height());
        const int frame = frameNumberAt(QImage(file), window.frame.center(), int(clipSquare * scale));
        return frame < Fixture::counterFrames ? frame : -1;
    }

    // The reason the window's failure mark gives, read from the label beside its Retry button; empty while there is
    // no Retry.
    QString failureShown(const Window &window) const
    {
        const AccessibleTree tree = accessibleTree();
        const auto inWindow = [&window](const Accessible &object) {
            return window.frame.intersects(object.extents);
        };
        const std::optional<Accessible> retry = tree.find([&](const Accessible &object) {
            return object.role == QLatin1String("push button") && object.name == QLatin1String("Retry")
                && inWindow(object);
        });
        if (!retry)
            return {};
        // The reason stands right above the button.
        QString reason;
        int nearest = INT_MAX;
        for (const Accessible &object : tree.showing()) {
            if (object.role != QLatin1String("label") || object.name.isEmpty() || !inWindow(object))
                continue;
            const int gap = retry->extents.top() - object.extents.bottom();
            if (gap >= 0 && gap < nearest) {
                nearest = gap;
                reason = object.name;
            }
        }
        return reason.isEmpty() ? QStringLiteral("(no reason shown)") : reason;
    }

    Outcome waitForOutcome(const Window &window, int timeoutMs)
    {
        Outcome outcome;
        int before = -1;
        waitUntil(
            [&] {
                const int now = shownFrame(window);
                outcome.frame = before >= 1 && now > before && now - before <= 3 * Fixture::frameRate ? now : -1;
                before = now;
                if (!outcome.painted())
                    outcome.reason = failureShown(window);
                return outcome.shown();
            },
            timeoutMs);
        return outcome;
    }

    void closeWindow(const Window &window)
    {
        Windows::activate(window.id);
        key(QStringLiteral("ctrl+w"));
        EXPECT_TRUE(waitForNoWindow([](const Window &shown) { return shown.title == kTitle; }, 30000))
            << describeWindows();
    }

    static QString load()
    {
        QFile loadavg(QStringLiteral("/proc/loadavg"));
        return loadavg.open(QIODevice::ReadOnly) ? QString::fromLatin1(loadavg.readAll().trimmed()) : QString();
    }

private:
    QProcess m_load;
};

} // namespace

// The lying clip and an honest one, opened in turn by the hotkey (TOBREL_JOURNEY_VIDEO_OPENS times in all, four when
// unset): each open paints a frame of the clip or shows the failure mark with a reason; none shows neither.
TEST_F(VideoLoadJourney, ClipsOpenedAgainAndAgainOnABusyMachinePaintOrSayWhy)
{
    const QString liar = lyingClip();
    ASSERT_FALSE(liar.isEmpty());
    const int opens = std::max(1, qEnvironmentVariableIsSet("TOBREL_JOURNEY_VIDEO_OPENS")
                                      ? qEnvironmentVariableIntValue("TOBREL_JOURNEY_VIDEO_OPENS")
                                      : 4);
    launch();
    int painted = 0;
    int failed = 0;
    int silent = 0; // opens whose player's error GStreamer dropped, found by the pane
    for (int open = 0; open < opens; ++open) {
        const bool lying = open % 2 == 0;
        SCOPED_TRACE((lying ? "lying clip, open " : "honest clip, open ") + std::to_string(open + 1));
        const int mark = logMark();
        const Window window = openClip(lying ? liar : path(Fixture::counterMp4));
        ASSERT_FALSE(window.id.isEmpty());
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = waitForOutcome(window, outcomeLimitMs);
        screenshot(QStringLiteral("%1-%2").arg(open + 1).arg(lying ? QStringLiteral("liar") : QStringLiteral("honest")));
        ASSERT_TRUE(outcome.shown()) << "neither a frame nor a failure after " << clock.elapsed() << " ms"
                                     << log().mid(mark).toStdString();
        if (outcome.painted()) {
            ++painted;
        } else {
            ++failed;
            std::cerr << "open " << open + 1 << " failed: " << outcome.reason.toStdString() << "\n"
                      << log().mid(mark).toStdString();
        }
        std::cerr << "open " << open + 1 << (lying ? " (lying)" : " (honest)") << ": "
                  << (outcome.painted() ? "frame " + std::to_string(outcome.frame) : "failure") << " after "
                  << clock.elapsed() << " ms, load " << load().toStdString() << "\n";
        if (log().indexOf(QStringLiteral("demuxer gave up without an error"), mark) >= 0)
            ++silent;
        closeWindow(window);
    }
    std::cerr << "opens " << opens << ": " << painted << " painted, " << failed << " failed with a reason; " << silent
              << " lying opens whose player's error was dropped\n";
    // On this machine every open should play: a failure says why, and is still a fault to find.
    EXPECT_EQ(failed, 0);
}

// The rewrite of the lying clip stands still (a stand-in ffmpeg on the PATH stops itself before it, as SIGSTOP
// does): within the rewrite's bound the pane shows the failure mark, its reason and Retry; once ffmpeg is let go,
// Retry plays the clip.
TEST_F(VideoLoadJourney, ARewriteWhoseFfmpegStandsStillSaysWhyAndRetryPlays)
{
    const QString liar = lyingClip();
    ASSERT_FALSE(liar.isEmpty());
    const std::optional<QString> realFFmpeg =
        run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("command -v ffmpeg")});
    const std::optional<QString> realFFprobe =
        run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("command -v ffprobe")});
    ASSERT_TRUE(realFFmpeg && realFFprobe);
    const QString bin = path(QStringLiteral("bin"));
    const QString hold = path(QStringLiteral("hold-rewrites"));
    const QString held = path(QStringLiteral("held-rewrite"));
    const QString stand = writeFile(QStringLiteral("bin/ffmpeg"),
                                    QStringLiteral("#!/bin/sh\n"
                                                   "case \" $* \" in *\" +faststart \"*)\n"
                                                   "  if [ -e '%1' ]; then echo $$ > '%2'; kill -STOP $$; fi ;;\n"
                                                   "esac\n"
                                                   "exec '%3' \"$@\"\n")
                                        .arg(hold, held, realFFmpeg->trimmed())
                                        .toUtf8());
    QFile::setPermissions(stand, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(QFile::link(realFFprobe->trimmed(), bin + QStringLiteral("/ffprobe")));
    writeFile(QStringLiteral("hold-rewrites"), {});

    QProcessEnvironment extra;
    extra.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + qEnvironmentVariable("PATH"));
    launch({}, extra);
    const int mark = logMark();
    const Window window = openClip(liar);
    ASSERT_FALSE(window.id.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(held); }, 60000))
        << "no rewrite started" << log().mid(mark).toStdString();
    QElapsedTimer sinceStopped;
    sinceStopped.start();
    QString reason;
    ASSERT_TRUE(waitUntil([&] { return !(reason = failureShown(window)).isEmpty(); }, 90000))
        << describeAccessibles() << log().mid(mark).toStdString();
    const qint64 shownAfter = sinceStopped.elapsed();
    screenshot(QStringLiteral("rewrite-stopped"));
    std::cerr << "the failure showed " << shownAfter << " ms after ffmpeg stopped, load " << load().toStdString()
              << "\n";
    EXPECT_EQ(reason, QStringLiteral("ffmpeg stopped working on a copy of the file the player can read."));
    // Ten seconds without processor time, looked at four times a second; the wall allowance is three times that.
    EXPECT_LE(shownAfter, 30000 * slowdown);

    // Let go: later rewrites run through, and the held one (if the program has not ended it) goes on.
    QFile::remove(hold);
    if (QFile pid(held); pid.open(QIODevice::ReadOnly))
        ::kill(pid_t(pid.readAll().trimmed().toLongLong()), SIGCONT);
    ASSERT_TRUE(press(QStringLiteral("Retry"), QStringLiteral("push button"), window.frame)) << describeAccessibles();
    const Outcome retried = waitForOutcome(window, outcomeLimitMs);
    screenshot(QStringLiteral("retried"));
    ASSERT_TRUE(retried.painted()) << "after Retry: " << retried.reason.toStdString() << log().mid(mark).toStdString();
    // It plays on (to its end, where it stands on its last frame).
    int later = -1;
    EXPECT_TRUE(waitUntil([&] { return (later = shownFrame(window)) > retried.frame; }, 60000))
        << retried.frame << " then " << later;
    screenshot(QStringLiteral("played"));
}
