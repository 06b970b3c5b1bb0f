#include "Inspect/InspectWidgetResults.h"

#include "Core/LanguageService.h"
#include "WidgetTasks/WidgetTaskManager.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>

#include <algorithm>

namespace InspectWidgetResults {
namespace {

bool hasTextExtension(const QString &name)
{
    const QString extension = QFileInfo(name).suffix().toLower();
    return extension == QLatin1String("txt") || extension == QLatin1String("text") ||
           extension == QLatin1String("md") || extension == QLatin1String("markdown");
}

// A file's identity for finding it among the items: its cleaned path.
QString standardizedPath(const QUrl &url)
{
    return url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
}

std::optional<QUrl> parsedSource(const WidgetTaskRecord &record)
{
    const QUrl url(record.sourceURL, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    return url;
}

// The first item whose URL is written exactly as the source; another spelling of the same file does not count.
std::optional<int> sourceIndex(const ImageInspectSession &session, const QUrl &source)
{
    const QString text = source.toString(QUrl::FullyEncoded);
    for (int i = 0; i < session.infos.size(); ++i)
        if (session.infos[i].url().toString(QUrl::FullyEncoded) == text)
            return i;
    return std::nullopt;
}

void select(ImageInspectSession &session, int index)
{
    session.mode = ImageInspectSession::Mode::browse;
    session.compareIndices.reset();
    session.focusedIndex = index;
}

} // namespace

QList<WidgetTaskRecord> takeNewCompletions(const QList<WidgetTaskRecord> &records, QSet<QUuid> &handled)
{
    QList<WidgetTaskRecord> completions;
    for (const WidgetTaskRecord &record : records)
        if (record.phase == WidgetTaskPhase::completed && !handled.contains(record.id))
            completions.append(record);
    for (const WidgetTaskRecord &record : std::as_const(completions))
        handled.insert(record.id);
    return completions;
}

QList<InspectResultStep> applyCompletions(ImageInspectSession &session, const QList<WidgetTaskRecord> &completions,
                                          const std::function<bool(const WidgetTaskRecord &, const QUrl &)> &isText)
{
    QList<WidgetTaskRecord> ordered = completions;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const WidgetTaskRecord &a, const WidgetTaskRecord &b) { return a.updatedAt < b.updatedAt; });
    QList<InspectResultStep> steps;
    for (const WidgetTaskRecord &record : std::as_const(ordered)) {
        if (!record.outputPath)
            continue;
        const QUrl output = QUrl::fromLocalFile(*record.outputPath);
        const std::optional<QUrl> source = parsedSource(record);
        if (!source)
            continue;
        const std::optional<int> from = sourceIndex(session, *source);
        if (!from)
            continue;
        if (isText && isText(record, output)) {
            steps.append({InspectResultStep::Kind::text, *from, record.id, output});
            continue;
        }
        const QString outputPath = standardizedPath(output);
        const auto present = std::find_if(session.infos.begin(), session.infos.end(), [&](const MediaInfo &item) {
            return item.url().isLocalFile() && standardizedPath(item.url()) == outputPath;
        });
        if (present != session.infos.end()) {
            const int index = int(present - session.infos.begin());
            select(session, index);
            steps.append({InspectResultStep::Kind::selected, index, record.id, output});
            continue;
        }
        const int index = session.insertDerivedItem(MediaInfo(output, true, MediaInfo::Kind::image), *from);
        select(session, index);
        steps.append({InspectResultStep::Kind::inserted, index, record.id, output});
    }
    return steps;
}

std::optional<WidgetTaskRecord> completedRecord(const QList<WidgetTaskRecord> &records, const QUrl &item)
{
    if (!item.isLocalFile())
        return std::nullopt;
    const QString path = standardizedPath(item);
    for (const WidgetTaskRecord &record : records)
        if (record.phase == WidgetTaskPhase::completed && record.outputPath &&
            QDir::cleanPath(*record.outputPath) == path)
            return record;
    return std::nullopt;
}

bool hasSource(const WidgetTaskRecord &record, const QUrl &url)
{
    const std::optional<QUrl> source = parsedSource(record);
    return source && WidgetTaskManager::isSameMedia(*source, url);
}

