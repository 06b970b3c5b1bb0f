#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

// A top-level window of some application, as the window manager and the X server describe it.
struct ApplicationWindow {
    quint64 windowId = 0;
    // The X connection that made the window (its resource base): windows of one client share it.
    std::optional<quint64> clientId;
    std::optional<qint32> processId;
    // WM_CLASS: the class ("XTerm", "firefox") names the application; the instance is the program's own name.
    QString className;
    QString instanceName;

    // The name shown for the application: the WM_CLASS class, else the instance.
    QString name() const;
    // Terminals turn Ctrl+C into an interrupt of the running program.
    bool isTerminal() const;
};

Q_DECLARE_METATYPE(ApplicationWindow)

// The application whose window is active, and activation of a window, through the window manager (EWMH
// _NET_ACTIVE_WINDOW). The calls share one X connection kept for the process, one call at a time: any thread.
namespace FrontmostApplication {

std::optional<ApplicationWindow> current();
std::optional<ApplicationWindow> describe(quint64 windowId);
// Asks the window manager to activate the window (and so its application). Best effort.
bool activate(quint64 windowId);

} // namespace FrontmostApplication
