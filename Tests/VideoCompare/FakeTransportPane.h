#pragma once

#include "VideoCompare/VideoTransport.h"

#include <QList>

#include <functional>

// A pane whose player is a clock the test moves. Seeks finish at once (landing where `landingOffset` puts them),
// when the test says (`holdSeeks`), or never (`dropSeeks`: a file that delivers no frame).
class FakeTransportPane : public VideoTransportPane {
public:
    explicit FakeTransportPane(double duration = 0, bool reportsOwnTime = false)
        : m_duration(duration)
        , m_reportsOwnTime(reportsOwnTime)
    {
    }

    void play() override
    {
        ++plays;
        playing = true;
    }
    void pause() override
    {
        ++pauses;
        playing = false;
    }
    void seek(double seconds, std::function<void(double)> done) override
    {
        seeks << seconds;
        position = seconds + landingOffset;
        if (dropSeeks)
            return;
        // A page player keeps only its newest seek: the one it replaces never finishes.
        if (newestSeekOnly)
            pending.clear();
        if (holdSeeks)
            pending << [done, landed = position] { done(landed); };
        else
            done(position);
    }
    double duration() const override { return m_duration; }
    double time() const override { return position; }
    bool reportsOwnTime() const override { return m_reportsOwnTime; }
    bool isReady() const override { return ready; }

    void finishHeldSeeks()
    {
        const QList<std::function<void()>> finishing = std::exchange(pending, {});
        for (const auto &finish : finishing)
            finish();
    }

    double position = 0;
    double landingOffset = 0;
    bool playing = false;
    bool holdSeeks = false;
    bool dropSeeks = false;
    bool newestSeekOnly = false;
    bool ready = true;
    int plays = 0;
    int pauses = 0;
    QList<double> seeks;
    QList<std::function<void()>> pending;

private:
    double m_duration;
    bool m_reportsOwnTime;
};
