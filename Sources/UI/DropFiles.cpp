#include "UI/DropFiles.h"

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
    // Keep the extension when the name must be shortened.
    while (cleaned.toUtf8().size() > 200) {
        const QString suffix = QFileInfo(cleaned).suffix();
        const qsizetype keep = suffix.isEmpty() ? cleaned.size() - 1 : cleaned.size() - suffix.size() - 2;
        cleaned = suffix.isEmpty() ? cleaned.left(keep) : cleaned.left(keep) + QLatin1Char('.') + suffix;
    }
    if (cleaned.isEmpty() || cleaned == QLatin1String(".") || cleaned == QLatin1String(".."))
        return fallback;
    return cleaned;
}

namespace {

std::optional<QFile *> createNew(const QString &folder, const QString &name, QFile &file)
{
    const QFileInfo info(name);
    const QString stem = info.completeBaseName().isEmpty() ? name : info.completeBaseName();
    const QString suffix = info.completeBaseName().isEmpty() ? QString() : info.suffix();
    for (int attempt = 1; attempt < 1000; ++attempt) {
        QString candidate = attempt == 1 ? name
                                         : stem + QStringLiteral(" %1").arg(attempt) +
                                               (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        const QString path = QDir(folder).filePath(candidate);
        // The path must stay inside the folder.
        if (QFileInfo(path).absolutePath() != QFileInfo(folder).absoluteFilePath())
            return std::nullopt;
        file.setFileName(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return &file;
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
    QFile file;
    if (!createNew(folder, name, file))
        return std::nullopt;
    if (file.write(contents) != contents.size() || !file.flush()) {
        file.close();
        file.remove();
        return std::nullopt;
    }
    file.close();
    return file.fileName();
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

    QFile out;
    if (!createNew(folder, name, out))
        return std::nullopt;
    DiskSpace::Budget budget(folder, keepFreeBytes);
    const auto write = [&out, &budget](const QByteArray &chunk) {
        return budget.take(chunk.size()) && out.write(chunk) == chunk.size();
    };
    const auto discard = [&out] {
        out.close();
        out.remove();
        return std::nullopt;
    };

    if (local) {
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(1 << 20);
            if (chunk.isEmpty() || !write(chunk))
                return discard();
        }
        if (!out.flush())
            return discard();
        out.close();
        return out.fileName();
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
    if (!received || !out.flush())
        return discard();
    out.close();
    return out.fileName();
}

} // namespace DropFiles
