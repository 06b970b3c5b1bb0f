#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class NetworkSession;
class SerialQueue;

// The on-disk copies of remote media (images and videos named by a URL), in "Tobrel/RemoteMedia" under the cache
// folder: one file per URL, named by the SHA-256 of the URL's absolute text plus an extension guessed from the URL.
// No size limit and no expiry; only clear() empties it. Get it through shared(); every operation may be called from
// any thread, and the file work runs on the serial queue "com.tobrel.remote-media-cache".
class RemoteMediaDiskCache {
public:
    using Completion = std::function<void(std::optional<QUrl>)>;

    static RemoteMediaDiskCache &shared();
    ~RemoteMediaDiskCache();

    // The file URL of the cached copy when a file exists for the URL (an empty one counts); on the main thread.
    void cachedURL(const QUrl &remote, Completion completion);
    // Writes the bytes atomically as the URL's copy (replacing an older one). The completion, when given, runs on the
    // cache's own queue with the file URL, or nothing when the write failed.
    void store(const QByteArray &data, const QUrl &remote, Completion completion = {});
    // The cached copy, downloading it first when there is none; on the main thread. Only a 2xx answer is kept.
    void downloadIfNeeded(const QUrl &remote, Completion completion = {});
    // Removes the folder with everything in it; the next store or download makes it again.
    void clear();

    QString directory() const { return m_directory; }
    // The cache file of a URL: the 64 lower-case hex digits of the SHA-256 of its absolute text, then "." and the
    // inferred extension when there is one.
    QString cacheFilePath(const QUrl &remote) const;
    // The URL's path extension, else a "format=", "fm=" or "ext=" (or "ext/") word of its query, else a known media
    // word after a "!" in its path; lower-cased, and used only when it is 1 to 8 letters or digits.
    static QString inferredExtension(const QUrl &remote);

    static constexpr int downloadRequestTimeoutMs = 60000;
    static constexpr int downloadResourceTimeoutMs = 120000;

private:
    RemoteMediaDiskCache();

    const QString m_directory;
    std::unique_ptr<SerialQueue> m_queue;
    std::unique_ptr<NetworkSession> m_session;
};
