#pragma once

#include "Detection/DetectedPath.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One entry of the preview history: when the user previewed what, as the list of locations of that request. The
// selected text is never kept (always empty); the field stays because the file format has it.
struct HistoryRecord {
    // One location: a URL's absolute text for the fourteen location kinds, the raw text for the two unresolved
    // kinds. Converts from and to DetectedPath by case name.
    struct Item {
        // The order is the file's, not DetectedPath's: webPage comes after localFolder here.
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
            localOther,
            remoteOther,
            localFolder,
            webPage,
            unresolvedFilename,
            unresolvedRelativePath,
        };

        Kind kind = Kind::localImage;
        QString value;

        // Nothing only for an `invalid` path.
        static std::optional<Item> from(const DetectedPath &path);
        // The path of the same case; nothing when a location's value does not read as a URL.
        std::optional<DetectedPath> detectedPath() const;

        static QString kindName(Kind kind);
        static std::optional<Kind> kindFromName(const QString &name);

        QJsonObject toJSON() const;
        static std::optional<Item> fromJSON(const QJsonValue &value);

        friend bool operator==(const Item &a, const Item &b) { return a.kind == b.kind && a.value == b.value; }
    };

    QDateTime timestamp;
    QString selectedText;
    QList<Item> items;

    // Keys "timestamp" (whole seconds, UTC), "selectedText" and "items".
    QJsonObject toJSON() const;
    // Every key required, every kind known, the timestamp in its stored form; otherwise nothing.
    static std::optional<HistoryRecord> fromJSON(const QJsonValue &value);

    friend bool operator==(const HistoryRecord &a, const HistoryRecord &b)
    {
        return a.timestamp == b.timestamp && a.selectedText == b.selectedText && a.items == b.items;
    }
};
