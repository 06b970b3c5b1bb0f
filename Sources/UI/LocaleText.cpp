#include "UI/LocaleText.h"

#include "Core/Preferences.h"

#include <unicode/coll.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/stsearch.h>
#include <unicode/unistr.h>

#include <QHash>

#include <functional>

#include <memory>

namespace {

icu::Locale icuLocale(const QLocale &locale)
{
    // QLocale("zh-Hans") names itself "zh_CN"; ICU picks Simplified Han script for it, as for "zh".
    return icu::Locale(locale.name().toUtf8().constData());
}

icu::UnicodeString toICU(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromICU(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

UDate toUDate(const QDateTime &dateTime)
{
    return UDate(dateTime.toMSecsSinceEpoch());
}

// Making an ICU formatter costs far more than using one, and a list window formats hundreds of dates at once, so
// each thread keeps the formatters it made, by locale and pattern. ICU formatters are not thread-safe to share.
using FormatterCache = QHash<QString, std::shared_ptr<icu::DateFormat>>;

FormatterCache &formatterCache()
{
    thread_local FormatterCache cache;
    return cache;
}

QString formatCached(const QString &key, const std::function<icu::DateFormat *()> &make, const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return {};
    FormatterCache &cache = formatterCache();
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, std::shared_ptr<icu::DateFormat>(make()));
    if (!*it)
        return {};
    icu::UnicodeString out;
    (*it)->format(toUDate(dateTime), out);
    return fromICU(out);
}

} // namespace

QLocale LocaleText::interfaceLocale()
{
    return Preferences::shared().appLanguage() == Preferences::AppLanguage::chinese
               ? QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China)
               : QLocale(QLocale::English, QLocale::UnitedStates);
}

QString LocaleText::shortTime(const QDateTime &dateTime, const QLocale &locale)
{
    return formatCached(QStringLiteral("t|") + locale.name(), [&locale] {
        return icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icuLocale(locale));
    }, dateTime);
}

QString LocaleText::mediumDateShortTime(const QDateTime &dateTime, const QLocale &locale)
{
    return formatCached(QStringLiteral("dt|") + locale.name(), [&locale] {
        return icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort,
                                                       icuLocale(locale));
    }, dateTime);
}

QString LocaleText::fixedMediumDateShortTime(const QDateTime &dateTime, const QLocale &locale, const QTimeZone &zone)
{
    if (!dateTime.isValid())
        return {};
    const bool chinese = locale.language() == QLocale::Chinese;
    return locale.toString(dateTime.toTimeZone(zone), chinese ? QStringLiteral("yyyy年M月d日 HH:mm")
                                                              : QStringLiteral("MMM d, yyyy 'at' h:mm AP"));
}

QString LocaleText::mediumDate(const QDateTime &dateTime, const QLocale &locale)
{
    return formatCached(QStringLiteral("d|") + locale.name(), [&locale] {
        return icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icuLocale(locale));
    }, dateTime);
}

QString LocaleText::fromSkeleton(const QDateTime &dateTime, const QString &skeleton, const QLocale &locale)
{
    return formatCached(QStringLiteral("s|") + locale.name() + QLatin1Char('|') + skeleton, [&]() -> icu::DateFormat * {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale where = icuLocale(locale);
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(where, status));
        if (U_FAILURE(status))
            return nullptr;
        const icu::UnicodeString pattern = generator->getBestPattern(toICU(skeleton), status);
        if (U_FAILURE(status))
            return nullptr;
        auto format = std::make_unique<icu::SimpleDateFormat>(pattern, where, status);
        return U_FAILURE(status) ? nullptr : format.release();
    }, dateTime);
}

QString LocaleText::relativeShort(const QDateTime &dateTime, const QDateTime &now, const QLocale &locale)
{
    if (!dateTime.isValid() || !now.isValid())
        return {};
    thread_local QHash<QString, std::shared_ptr<icu::RelativeDateTimeFormatter>> formatters;
    std::shared_ptr<icu::RelativeDateTimeFormatter> &formatter = formatters[locale.name()];
    if (!formatter) {
        UErrorCode status = U_ZERO_ERROR;
        // The C locale has no plural rules in ICU ("1 days ago"): write it as US English.
        const icu::Locale where = locale.language() == QLocale::C ? icu::Locale::getUS() : icuLocale(locale);
        auto made = std::make_shared<icu::RelativeDateTimeFormatter>(where, nullptr, UDAT_STYLE_SHORT,
                                                                      UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status))
            return {};
        formatter = made;
    }
    const qint64 seconds = now.secsTo(dateTime); // negative: in the past
    const qint64 magnitude = std::abs(seconds);
    if (magnitude == 0) {
        // "in 0 sec." would say something lies ahead; it is now.
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString out;
        formatter->format(UDAT_DIRECTION_PLAIN, UDAT_ABSOLUTE_NOW, out, status);
        return U_FAILURE(status) ? QString() : fromICU(out);
    }
    // The quantity is given unsigned with a direction, so "1 day ago" takes the singular form.
    struct Step {
        qint64 seconds;
        UDateRelativeUnit unit;
    };
    static constexpr Step steps[] = {
        {365 * 86400, UDAT_RELATIVE_YEARS}, {30 * 86400, UDAT_RELATIVE_MONTHS}, {7 * 86400, UDAT_RELATIVE_WEEKS},
        {86400, UDAT_RELATIVE_DAYS},        {3600, UDAT_RELATIVE_HOURS},        {60, UDAT_RELATIVE_MINUTES},
    };
    qint64 amount = magnitude;
    UDateRelativeUnit unit = UDAT_RELATIVE_SECONDS;
    for (const Step &step : steps) {
        if (magnitude >= step.seconds) {
            amount = magnitude / step.seconds;
            unit = step.unit;
            break;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out;
    formatter->format(double(amount), seconds < 0 ? UDAT_DIRECTION_LAST : UDAT_DIRECTION_NEXT, unit, out, status);
    return U_FAILURE(status) ? QString() : fromICU(out);
}

std::optional<std::pair<qsizetype, qsizetype>> LocaleText::firstMatch(const QString &text, const QString &query,
                                                                      const QLocale &locale)
{
    if (query.isEmpty() || text.isEmpty())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    thread_local QHash<QString, std::shared_ptr<icu::Collator>> collators;
    std::shared_ptr<icu::Collator> &collator = collators[locale.name()];
    if (!collator) {
        collator.reset(icu::Collator::createInstance(icuLocale(locale), status));
        if (U_FAILURE(status) || !collator) {
            collator.reset();
            return std::nullopt;
        }
        // Primary strength compares base letters only: case and accents do not count.
        collator->setStrength(icu::Collator::PRIMARY);
    }
    auto *ruleCollator = dynamic_cast<icu::RuleBasedCollator *>(collator.get());
    if (!ruleCollator)
        return std::nullopt;
    const icu::UnicodeString pattern = toICU(query);
    const icu::UnicodeString target = toICU(text);
    icu::StringSearch search(pattern, target, ruleCollator, nullptr, status);
    if (U_FAILURE(status))
        return std::nullopt;
    const int32_t start = search.first(status);
    if (U_FAILURE(status) || start == USEARCH_DONE)
        return std::nullopt;
    return std::make_pair(qsizetype(start), qsizetype(search.getMatchedLength()));
}
