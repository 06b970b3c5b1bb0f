#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// One reference found in text or handed over by a window: an existing local file or folder, a remote file or web
// page, or a name still to be looked for on disk. Made by PathDetector (and by the openers through
// PathDetector::localKind()); read by loading, preview, history and the inspector windows.
class DetectedPath {
public:
    // The order is part of the interface: the first fourteen carry a URL, the next two raw text, `invalid` nothing.
    enum class Kind {
        localImage,
        remoteImage,
        localVideo,
        remoteVideo,
        localMarkdown,
        remoteMarkdown,
        localText,
        remoteText,
        localPDF,
        remotePDF,
        webPage,
        localOther,
        remoteOther,
        localFolder,
        unresolvedFilename,
        unresolvedRelativePath,
        invalid,
    };

    // An `invalid` value.
    DetectedPath() = default;
    // A URL-carrying value. A kind that carries no URL gives an `invalid` value.
    DetectedPath(Kind kind, const QUrl &url);
    // An unresolved value carrying raw text. A kind other than the two unresolved ones gives an `invalid` value.
    DetectedPath(Kind kind, const QString &text);

    static DetectedPath unresolvedFilename(const QString &text);
    static DetectedPath unresolvedRelativePath(const QString &text);

    Kind kind() const { return m_kind; }
    // The URL of the fourteen URL-carrying kinds; nothing for the others.
    std::optional<QUrl> url() const;
    // The raw text of `unresolvedFilename` and `unresolvedRelativePath`; empty for the others.
    QString text() const;

    // The key under which detection drops duplicates: the URL's absolute (fully encoded) text when there is a URL,
    // else the raw text of the unresolved kinds, else empty text.
    QString deduplicationKey() const;

    static bool carriesURL(Kind kind) { return int(kind) <= int(Kind::localFolder); }
    static bool isUnresolved(Kind kind) { return kind == Kind::unresolvedFilename || kind == Kind::unresolvedRelativePath; }
    static bool isLocal(Kind kind);
    // The kind's name as written in code ("localImage"), for log lines and test output.
    static QString kindName(Kind kind);

    friend bool operator==(const DetectedPath &a, const DetectedPath &b);
    friend bool operator!=(const DetectedPath &a, const DetectedPath &b) { return !(a == b); }

private:
    Kind m_kind = Kind::invalid;
    QUrl m_url;
    QString m_text;
};
