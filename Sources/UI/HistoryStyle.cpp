#include "UI/HistoryStyle.h"

#include "UI/ImageResources.h"
#include "UI/PanelStyle.h"

#include <QFontMetricsF>

#include <cmath>

#define TOBREL_COLOR(name, value)                                                                                     \
    const QColor &HistoryStyle::name()                                                                                \
    {                                                                                                                 \
        static const QColor color = value;                                                                            \
        return color;                                                                                                 \
    }

TOBREL_COLOR(background, QColor::fromRgb(0x0B, 0x0C, 0x0F))
TOBREL_COLOR(field, QColor::fromRgb(0x14, 0x15, 0x1A))
TOBREL_COLOR(chipActiveFill, PanelStyle::withAlpha(QColor::fromRgb(0x34, 0x25, 0x1F), 0.96))
TOBREL_COLOR(overlayFill, QColor::fromRgb(0x16, 0x17, 0x19))
TOBREL_COLOR(hairline, QColor::fromRgbF(1, 1, 1, 0.07f))
TOBREL_COLOR(text, PanelStyle::textPrimary())
TOBREL_COLOR(secondary, PanelStyle::textSecondary())
TOBREL_COLOR(muted, PanelStyle::textTertiary())
TOBREL_COLOR(accent, PanelStyle::warmCue())
TOBREL_COLOR(danger, PanelStyle::failure())

#undef TOBREL_COLOR

qreal HistoryStyle::width(const QString &text, qreal size, QFont::Weight weight)
{
    if (text.isEmpty())
        return 0;
    return std::ceil(QFontMetricsF(PanelStyle::inspectFont(size, weight)).horizontalAdvance(text));
}

std::optional<QImage> HistoryStyle::icon(const QString &name, const QColor &color, qreal size, qreal devicePixelRatio)
{
    const QImage image = ImageResources::tinted(name, color, size, devicePixelRatio);
    if (image.isNull())
        return std::nullopt;
    return image;
}
