#pragma once

#include <QList>
#include <QtGlobal>

// "Hide Others" and "Show All" on an X11 desktop: the windows of other processes are iconified through the window
// manager (ICCCM WM_CHANGE_STATE), and later mapped again, which the window manager answers by restoring them.
// Each call opens its own short X connection: any thread.
namespace OtherApplications {

// Iconifies every shown normal or dialog window of the window manager's client list that belongs to another
// process than `ownProcess`, and returns the windows it iconified. Docks, desktops, panels and windows already
// iconified are left alone.
QList<quint64> hideOthers(qint64 ownProcess);

// Restores those of the windows that are still iconified.
void showAll(const QList<quint64> &windows);

} // namespace OtherApplications
