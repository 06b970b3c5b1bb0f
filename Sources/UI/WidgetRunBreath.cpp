#include "UI/WidgetRunBreath.h"

#include "UI/PanelStyle.h"

namespace WidgetRunBreath {

void setBorderBreathing(AnimatedLayer &border, bool breathing)
{
    if (!breathing) {
        border.removeAnimation(borderKey);
        return;
    }
    if (border.animation(borderKey))
        return;
    const QColor accent = PanelStyle::accent();
    border.addAnimation(borderKey,
        KeyframeAnimation::breathing(QStringLiteral("borderColor"), PanelStyle::withAlpha(accent, 0.35),
            PanelStyle::withAlpha(accent, 0.8), 0.75));
}

void setDotBreathing(AnimatedLayer &dot, bool breathing)
{
    if (!breathing) {
        dot.removeAnimation(dotKey);
        return;
    }
    if (dot.animation(dotKey))
        return;
    // Each part runs there and back on its own; the group only holds them under one key.
    dot.addAnimationGroup(dotKey,
        {KeyframeAnimation::breathing(QStringLiteral("shadowOpacity"), 0.3, 1.0, 0.9),
            KeyframeAnimation::breathing(QStringLiteral("opacity"), 0.55, 1.0, 0.9)},
        1.8, true);
}

} // namespace WidgetRunBreath
