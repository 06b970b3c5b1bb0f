#pragma once

// The application's light and dark looks and the desktop's animation setting.
namespace Theme {

enum class Appearance { System, Light, Dark };

// Applies the palette of `appearance` to the whole application. System follows the desktop's colour-scheme
// preference where it has one.
void apply(Appearance appearance);
Appearance applied();
// Whether the look in force is dark.
bool isDark();

// True when the desktop asks for less motion (GNOME's enable-animations off), or TOBREL_REDUCE_MOTION=1.
// TOBREL_REDUCE_MOTION=0 forces motion on.
bool reduceMotion();

} // namespace Theme
