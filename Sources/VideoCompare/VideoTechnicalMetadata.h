#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The technical facts of one video that the information panel shows: frame rate, codec names and video bit rate.
// Kept in memory only, one optional entry per item of the video window.
struct VideoTechnicalMetadata {
    std::optional<float> fps;
    std::optional<QString> videoCodec;
    std::optional<QString> audioCodec;
    std::optional<float> videoBitrate;

    // A four-character code, most significant byte first; "0x%08X" when a byte is not ASCII.
    static QString fourCCString(quint32 code);
    // Display names of the codes of video and audio sample entries; an unknown code gives its text, trimmed.
    static QString videoCodecName(quint32 code);
    static QString audioCodecName(quint32 code);
    // The code a container without sample-entry codes (Matroska, WebM) stands for, from the decoder's codec name
    // (and, for ProRes, its profile); 0 when there is no such code.
    static quint32 codeForCodecName(const QString &codecName, const QString &profile = {});
};
