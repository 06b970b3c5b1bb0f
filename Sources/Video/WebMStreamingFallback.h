#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class QThread;

// Lets the player play a local file it cannot open: ffmpeg converts the file live into an HLS stream (a playlist
// and one-second MPEG-TS segments) in a private temporary folder, a minimal HTTP/1.1 server on 127.0.0.1 serves that
// folder under a random per-stream token, and once the beginning is playable the owner gets the playlist's address.
// The server, ffmpeg and the readiness check (every 50 ms, at most 12 s) live on a thread of the stream's own,
// "com.tobrel.webm-stream". The server serves only this user's processes: a connection from another user's is
// reset as it comes by the listener's own thread (LoopbackListener), so it never queues with the player's. At most maxConnections wait for their request line at once: one more closes the oldest of them
// (one that has sent nothing first), so idle clients never keep the player out. A connection whose request line has
// not arrived whole within requestLineTimeoutMs is closed, and nothing but the token is looked at before a request
// carries it. Should ffmpeg die once the stream was handed out, the playlist is ended (the
// player stops at what was converted) and onConversionFailed runs. Make one per source, call start(), and stop()
// before letting it go (the destructor stops too). Main thread.
class WebMStreamingFallback {
public:
    using Completion = std::function<void(std::optional<QUrl>)>;

    WebMStreamingFallback(const QString &sourcePath, const QString &ffmpegPath);
    ~WebMStreamingFallback();
    WebMStreamingFallback(const WebMStreamingFallback &) = delete;
    WebMStreamingFallback &operator=(const WebMStreamingFallback &) = delete;

    // Starts the server and then the conversion. The completion runs once on the main thread, with the playlist
    // address when the stream is ready or with nothing on any failure, and never after stop().
    void start(Completion completion);
    // Runs once on the main thread, never after stop(), when ffmpeg fails after start()'s completion had the
    // address; set it before start().
    std::function<void()> onConversionFailed;

    // Ends the server and ffmpeg (terminated, killed after 2 s) and removes the folder. Any number of times.
    void stop();

    QString directory() const { return m_directory; }

    // ffmpeg's arguments for a live stream of `sourcePath` into `directory`.
    static QStringList ffmpegArguments(const QString &sourcePath, const QString &directory);
    // The last segment named by a playlist that can be played from its start: at least three segments, or the
    // whole (ended) stream.
    static std::optional<QString> playableSegment(const QString &playlistText);
    // The reply to a request whose request line arrived whole: the playlist and segments under "/<token>/" in
    // `directory`, 404 for any other name, 405 for other methods. Empty (the connection closes without a reply)
    // when the target does not start with "/<token>/": such a request is answered nothing, not even its method.
    static QByteArray httpReply(const QByteArray &received, const QString &directory, const QString &token);

    static constexpr double readinessTimeout = 12.0;
    static constexpr int readinessIntervalMs = 50;
    static constexpr int maxRequestBytes = 8192;
    // Connections waiting for their request line; answered ones are the token holder's and not counted.
    static constexpr int maxConnections = 8;
    static constexpr int requestLineTimeoutMs = 2000;
    // A connection that takes longer than this to read its answer is closed.
    static constexpr int connectionLifetimeMs = 60 * 1000;

    struct Shared;

private:
    QString m_sourcePath;
    QString m_ffmpegPath;
    QString m_directory;
    std::shared_ptr<Shared> m_shared;
    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr;
    bool m_stopped = false;
};
