#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

// Which application the desktop opens for a file type, and making this one the default viewer, through xdg-mime
// (the user's mimeapps.list). The types come from our installed desktop entry. A registration counts only when
// the desktop reads our entry back for every type: an entry that is not installed, or a desktop-specific
// mimeapps.list that overrides the user's, is a failure. The blocking forms run xdg-mime and wait: never call
// them on the main thread.
namespace DefaultApplications {

inline const QString desktopEntryID = QStringLiteral("tobrel.desktop");

// Why a registration failed, for the caller to put in the user's language.
struct Failure {
    enum class Kind {
        notInstalled,   // `subject`: the desktop entry id
        notStarted,     // xdg-mime could not be run; `detail`: the system's reason
        timedOut,       // xdg-mime did not answer in time
        failed,         // xdg-mime reported an error; `detail`: its message, or its exit status
        overridden,     // the desktop still opens `subject` (a type) with `detail` (an entry id, empty for none)
    };
    Kind kind = Kind::failed;
    QString subject;
    QString detail;

    bool operator==(const Failure &other) const = default;
    // An English description, for the log.
    QString logText() const;
};

// The MimeType list of the installed desktop entry with this id; empty when none is installed.
QStringList entryMimeTypes(const QString &entryID = desktopEntryID);
// The types registered together, one xdg-mime call each: the entry's image types; its other video types;
// "video/webm" when the MIME database knows it.
QList<QStringList> registrationGroups(const QStringList &entryTypes);

// The desktop entry that opens the type (xdg-mime query default), empty when none. Blocking.
QString defaultFor(const QString &mimeType);
// Blocking: each group registered with one xdg-mime call, then every type read back. The first failure, or nothing.
std::optional<Failure> makeDefault(const QString &entryID = desktopEntryID);
// Blocking: whether our entry opens every image type of the entry.
bool isDefaultImageViewer(const QString &entryID = desktopEntryID);

// The same off the main thread; the completion runs on the main thread while `context` exists.
void makeDefault(QObject *context, std::function<void(std::optional<Failure> failure)> completion);
void isDefaultImageViewer(QObject *context, std::function<void(bool)> completion);

} // namespace DefaultApplications
