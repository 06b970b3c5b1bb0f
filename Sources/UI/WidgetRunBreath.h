#pragma once

#include "UI/LayerAnimation.h"

#include <QString>

// The breath of a widget run's signs over a shown image or video: the accent border fades between 35 % and 80 %
// over 0.75 s each way, and the running dot's glow and opacity swell and ebb over 0.9 s each way. The views keep
// their own layers and paint from them; these only start and stop the keyed animations. Callers read Reduce Motion
// themselves, at every change, and ask for no breath under it.
namespace WidgetRunBreath {

inline const QString borderKey = QStringLiteral("widgetMainBreathing");
inline const QString dotKey = QStringLiteral("widgetRunningDotBreathing");

// Starts the border's "borderColor" breath, keeping one already running (its phase must not jump when a run list
// changes), or stops it.
void setBorderBreathing(AnimatedLayer &border, bool breathing);
// The same for the dot's "shadowOpacity" and "opacity".
void setDotBreathing(AnimatedLayer &dot, bool breathing);

} // namespace WidgetRunBreath
