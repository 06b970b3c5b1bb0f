#include "UI/DropFiles.h"

#include "Platform/SafeFile.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace DropFiles {

QString cleanFileName(const QString &name, const QString &fallback)
{
    QString base = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    QString cleaned;
    for (const QChar c : base) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c == QChar(0))
            continue;
        cleaned.append(c);
    }
    cleaned = cleaned.trimmed();
    while (cleaned.startsWith(QLatin1Char('.')))
        cleaned.remove(0, 1);
    // Keep the extension when the name must be shortened, if it is short enough to be one: a long "extension" cut
    // away would leave a hidden name, and shortening it never ended.
    constexpr int maximumBytes = 200;
    constexpr int longestExtensionBytes = 32;
    if (cleaned.toUtf8().size() > maximumBytes) {
        const qsizetype dot = cleaned.lastIndexOf(QLatin1Char('.'));
        const bool extension = dot > 0 && cleaned.mid(dot + 1).toUtf8().size() <= longestExtensionBytes;
        const QString tail = extension ? cleaned.mid(dot) : QString();
        QString base = extension ? cleaned.left(dot) : cleaned;
        const qsizetype room = maximumBytes - tail.toUtf8().size();
        // Each UTF-16 unit is at least one byte: cut to the room at once, then one character at a time from the end,
        // never leaving half a surrogate pair.
        base.truncate(room);
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
        while (base.toUtf8().size() > room) {
            const bool pair = base.size() >= 2 && base.back().isLowSurrogate() && base.at(base.size() - 2).isHighSurrogate();
            base.chop(pair ? 2 : 1);
        }
        cleaned = base + tail;
    }
    if (cleaned.isEmpty() || cleaned == QLatin1String(".") || cleaned == QLatin1String(".."))
        return fallback;
    return cleaned;
}

namespace {

// Claims a free name in the folder by creating the file exclusively (empty); its content is then written through
// SafeFile.
std::optional<QString> createNew(const QString &folder, const QString &name)
{
    const QFileInfo info(name);
    const QString stem = info.completeBaseName().isEmpty() ? name : info.completeBaseName();
    const QString suffix = info.completeBaseName().isEmpty() ? QString() : info.suffix();
    for (int attempt = 1; attempt < 1000; ++attempt) {
        QString candidate = attempt == 1 ? name
                                         : stem + QStringLiteral(" %1").arg(attempt) +
                                               (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        // Not QDir::filePath: it takes a name starting with ":" for a resource path and drops the folder.
        const QString path = folder + QLatin1Char('/') + candidate;
        // The path must stay inside the folder.
        if (QFileInfo(path).absolutePath() != QFileInfo(folder).absoluteFilePath())
            return std::nullopt;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (!QFileInfo::exists(path))
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> writeNewFile(const QString &folder, const QString &name, const QByteArray &contents)
{
    if (folder.isEmpty())
        return std::nullopt;
    const std::optional<QString> path = createNew(folder, name);
    if (!path)
        return std::nullopt;
    if (!SafeFile::write(*path, contents)) {
        QFile::remove(*path);
        return std::nullopt;
    }
    return path;
}

std::optional<QString> receivePromise(const QUrl &source, const QString &suggestedName, const QString &folder,
                                      qint64 keepFreeBytes)
{
    if (folder.isEmpty())
        return std::nullopt;
    const QString fromAddress = QFileInfo(source.path()).fileName();
    const QString name = cleanFileName(suggestedName.isEmpty() ? fromAddress : suggestedName,
                                       QStringLiteral("dropped-file"));
    const bool local = source.isLocalFile();
    const QString scheme = source.scheme().toLower();
    if (!local && scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    QFile in(local ? source.toLocalFile() : QString());
    if (local && (!QFileInfo(in.fileName()).isFile() || !in.open(QIODevice::ReadOnly)))
        return std::nullopt;

    const std::optional<QString> out = createNew(folder, name);
    if (!out)
        return std::nullopt;
    DiskSpace::Budget budget(folder, keepFreeBytes);
    // The received bytes go on the claimed file as they come, each chunk appended through SafeFile.
    const auto write = [&out, &budget](const QByteArray &chunk) {
        return budget.take(chunk.size()) && SafeFile::append(*out, chunk, 0600).ok;
    };
    const auto discard = [&out] {
        QFile::remove(*out);
        return std::nullopt;
    };

    if (local) {
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(1 << 20);
            if (chunk.isEmpty() || !write(chunk))
                return discard();
        }
        return out;
    }

    QNetworkAccessManager network;
    QNetworkRequest request(source);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Stalled for a minute: given up. The whole transfer has a day.
    request.setTransferTimeout(60 * 1000);
    QNetworkReply *reply = network.get(request);
    // Qt's reading thread waits for us past this much, so memory stays bounded whatever the server sends.
    reply->setReadBufferSize(1 << 20);
    bool failed = false;
    const auto ok = [reply] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return status >= 200 && status < 300;
    };
    const auto drain = [&] {
        if (failed)
            return;
        if (!ok()) {
            failed = true;
            reply->abort();
            return;
        }
        const QByteArray chunk = reply->readAll();
        if (!chunk.isEmpty() && !write(chunk)) {
            failed = true;
            reply->abort();
        }
    };
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(24 * 60 * 60 * 1000, &loop, [reply] { reply->abort(); });
    if (reply->isRunning())
        loop.exec();
    drain();
    const bool received = !failed && reply->error() == QNetworkReply::NoError && ok();
    delete reply;
    if (!received)
        return discard();
    return out;
}

} // namespace DropFiles
