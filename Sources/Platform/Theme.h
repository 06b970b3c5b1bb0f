#pragma once

#include <QString>

// The application's light and dark looks and the desktop's animation setting.
namespace Theme {

enum class Appearance { System, Light, Dark };

// Applies the palette of `appearance` to the whole application. System follows the desktop's colour-scheme
// preference where it has one.
void apply(Appearance appearance);
Appearance applied();
// Whether the look in force is dark.
bool isDark();

// What the desktop says about its colours: the settings portal's "color-scheme" (org.freedesktop.appearance)
// where a portal answers with a preference; else GNOME's "color-scheme" setting when the user set one; else the
// GTK theme's name (GTK_THEME, GNOME's "gtk-theme" when set by the user, GTK 3's settings.ini), dark when it
// says dark; nothing said otherwise. Read once and kept; refreshDesktopColorScheme() reads again.
enum class DesktopColorScheme { noPreference, dark, light };
DesktopColorScheme desktopColorScheme();
void refreshDesktopColorScheme();
// The scheme a GTK theme name stands for ("Adwaita:dark", "Arc-Dark" → dark; "Adwaita" → light; "" → nothing).
DesktopColorScheme schemeOfGtkThemeName(const QString &name);
// Whether the desktop's panels (where the tray sits) are dark: what the colour scheme says, dark when it says
// nothing, as most panels are.
bool panelsAreDark();

// True when the desktop asks for less motion (GNOME's enable-animations off), or TOBREL_REDUCE_MOTION=1.
// TOBREL_REDUCE_MOTION=0 forces motion on.
bool reduceMotion();

} // namespace Theme
