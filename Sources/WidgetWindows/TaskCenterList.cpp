#include "WidgetWindows/TaskCenterList.h"

#include "UI/LocaleText.h"

#include <QUrl>

namespace TaskCenterList {

namespace {

bool inPill(WidgetTaskPhase phase, int pill)
{
    switch (pill) {
    case 1:
        return isActive(phase);
    case 2:
        return phase == WidgetTaskPhase::completed;
    case 3:
        return isFailure(phase);
    default:
        return true;
    }
}

bool contains(const QString &text, const QString &query)
{
    // Case and accents do not count, as the user's locale compares letters.
    return LocaleText::firstMatch(text, query, QLocale::system()).has_value() ||
           text.contains(query, Qt::CaseInsensitive);
}

} // namespace

std::optional<QString> sourceName(const WidgetTaskRecord &record)
{
    const QUrl url(record.sourceURL, QUrl::StrictMode);
    if (record.sourceURL.isEmpty() || !url.isValid())
        return std::nullopt;
    return url.fileName();
}

bool matches(const WidgetTaskRecord &record, const QString &query)
{
    if (query.isEmpty())
        return true;
    if (contains(record.widgetName, query) || contains(record.commandName, query))
        return true;
    const std::optional<QString> name = sourceName(record);
    return name && contains(*name, query);
}

QList<WidgetTaskRecord> visibleRecords(const QList<WidgetTaskRecord> &records, int pill, const QString &query)
{
    QList<WidgetTaskRecord> visible;
    for (const WidgetTaskRecord &record : records)
        if (inPill(record.phase, pill) && matches(record, query))
            visible.append(record);
    return visible;
}

std::array<qsizetype, 4> pillCounts(const QList<WidgetTaskRecord> &records)
{
    std::array<qsizetype, 4> counts{records.size(), 0, 0, 0};
    for (const WidgetTaskRecord &record : records) {
        if (isActive(record.phase))
            ++counts[1];
        else if (record.phase == WidgetTaskPhase::completed)
            ++counts[2];
        else if (isFailure(record.phase))
            ++counts[3];
    }
    return counts;
}

std::optional<qsizetype> selectedRow(const QList<WidgetTaskRecord> &visible, const std::optional<QUuid> &previous)
{
    if (previous)
        for (qsizetype row = 0; row < visible.size(); ++row)
            if (visible.at(row).id == *previous)
                return row;
    if (visible.isEmpty())
        return std::nullopt;
    return 0;
}

} // namespace TaskCenterList
