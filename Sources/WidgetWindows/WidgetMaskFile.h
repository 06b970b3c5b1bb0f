#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// Where painted masks are kept ("Widget Masks" in the application's data folder) and the one place they are
// written. A written mask is never removed by the program. Safe from any thread.
namespace WidgetMaskFile {

struct WriteResult {
    std::optional<QUrl> url; // the new file, when it was written
    QString error; // the reason, shown to the user, when it was not
};

QString folder();
// Writes `png` to a new "mask-<UUID>.png" in `folder` (created when missing) through SafeFile: checked,
// synced and renamed into place, never through a link.
WriteResult write(const QByteArray &png, const QString &folder = WidgetMaskFile::folder());

} // namespace WidgetMaskFile
