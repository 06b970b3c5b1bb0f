#include "Platform/PermissionProbe.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace PermissionProbe {

namespace {

// Opening a display fails fast when DISPLAY is unset; with a wrong DISPLAY Xlib gives up after the connect fails.
Display *openDisplay()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    return XOpenDisplay(nullptr);
}

} // namespace

bool canMonitorInput()
{
    Display *display = openDisplay();
    if (!display)
        return false;
    int opcode = 0, event = 0, error = 0;
    bool ok = XQueryExtension(display, "XInputExtension", &opcode, &event, &error);
    if (ok) {
        int major = 2, minor = 1;
        ok = XIQueryVersion(display, &major, &minor) == Success && (major > 2 || (major == 2 && minor >= 1));
    }
    if (ok)
        ok = XQueryExtension(display, "XTEST", &opcode, &event, &error);
    XCloseDisplay(display);
    return ok;
}

bool canReadSelection()
{
    Display *display = openDisplay();
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

bool canReadAllFiles()
{
    return true;
}

bool openSettings(SettingsPane pane)
{
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper();
    QString program;
    QStringList arguments;
    if (desktop.contains(QLatin1String("GNOME")) || desktop.contains(QLatin1String("UNITY"))) {
        program = QStringLiteral("gnome-control-center");
        arguments << (pane == SettingsPane::Accessibility ? QStringLiteral("universal-access")
                                                          : QStringLiteral("privacy"));
    } else if (desktop.contains(QLatin1String("KDE"))) {
        program = QStringLiteral("systemsettings");
        arguments << QStringLiteral("kcm_access");
    } else if (desktop.contains(QLatin1String("XFCE"))) {
        program = QStringLiteral("xfce4-accessibility-settings");
    }
    if (program.isEmpty() || QStandardPaths::findExecutable(program).isEmpty())
        return false;
    return QProcess::startDetached(program, arguments);
}

} // namespace PermissionProbe
