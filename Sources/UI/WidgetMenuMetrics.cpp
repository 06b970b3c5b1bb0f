#include "UI/WidgetMenuMetrics.h"

#include "Core/LanguageService.h"
#include "UI/PanelStyle.h"

#include <QFontMetricsF>

#include <cmath>

namespace WidgetMenuMetrics {

qreal textWidth(const QString &text, qreal size, QFont::Weight weight)
{
    return std::ceil(QFontMetricsF(PanelStyle::inspectFont(size, weight)).horizontalAdvance(text));
}

QString badgeLabel(int cost)
{
    return cost == 0 ? LanguageService::tr("Free of charge") : QString::number(cost);
}

qreal badgeWidth(int cost)
{
    const QString label = badgeLabel(cost);
    bool ascii = true;
    for (const char32_t scalar : label.toUcs4())
        ascii = ascii && scalar < 0x80;
    const qreal estimate = std::ceil((ascii ? 7.0 : 11.0) * label.size()) + 16;
    const qreal measured = textWidth(label, 11, QFont::DemiBold) + 16;
    return std::max({estimate, measured, 28.0});
}

qreal width(const QList<ActionMenuEntry> &entries, const QString &heading, qreal availableWidth)
{
    const qreal headingWidth =
        textWidth(heading, 11, QFont::Medium) + 32 + 12 + textWidth(LanguageService::tr("pts/task"), 11, QFont::Normal);
    qreal widest = 0;
    for (const ActionMenuEntry &entry : entries) {
        if (entry.isSeparator)
            continue;
        const qreal allowance = entry.hasSubmenu() || entry.showsDisclosure ? 18 : 0;
        qreal row;
        if (entry.creditCost)
            row = textWidth(entry.title, 13, QFont::Medium) + 42 + badgeWidth(*entry.creditCost);
        else
            row = textWidth(entry.title, 12, QFont::Normal) + 32;
        widest = std::max(widest, allowance + row);
    }
    return std::min({std::max({headingWidth, widest, 176.0}), 360.0, std::max(availableWidth, 0.0)});
}

} // namespace WidgetMenuMetrics
