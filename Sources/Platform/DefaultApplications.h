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

// The MimeType list of the installed desktop entry with this id; empty when none is installed.
QStringList entryMimeTypes(const QString &entryID = desktopEntryID);
// The types registered together, one xdg-mime call each: the entry's image types; its other video types;
// "video/webm" when the MIME database knows it.
QList<QStringList> registrationGroups(const QStringList &entryTypes);

// The desktop entry that opens the type (xdg-mime query default), empty when none. Blocking.
QString defaultFor(const QString &mimeType);
// Blocking: each group registered with one xdg-mime call, then every type read back. The first error, or nothing.
std::optional<QString> makeDefault(const QString &entryID = desktopEntryID);
// Blocking: whether our entry opens every image type of the entry.
bool isDefaultImageViewer(const QString &entryID = desktopEntryID);

// The same off the main thread; the completion runs on the main thread while `context` exists.
void makeDefault(QObject *context, std::function<void(std::optional<QString> error)> completion);
void isDefaultImageViewer(QObject *context, std::function<void(bool)> completion);

} // namespace DefaultApplications
