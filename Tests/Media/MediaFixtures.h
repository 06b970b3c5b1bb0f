#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

// Image and video files for the media tests, made at run time in the test's temporary home.
namespace MediaFixtures {

// An image split in a left and a right colour, so orientation can be read back from its pixels.
QImage twoColourImage(const QSize &size, const QColor &left = Qt::red, const QColor &right = Qt::blue);

// JPEG bytes, declaring `dpi` in their JFIF header (0: units "none").
QByteArray jpegBytes(const QImage &image, int dpi = 72, int quality = 90);
// PNG bytes with a pHYs chunk for `dpi` (0: no pHYs chunk at all).
QByteArray pngBytes(const QImage &image, int dpi = 0);
// JPEG bytes with an EXIF block right after the JFIF header that holds the orientation tag (1–8) and, when
// xResolution is positive, XResolution and ResolutionUnit (2 = inch, 3 = centimetre).
QByteArray withExif(const QByteArray &jpeg, int orientation, double xResolution = 0, int resolutionUnit = 2);
// A little-endian TIFF declaring `dpi` per inch.
QByteArray tiffBytes(const QImage &image, int dpi);

// HEIC through libheif's HEVC encoder; false when this machine has none.
bool writeHeic(const QString &path, const QImage &image);
bool canEncodeHeic();
// AVIF through libheif's AV1 encoder; false when this machine has none.
bool writeAvif(const QString &path, const QImage &image);

// Runs ffmpeg with "-v error -y" and the arguments; true when it produced `output`.
bool ffmpeg(const QStringList &arguments, const QString &output);
// A short test-pattern clip.
bool makeVideo(const QString &path, const QSize &size, double seconds = 1.0, const QStringList &extra = {});
// A 192 × 108 H.264 clip of one second, and the same stream marked as turned a quarter (shown 108 × 192); made once
// per test run and shared, since each ffmpeg run costs most of a second.
QString plainClip();
QString portraitClip();
// An animated GIF of a few frames.
bool makeAnimatedGif(const QString &path, const QSize &size);

// A GIF of a few dozen bytes whose logical screen is `screen` (one 1 × 1 frame): a reader that allocates the
// screen takes width × height × 4 bytes for it.
QByteArray gifBomb(const QSize &screen);
// A copy of fixtures/heic-declares-16384.heic (386 bytes): a 64 x 64 HEIC whose "ispe" property declares
// 16384 x 16384 pixels, what a decoder believing it would allocate.
QString heicBomb(const QString &name);
// This process's peak resident size so far, in bytes.
qint64 peakResidentBytes();

QString write(const QString &name, const QByteArray &bytes);
QString folder();

} // namespace MediaFixtures
