#include "Detection/DetectedPath.h"

#include <array>

namespace {

constexpr std::array<const char *, 17> kindNames = {
    "localImage",    "remoteImage",        "localVideo",           "remoteVideo", "localMarkdown", "remoteMarkdown",
    "localText",     "remoteText",         "localPDF",             "remotePDF",   "webPage",       "localOther",
    "remoteOther",   "localFolder",        "unresolvedFilename",   "unresolvedRelativePath",       "invalid",
};

} // namespace

DetectedPath::DetectedPath(Kind kind, const QUrl &url)
{
    if (!carriesURL(kind))
        return;
    m_kind = kind;
    m_url = url;
}

DetectedPath::DetectedPath(Kind kind, const QString &text)
{
    if (!isUnresolved(kind))
        return;
    m_kind = kind;
    m_text = text;
}

DetectedPath DetectedPath::unresolvedFilename(const QString &text)
{
    return DetectedPath(Kind::unresolvedFilename, text);
}

DetectedPath DetectedPath::unresolvedRelativePath(const QString &text)
{
    return DetectedPath(Kind::unresolvedRelativePath, text);
}

std::optional<QUrl> DetectedPath::url() const
{
    if (!carriesURL(m_kind))
        return std::nullopt;
    return m_url;
}

QString DetectedPath::text() const
{
    return isUnresolved(m_kind) ? m_text : QString();
}

QString DetectedPath::deduplicationKey() const
{
    if (carriesURL(m_kind))
        return m_url.toString(QUrl::FullyEncoded);
    if (isUnresolved(m_kind))
        return m_text;
    return QString();
}

bool DetectedPath::isLocal(Kind kind)
{
    switch (kind) {
    case Kind::localImage:
    case Kind::localVideo:
    case Kind::localMarkdown:
    case Kind::localText:
    case Kind::localPDF:
    case Kind::localOther:
    case Kind::localFolder:
        return true;
    default:
        return false;
    }
}

QString DetectedPath::kindName(Kind kind)
{
    return QString::fromLatin1(kindNames[size_t(kind)]);
}

bool operator==(const DetectedPath &a, const DetectedPath &b)
{
    return a.m_kind == b.m_kind && a.m_url == b.m_url && a.m_text == b.m_text;
}
