#include "UI/LocaleText.h"

#include "Core/Preferences.h"

#include <unicode/coll.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/stsearch.h>
#include <unicode/unistr.h>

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

QString formatWith(icu::DateFormat *format, const QDateTime &dateTime)
{
    std::unique_ptr<icu::DateFormat> owned(format);
    if (!owned || !dateTime.isValid())
        return {};
    icu::UnicodeString out;
    owned->format(toUDate(dateTime), out);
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
    return formatWith(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icuLocale(locale)), dateTime);
}

QString LocaleText::mediumDateShortTime(const QDateTime &dateTime, const QLocale &locale)
{
    return formatWith(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort,
                                                              icuLocale(locale)),
                      dateTime);
}

QString LocaleText::mediumDate(const QDateTime &dateTime, const QLocale &locale)
{
    return formatWith(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icuLocale(locale)), dateTime);
}

QString LocaleText::fromSkeleton(const QDateTime &dateTime, const QString &skeleton, const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where = icuLocale(locale);
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(where, status));
    if (U_FAILURE(status))
        return {};
    const icu::UnicodeString pattern = generator->getBestPattern(toICU(skeleton), status);
    if (U_FAILURE(status))
        return {};
    auto *format = new icu::SimpleDateFormat(pattern, where, status);
    if (U_FAILURE(status)) {
        delete format;
        return {};
    }
    return formatWith(format, dateTime);
}

std::optional<std::pair<qsizetype, qsizetype>> LocaleText::firstMatch(const QString &text, const QString &query,
                                                                      const QLocale &locale)
{
    if (query.isEmpty() || text.isEmpty())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where = icuLocale(locale);
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(where, status));
    if (U_FAILURE(status))
        return std::nullopt;
    // Primary strength compares base letters only: case and accents do not count.
    collator->setStrength(icu::Collator::PRIMARY);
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