std::optional<std::pair<int, int>> widgetComparePair(const ImageInspectSession &session, int focused,
                                                     const QList<WidgetTaskRecord> &records)
{
    if (focused < 0 || focused >= session.infos.size())
        return std::nullopt;
    const QList<int> images = session.imageIndices();
    const QUrl item = session.infos[focused].url();
    if (const std::optional<WidgetTaskRecord> completed = completedRecord(records, item))
        if (const std::optional<QUrl> source = parsedSource(*completed))
            for (int i : images)
                if (WidgetTaskManager::isSameMedia(session.infos[i].url(), *source))
                    return std::pair(i, focused);
    for (const WidgetTaskRecord &record : records) {
        if (record.phase != WidgetTaskPhase::completed || !record.outputPath || !hasSource(record, item))
            continue;
        const QUrl output = QUrl::fromLocalFile(*record.outputPath);
        for (int i : images)
            if (WidgetTaskManager::isSameMedia(session.infos[i].url(), output))
                return std::pair(focused, i);
    }
    return std::nullopt;
}

bool isPlainTextWidgetResult(const WidgetTaskRecord &record, const QUrl &output, const QList<WidgetManifest> &installed)
{
    const QString name = output.path();
    if (hasTextExtension(name))
        return true;
    if (!QFileInfo(name).suffix().isEmpty()) {
        static const QMimeDatabase database;
        const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        if (!type.isDefault() && type.name().startsWith(QLatin1String("image/")))
            return false;
    }
    if (record.outputTypes && record.outputTypes->contains(QLatin1String("text")))
        return true;
    const auto widget = std::find_if(installed.begin(), installed.end(),
                                     [&](const WidgetManifest &m) { return m.id == record.widgetID; });
    if (widget == installed.end())
        return false;
    const auto command = std::find_if(widget->commands.begin(), widget->commands.end(),
                                      [&](const WidgetCommand &c) { return c.id == record.commandID; });
    return command != widget->commands.end() && command->outputs.contains(QLatin1String("text"));
}

QList<QUrl> textResultFiles(const QUrl &output)
{
    const QString path = output.toLocalFile();
    const QFileInfo info(path);
    if (!info.isDir())
        return {output};
    // Hidden entries are left out; an unreadable folder lists nothing.
    QStringList names = QDir(path).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    names.erase(std::remove_if(names.begin(), names.end(), [](const QString &n) { return !hasTextExtension(n); }),
                names.end());
    // The C locale ignores the numeric mode, so the order falls back to English there.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    // Names compare without their extension first, so "result.txt" comes before "result 2.txt".
    std::stable_sort(names.begin(), names.end(), [&collator](const QString &a, const QString &b) {
        const int stems = collator.compare(QFileInfo(a).completeBaseName(), QFileInfo(b).completeBaseName());
        return stems != 0 ? stems < 0 : collator.compare(a, b) < 0;
    });
    QList<QUrl> files;
    for (const QString &name : std::as_const(names))
        files.append(QUrl::fromLocalFile(QDir(path).filePath(name)));
    return files;
}

QList<WidgetTaskRecord> takeNewFailures(const QList<WidgetTaskRecord> &records, const ImageInspectSession &session,
                                        QSet<QUuid> &announced)
{
    QList<WidgetTaskRecord> failures;
    for (const WidgetTaskRecord &record : records) {
        if (!isFailure(record.phase)) {
            // Retried: a later failure of the same run is news again.
            announced.remove(record.id);
            continue;
        }
        if (announced.contains(record.id))
            continue;
        announced.insert(record.id);
        if (std::any_of(session.infos.begin(), session.infos.end(),
                        [&](const MediaInfo &item) { return hasSource(record, item.url()); }))
            failures.append(record);
    }
    std::stable_sort(failures.begin(), failures.end(),
                     [](const WidgetTaskRecord &a, const WidgetTaskRecord &b) { return a.updatedAt < b.updatedAt; });
    return failures;
}

QString failureToast(const WidgetTaskRecord &record)
{
    QString reason = record.errorMessage.value_or(QString()).trimmed();
    if (reason.isEmpty())
        reason = LanguageService::tr("The task stopped without reporting a reason.");
    return record.commandName + QStringLiteral(" · ") + LanguageService::tr("Failed") + QLatin1Char('\n') + reason;
}

QString failureMessage(const WidgetTaskRecord &record)
{
    const QString message = record.errorMessage.value_or(QString()).trimmed();
    if (message.isEmpty())
        return LanguageService::tr("The task stopped without reporting a reason.");
    if (message.size() > 60)
        return message.left(60) + QStringLiteral("…");
    return message;
}

} // namespace InspectWidgetResults
