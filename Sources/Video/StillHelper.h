#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// The program's side of tobrel-still, the helper process that decodes video stills with ffmpeg's libraries: one
// helper for the whole program, started at the first still, with its address space limited so that a file asking
// for absurd amounts of memory fails there; started again after it died, and killed when an answer is late (the
// stills it was working on for others are asked again of the next one, once). Thread-safe and blocking: call
// grab() off the main thread, within the frame-grab limit.
class StillHelper {
public:
    static StillHelper &shared();

    // The frame at `seconds` (the first at or after it, upright), fitted into `box` when one is given, else at full
    // size; nothing when the helper cannot be started, the file has no such frame, or no answer came in time.
    std::optional<QImage> grab(const QString &path, double seconds, std::optional<QSize> box, double timeoutSeconds);

    // tobrel-still beside the program, unless TOBREL_STILL_HELPER names another (tests and benchmarks, which
    // run from other folders), or the one set here.
    static QString executable();
    // Replaces the helper for tests; an empty path restores the search. The running helper is stopped.
    static void setExecutable(const QString &path);

    // How many helpers were started so far and the process id of the running one (0 when none runs): tests.
    int starts() const;
    qint64 runningProcessId() const;

    // The address space the helper may map.
    static constexpr qint64 memoryLimitBytes = qint64(1536) << 20;

    StillHelper(const StillHelper &) = delete;
    StillHelper &operator=(const StillHelper &) = delete;

private:
    StillHelper() = default;
    struct Private;
    Private *d = nullptr;
};
