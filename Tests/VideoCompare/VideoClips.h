#pragma once

#include <QString>
#include <QStringList>

// Small clips made by ffmpeg once per test run, in the test's temporary home.
namespace VideoClips {

// Runs ffmpeg with "-v error -y", the arguments and then `output`; true when the file was made.
bool make(const QStringList &arguments, const QString &output);
// 192 × 108 H.264 with AAC sound, `seconds` long at 30 frames a second, each frame showing its number.
QString landscape(const QString &name = QStringLiteral("landscape"), double seconds = 1.0);
// The landscape clip stream-copied with a quarter-turn display matrix.
QString portrait();
QString audioOnly();
// H.264 in Matroska: no sample-entry codes.
QString matroska();

} // namespace VideoClips
