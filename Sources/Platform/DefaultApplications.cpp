#include "Platform/DefaultApplications.h"

#include "Platform/Dispatch.h"

#include <QFile>
#include <QMimeDatabase>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <memory>
#include <vector>

namespace DefaultApplications {

namespace {

constexpr int xdgMimeTimeoutMs = 10000;

struct RunResult {
    bool ok = false;
    QString output;
    std::optional<Failure> failure;
};

// How many queries run side by side: xdg-mime is a shell script that takes a second or more on a busy machine,
// and an entry names twenty types.
constexpr int parallelQueries = 8;

RunResult finishXdgMime(QProcess &process)
{
    RunResult result;
    if (!process.waitForStarted()) {
        result.failure = Failure{Failure::Kind::notStarted, QStringLiteral("xdg-mime"), process.errorString()};
        return result;
    }
    if (!process.waitForFinished(xdgMimeTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.failure = Failure{Failure::Kind::timedOut, QStringLiteral("xdg-mime"), QString()};
        return result;
    }
    result.output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString message = QString::fromUtf8(process.readAllStandardError()).trimmed();
        result.failure = Failure{Failure::Kind::failed, QStringLiteral("xdg-mime"),
                                 message.isEmpty() ? QStringLiteral("status %1").arg(process.exitCode()) : message};
        return result;
    }
    result.ok = true;
    return result;
}

RunResult runXdgMime(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdg-mime"), arguments);
    return finishXdgMime(process);
}

// Each type's default application, in the order of `types` (empty where the query failed), a few queries at once.
QStringList defaultsFor(const QStringList &types)
{
    QStringList defaults;
    for (qsizetype start = 0; start < types.size(); start += parallelQueries) {
        std::vector<std::unique_ptr<QProcess>> running;
        for (qsizetype i = start; i < std::min(types.size(), start + parallelQueries); ++i) {
            running.push_back(std::make_unique<QProcess>());
            running.back()->start(QStringLiteral("xdg-mime"),
                                  {QStringLiteral("query"), QStringLiteral("default"), types.at(i)});
        }
        for (const auto &process : running) {
            const RunResult result = finishXdgMime(*process);
            defaults.append(result.ok ? result.output : QString());
        }
    }
    return defaults;
}

} // namespace

QStringList entryMimeTypes(const QString &entryID)
{
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entryID);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (inMainGroup && line.startsWith(QLatin1String("MimeType=")))
            return line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    return {};
}

QList<QStringList> registrationGroups(const QStringList &entryTypes)
{
    QStringList images;
    QStringList videos;
    for (const QString &type : entryTypes) {
        if (type.startsWith(QLatin1String("image/")))
            images.append(type);
        else if (type.startsWith(QLatin1String("video/")) && type != QLatin1String("video/webm"))
            videos.append(type);
    }
    QList<QStringList> groups;
    if (!images.isEmpty())
        groups.append(images);
    if (!videos.isEmpty())
        groups.append(videos);
    if (QMimeDatabase().mimeTypeForName(QStringLiteral("video/webm")).isValid())
        groups.append(QStringList{QStringLiteral("video/webm")});
    return groups;
}

QString defaultFor(const QString &mimeType)
{
    return defaultsFor({mimeType}).constFirst();
}

QString Failure::logText() const
{
    switch (kind) {
    case Kind::notInstalled:
        return QStringLiteral("The desktop entry %1 is not installed.").arg(subject);
    case Kind::notStarted:
        return QStringLiteral("xdg-mime could not be started: %1").arg(detail);
    case Kind::timedOut:
        return QStringLiteral("xdg-mime did not answer in time");
    case Kind::failed:
        return QStringLiteral("xdg-mime failed: %1").arg(detail);
    case Kind::overridden:
        return QStringLiteral("The desktop still opens %1 with %2.")
            .arg(subject, detail.isEmpty() ? QStringLiteral("no application") : detail);
    }
    return QString();
}

std::optional<Failure> makeDefault(const QString &entryID)
{
    const QList<QStringList> groups = registrationGroups(entryMimeTypes(entryID));
    if (groups.isEmpty() || groups.first().isEmpty() || !groups.first().first().startsWith(QLatin1String("image/")))
        return Failure{Failure::Kind::notInstalled, entryID, QString()};
    std::optional<Failure> firstError;
    for (const QStringList &group : groups) {
        const RunResult result = runXdgMime(QStringList{QStringLiteral("default"), entryID} + group);
        if (!result.ok && !firstError)
            firstError = result.failure;
    }
    if (firstError)
        return firstError;
    // Read every type back: another desktop's list may override ours, and an entry the desktop cannot run is
    // never named.
    QStringList types;
    for (const QStringList &group : groups)
        types += group;
    const QStringList current = defaultsFor(types);
    for (qsizetype i = 0; i < types.size(); ++i) {
        if (current.at(i) != entryID)
            return Failure{Failure::Kind::overridden, types.at(i), current.at(i)};
    }
    return std::nullopt;
}

bool isDefaultImageViewer(const QString &entryID)
{
    QStringList images;
    for (const QString &type : entryMimeTypes(entryID)) {
        if (type.startsWith(QLatin1String("image/")))
            images.append(type);
    }
    if (images.isEmpty())
        return false;
    const QStringList current = defaultsFor(images);
    return std::all_of(current.begin(), current.end(), [&](const QString &entry) { return entry == entryID; });
}

void makeDefault(QObject *context, std::function<void(std::optional<Failure>)> completion)
{
    QPointer<QObject> guard(context);
    Dispatch::background([guard, completion] {
        const std::optional<Failure> error = makeDefault(desktopEntryID);
        Dispatch::main(guard.data(), [completion, error] { completion(error); });
    });
}

void isDefaultImageViewer(QObject *context, std::function<void(bool)> completion)
{
    QPointer<QObject> guard(context);
    Dispatch::background([guard, completion] {
        const bool isDefault = isDefaultImageViewer(desktopEntryID);
        Dispatch::main(guard.data(), [completion, isDefault] { completion(isDefault); });
    });
}

} // namespace DefaultApplications
