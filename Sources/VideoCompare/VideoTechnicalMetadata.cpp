#include "VideoCompare/VideoTechnicalMetadata.h"

#include <QHash>

namespace {

constexpr quint32 fourCC(const char (&text)[5])
{
    return (quint32(quint8(text[0])) << 24) | (quint32(quint8(text[1])) << 16) | (quint32(quint8(text[2])) << 8)
        | quint32(quint8(text[3]));
}

QString nameFromTable(quint32 code, const QHash<QString, QString> &table)
{
    const QString text = VideoTechnicalMetadata::fourCCString(code);
    const auto found = table.constFind(text);
    return found != table.constEnd() ? *found : text.trimmed();
}

} // namespace

QString VideoTechnicalMetadata::fourCCString(quint32 code)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const quint8 byte = quint8(code >> shift);
        if (byte > 127)
            return QStringLiteral("0x") + QStringLiteral("%1").arg(code, 8, 16, QLatin1Char('0')).toUpper();
        text += QChar(byte);
    }
    return text;
}

QString VideoTechnicalMetadata::videoCodecName(quint32 code)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("avc1"), QStringLiteral("H.264 / AVC")},
        {QStringLiteral("avc3"), QStringLiteral("H.264 / AVC")},
        {QStringLiteral("hvc1"), QStringLiteral("H.265 / HEVC")},
        {QStringLiteral("hev1"), QStringLiteral("H.265 / HEVC")},
        {QStringLiteral("vp09"), QStringLiteral("VP9")},
        {QStringLiteral("av01"), QStringLiteral("AV1")},
        {QStringLiteral("mp4v"), QStringLiteral("MPEG-4 Part 2")},
        {QStringLiteral("apch"), QStringLiteral("ProRes 422 HQ")},
        {QStringLiteral("apcn"), QStringLiteral("ProRes 422")},
        {QStringLiteral("apcs"), QStringLiteral("ProRes 422 LT")},
        {QStringLiteral("apco"), QStringLiteral("ProRes 422 Proxy")},
        {QStringLiteral("ap4h"), QStringLiteral("ProRes 4444")},
        {QStringLiteral("ap4x"), QStringLiteral("ProRes 4444")},
        {QStringLiteral("dvh1"), QStringLiteral("Dolby Vision")},
        {QStringLiteral("dvhe"), QStringLiteral("Dolby Vision")},
        {QStringLiteral("jpeg"), QStringLiteral("Motion JPEG")},
    };
    return nameFromTable(code, names);
}

QString VideoTechnicalMetadata::audioCodecName(quint32 code)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("mp4a"), QStringLiteral("AAC")},
        {QStringLiteral("ac-3"), QStringLiteral("AC-3")},
        {QStringLiteral("ec-3"), QStringLiteral("E-AC-3")},
        {QStringLiteral("alac"), QStringLiteral("ALAC")},
        {QStringLiteral("lpcm"), QStringLiteral("LPCM")},
        {QStringLiteral("sowt"), QStringLiteral("LPCM")},
        {QStringLiteral("twos"), QStringLiteral("LPCM")},
        {QStringLiteral("opus"), QStringLiteral("Opus")},
        {QStringLiteral("flac"), QStringLiteral("FLAC")},
    };
    return nameFromTable(code, names);
}

quint32 VideoTechnicalMetadata::codeForCodecName(const QString &codecName, const QString &profile)
{
    static const QHash<QString, quint32> codes = {
        {QStringLiteral("h264"), fourCC("avc1")},
        {QStringLiteral("hevc"), fourCC("hvc1")},
        {QStringLiteral("vp9"), fourCC("vp09")},
        {QStringLiteral("av1"), fourCC("av01")},
        {QStringLiteral("mpeg4"), fourCC("mp4v")},
        {QStringLiteral("mjpeg"), fourCC("jpeg")},
        {QStringLiteral("aac"), fourCC("mp4a")},
        {QStringLiteral("ac3"), fourCC("ac-3")},
        {QStringLiteral("eac3"), fourCC("ec-3")},
        {QStringLiteral("alac"), fourCC("alac")},
        {QStringLiteral("opus"), fourCC("opus")},
        {QStringLiteral("flac"), fourCC("flac")},
    };
    static const QHash<QString, quint32> proResProfiles = {
        {QStringLiteral("hq"), fourCC("apch")},
        {QStringLiteral("standard"), fourCC("apcn")},
        {QStringLiteral("lt"), fourCC("apcs")},
        {QStringLiteral("proxy"), fourCC("apco")},
        {QStringLiteral("4444"), fourCC("ap4h")},
        {QStringLiteral("4444 xq"), fourCC("ap4x")},
        {QStringLiteral("4444xq"), fourCC("ap4x")},
    };
    const QString name = codecName.toLower();
    if (name == QLatin1String("prores"))
        return proResProfiles.value(profile.toLower(), 0);
    if (name.startsWith(QLatin1String("pcm_")))
        return fourCC("lpcm");
    return codes.value(name, 0);
}
