#pragma once

// What the home, history, preferences, widget and document journeys share beyond Journey.h: reading a word a page
// or a picture paints off the screen (tesseract), a preview history written before launch, a picture to select.

#include "Journey.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

namespace Journeys::Windows {

// Where a word (or the first word of a phrase) stands on a picture of the screen taken at `origin`: read by
// tesseract from the picture doubled in size (ImageMagick's resampling, which reads better than a bilinear one),
// then from its negative, as light text on the dark panels can slip past the first reading. Case counts.
inline std::optional<QRect> findText(const QImage &picture, const QString &word, const QPoint &origin = {})
{
    if (picture.isNull())
        return std::nullopt;
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("screen.png"));
    const QString scaled = folder.filePath(QStringLiteral("scaled.png"));
    picture.save(source);
    const QString wanted = word.section(QLatin1Char(' '), 0, 0);
    const QList<QStringList> readings{{QStringLiteral("-resize"), QStringLiteral("200%")},
                                      {QStringLiteral("-resize"), QStringLiteral("200%"), QStringLiteral("-colorspace"),
                                       QStringLiteral("Gray"), QStringLiteral("-negate")}};
    for (const QStringList &preparation : readings) {
        if (!Journey::run(QStringLiteral("convert"), QStringList{source} + preparation + QStringList{scaled}, 60000))
            continue;
        // One thread: the journeys run on a loaded machine, where tesseract's own threads only slow it down.
        const std::optional<QString> table = Journey::run(
            QStringLiteral("env"), {QStringLiteral("OMP_THREAD_LIMIT=1"), QStringLiteral("tesseract"), scaled,
                                    QStringLiteral("-"), QStringLiteral("--psm"), QStringLiteral("11"),
                                    QStringLiteral("tsv")},
            180000);
        for (const QString &line : table.value_or(QString()).split(QLatin1Char('\n'))) {
            const QStringList cells = line.split(QLatin1Char('\t'));
            if (cells.size() < 12 || cells[0] != QLatin1String("5") || !cells[11].trimmed().contains(wanted))
                continue;
            const QRect doubled(cells[6].toInt(), cells[7].toInt(), cells[8].toInt(), cells[9].toInt());
            return QRect(doubled.x() / 2, doubled.y() / 2, doubled.width() / 2, doubled.height() / 2).translated(origin);
        }
    }
    return std::nullopt;
}

// The words of one short line of text in `picture` (a header, a label), read as one line at four times its size:
// short words a page-wide reading misses (two capitals) are read this way.
inline QString readLine(const QImage &picture)
{
    if (picture.isNull())
        return {};
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("line.png"));
    const QString scaled = folder.filePath(QStringLiteral("scaled.png"));
    picture.save(source);
    if (!Journey::run(QStringLiteral("convert"), {source, QStringLiteral("-resize"), QStringLiteral("400%"), scaled},
                      60000))
        return {};
    return Journey::run(QStringLiteral("env"), {QStringLiteral("OMP_THREAD_LIMIT=1"), QStringLiteral("tesseract"), scaled,
                                                QStringLiteral("-"), QStringLiteral("--psm"), QStringLiteral("7")},
                        180000)
        .value_or(QString())
        .simplified();
}

// A PNG of one colour, for a picture beside a document in a selection.
inline QByteArray png(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A preview history holding `items` (kind name as the store writes it, absolute path), one record each, the first
// the newest, as the program finds it at launch: local items are stored as encoded file URLs.
inline QByteArray historyFile(const QList<std::pair<QString, QString>> &items)
{
    QJsonArray records;
    int age = 60;
    // All of today, so one group holds them all (the journeys place cards by the first group's grid): just after
    // midnight they are dated a little ahead.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime newest = now.time() < QTime(0, 30) ? QDateTime(now.date(), QTime(0, 30)) : now;
    for (const auto &[kind, path] : items) {
        const QJsonObject item{{QStringLiteral("kind"), kind},
                               {QStringLiteral("value"), QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded())}};
        records.append(QJsonObject{
            {QStringLiteral("timestamp"), newest.toUTC().addSecs(-age).toString(Qt::ISODate)},
            {QStringLiteral("selectedText"), QStringLiteral("journey")},
            {QStringLiteral("items"), QJsonArray{item}}});
        age += 60;
    }
    return QJsonDocument(records).toJson();
}

// Gives `window` the focus, as a click on it would.
inline void activate(const QString &window)
{
    Journey::run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
}

} // namespace Journeys::Windows
