#include "UI/ByteCountFormat.h"

#include "Core/LanguageService.h"

#include <cmath>

QString ByteCountFormat::file(qint64 bytes, const QLocale &locale)
{
    if (bytes == 0)
        return LanguageService::tr("Zero KB");
    const qint64 magnitude = bytes < 0 ? -bytes : bytes;
    if (magnitude == 1)
        return LanguageService::tr("%@ byte").replace(QLatin1String("%@"), locale.toString(bytes));
    if (magnitude < 1000)
        return LanguageService::tr("%@ bytes").replace(QLatin1String("%@"), locale.toString(bytes));

    static const char *const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    static const int decimals[] = {0, 1, 2, 2, 2, 2};
    double value = double(bytes) / 1000.0;
    int unit = 0;
    // Move up a unit when rounding at this unit's precision would reach 1000 ("1,000 KB" reads as "1 MB").
    while (unit < 5) {
        const double scale = std::pow(10.0, decimals[unit]);
        if (std::abs(std::round(value * scale) / scale) < 1000.0)
            break;
        value /= 1000.0;
        ++unit;
    }
    QString number = locale.toString(value, 'f', decimals[unit]);
    if (decimals[unit] > 0) {
        const QString point = locale.decimalPoint();
        while (number.endsWith(locale.zeroDigit()) && number.contains(point))
            number.chop(1);
        if (number.endsWith(point))
            number.chop(point.size());
    }
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}
