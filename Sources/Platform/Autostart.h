#pragma once

#include <QByteArray>
#include <QString>

// Starting the program when the user logs in: a desktop entry in $XDG_CONFIG_HOME/autostart (the XDG autostart
// folder every desktop reads). Main thread or any thread; nothing is cached.
namespace Autostart {

// $XDG_CONFIG_HOME/autostart/tobrel.desktop (~/.config when the variable is unset).
QString filePath();
bool isEnabled();
// Writes the entry for `executable` (the running program when empty), or removes it. Returns whether the file is
// now as asked; a missing file is already "off".
bool setEnabled(bool enabled, const QString &executable = QString());
// The entry's text, the program's path quoted as desktop entries require.
QByteArray entry(const QString &executable);

} // namespace Autostart
