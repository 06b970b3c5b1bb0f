#pragma once

#include <QImage>
#include <QPoint>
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
// 320 × 180 H.264, `seconds` at 30 frames a second with a key frame every 2 s; frame n is grey with luma
// 16 + 2·(n mod 100).
QString frameIndexed(const QString &name = QStringLiteral("indexed"), double seconds = 3.0);
// The frame number (mod 100) a picture of frameIndexed() shows at `point`, read back from its grey.
int frameIndexAt(const QImage &picture, const QPoint &point);
// 192 × 108 H.264 whose left half is red and right half blue, with the container's "rotate" tag set to `degrees`
// (ffmpeg 5.1 shows rotate=90 with the blue half on top).
QString halvesTurned(int degrees);
// Two seconds of 30 fps H.264 in Matroska whose header declares 2,147,483 s: the Segment's Duration element (ID
// 0x4489, a float in milliseconds at the default time scale) rewritten in place. The system player accepts the
// claim and plays the two seconds. Made anew at each call.
QString lyingMatroska(const QString &name = QStringLiteral("liar"));
// Five seconds of 30 fps H.264 in MP4 whose movie header declares 2,147,483 s: the duration of "mvhd" (version 0,
// ffmpeg's time scale of 1000) rewritten in place; the track's own tables still hold the five seconds.
QString lyingMP4();

} // namespace VideoClips
