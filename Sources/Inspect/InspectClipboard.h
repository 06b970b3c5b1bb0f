#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class QMimeData;

// The clipboard as the inspector's paste reads it, shared with the home and video compare windows.
namespace InspectClipboard {

// The image types a paste takes, in order of preference.
QStringList imageTypes();
// The clipboard's text when not empty, else the first URL on it; not trimmed.
std::optional<QString> text(const QMimeData *data);
// The first image on the clipboard re-encoded as PNG, written as "TobrelClipboard/clipboard-<UUID>.png" in the
// private temporary folder; nothing when there is no image, it does not decode or the file cannot be written.
std::optional<QString> materializeImage(const QMimeData *data);
// Writes a pasted image's PNG bytes into the clipboard folder under a new name; the path, or nothing.
std::optional<QString> writeClipboardFile(const QByteArray &png);

} // namespace InspectClipboard
