#pragma once

#include <QString>

class UserDefaults;

// Local usage counters of the hotkey, kept in the user defaults. Nothing reads, shows or sends them. Main thread.
namespace PeekDiagnostics {

inline const QString triggers = QStringLiteral("com.tobrel.diagnostics.triggers");
inline const QString unrecognizedSelections = QStringLiteral("com.tobrel.diagnostics.unrecognizedSelections");
inline const QString missingFiles = QStringLiteral("com.tobrel.diagnostics.missingFiles");
inline const QString loadFailures = QStringLiteral("com.tobrel.diagnostics.loadFailures");
inline const QString inspectTransitions = QStringLiteral("com.tobrel.diagnostics.inspectTransitions");
inline const QString successfulPreviews = QStringLiteral("com.tobrel.diagnostics.successfulPreviews");
inline const QString totalFirstFrameLatency = QStringLiteral("com.tobrel.diagnostics.totalFirstFrameLatency");

UserDefaults &defaults();
void increment(const QString &counter);
void recordSuccess(double latency);

// Appends "<UTC time>: <message>" to debug_marker.txt in the application's folder when that folder exists. Best
// effort, through SafeFile: a link, FIFO or device at that name is left alone.
void writeMarker(const QString &message);
QString markerFilePath();

} // namespace PeekDiagnostics
