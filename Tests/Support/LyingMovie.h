#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

// MP4s whose movie header lies about their length, as some recorders and editors write them.
namespace LyingMovie {

// Rewrites the movie header ("mvhd", version 0) of the MP4 at `file` to claim 2,147,483,000 units of its time scale
// (some 25 days at 1000 a second) whatever its tracks hold, which keep the truth. With `timeScale`, only a header of
// that scale is rewritten. False when there is no such header or the file cannot be rewritten.
inline bool claimFarMoreThanItHolds(const QString &file, std::optional<quint32> timeScale = std::nullopt)
{
    QFile mp4(file);
    if (!mp4.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = mp4.readAll();
    // "mvhd", then version and flags (4), creation and modification times (4 each), time scale (4), duration (4).
    const qsizetype at = bytes.indexOf("mvhd");
    if (at < 0 || at + 24 > bytes.size() || bytes[at + 4] != 0)
        return false;
    const auto word = [&bytes](qsizetype offset) {
        return quint32(quint8(bytes[offset])) << 24 | quint32(quint8(bytes[offset + 1])) << 16
            | quint32(quint8(bytes[offset + 2])) << 8 | quint32(quint8(bytes[offset + 3]));
    };
    if (timeScale && word(at + 16) != *timeScale)
        return false;
    const quint32 claimed = 2147483000u;
    for (int i = 0; i < 4; ++i)
        bytes[at + 20 + i] = char(claimed >> (8 * (3 - i)));
    return mp4.seek(0) && mp4.write(bytes) == bytes.size();
}

} // namespace LyingMovie
