#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>

struct WidgetManifest;

// Where a widget run stands. Stored as its name ("uploading" …); no other text reads.
enum class WidgetTaskPhase {
    uploading,
    submitting,
    processing,
    downloading,
    completed,
    failed,
    interrupted,
    cancelled,
    expired
};

QString rawValue(WidgetTaskPhase phase);
std::optional<WidgetTaskPhase> widgetTaskPhaseFromRaw(const QString &raw);
// uploading, submitting, processing, downloading: the run is still going.
bool isActive(WidgetTaskPhase phase);
// failed, interrupted, expired (not cancelled): what clearing failed runs removes.
bool isFailure(WidgetTaskPhase phase);

// What the user chose in an input panel for one run; kept in the run's record so a retry can start it again.
struct WidgetTaskInput {
    QList<QUrl> mediaURLs; // the base item first; one to four
    std::optional<QString> prompt; // trimmed; may be empty
    std::optional<QUrl> maskURL;
    std::optional<bool> usesMultipleImages;
    std::optional<bool> usesMultipleVideos;

    QJsonObject toJSON() const;
    static std::optional<WidgetTaskInput> fromJSON(const QJsonValue &value);

    friend bool operator==(const WidgetTaskInput &, const WidgetTaskInput &) = default;
};

// One run of a widget command on one media item: what was asked, where it stands, what came of it. A plain value;
// the task manager holds the list and is the only one that changes it. The first ten fields never change after
// creation. Dates are stored in whole seconds (UTC).
struct WidgetTaskRecord {
    QUuid id;
    QString widgetID;
    QString widgetName; // the widget's display name when the run started
    QString commandID;
    QString commandName; // the command's localized name when the run started
    std::optional<QStringList> outputTypes;
    std::optional<bool> showResultURL;
    QString sourceURL; // absolute string of the source media's URL
    std::optional<QString> sourceKind; // "video" or "image"
    QDateTime createdAt;
    QDateTime updatedAt; // when the phase last changed
    std::optional<QString> remoteTaskID;
    WidgetTaskPhase phase = WidgetTaskPhase::uploading;
    qint64 progress = 0; // percent
    std::optional<QString> outputPath;
    std::optional<QString> outputURLString;
    std::optional<QString> errorMessage;
    // For a failed, interrupted or expired run: the active phase it was in when it stopped (where the timeline
    // marks the failure). Runs stored before it was kept have none.
    std::optional<WidgetTaskPhase> failedPhase;
    std::optional<WidgetTaskInput> input;
    std::optional<qint64> queuePosition; // 1 means next
    std::optional<qint64> estimatedWaitSeconds;
    // The submission as it was sent and the idempotency key it went with, written before it leaves. While the
    // service's answer is unknown (the program died, the connection dropped), asking again with the same key
    // cannot make a second, charged task.
    std::optional<QString> submissionKey;
    std::optional<QJsonObject> submission;

    QJsonObject toJSON() const;
    // Strict: a required member missing or mistyped, an unknown phase or a date in another form fails.
    static std::optional<WidgetTaskRecord> fromJSON(const QJsonValue &value);

    // The remote result address that may be offered for copying: only for a completed run with a media output
    // whose command wants it shown, and only an http(s) address with a host. Looks the command up among the
    // installed widgets (WidgetRegistry::shared(), or the given list).
    std::optional<QString> copyableMediaResultURL() const;
    std::optional<QString> copyableMediaResultURL(const QList<WidgetManifest> &installed) const;
    // "Queued · 2 ahead · ~45s" while the backend holds the task in its queue; nothing otherwise.
    std::optional<QString> queueText() const;

    friend bool operator==(const WidgetTaskRecord &, const WidgetTaskRecord &) = default;
};

// Record ids in their canonical form: upper-case, hyphenated, no braces. Either letter case reads.
QString widgetTaskUUIDString(const QUuid &id);
std::optional<QUuid> widgetTaskUUIDFromString(const QString &text);
