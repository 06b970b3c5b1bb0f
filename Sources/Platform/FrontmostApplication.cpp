#include "Platform/FrontmostApplication.h"

#include "Platform/X11Support.h"

#include <QMutex>
#include <QStringList>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// WM_CLASS values (class or instance, compared without case) of terminal emulators.
const QStringList kTerminalNames = {
    QStringLiteral("xterm"),          QStringLiteral("uxterm"),          QStringLiteral("urxvt"),
    QStringLiteral("rxvt"),           QStringLiteral("aterm"),           QStringLiteral("eterm"),
    QStringLiteral("gnome-terminal"), QStringLiteral("gnome-terminal-server"), QStringLiteral("konsole"),
    QStringLiteral("xfce4-terminal"), QStringLiteral("mate-terminal"),   QStringLiteral("lxterminal"),
    QStringLiteral("qterminal"),      QStringLiteral("terminator"),      QStringLiteral("tilix"),
    QStringLiteral("guake"),          QStringLiteral("yakuake"),         QStringLiteral("tilda"),
    QStringLiteral("terminology"),    QStringLiteral("sakura"),          QStringLiteral("alacritty"),
    QStringLiteral("kitty"),          QStringLiteral("wezterm"),         QStringLiteral("wezterm-gui"),
    QStringLiteral("st"),             QStringLiteral("st-256color"),     QStringLiteral("foot"),
    QStringLiteral("cool-retro-term"), QStringLiteral("deepin-terminal"), QStringLiteral("kgx"),
    QStringLiteral("termite"),        QStringLiteral("hyper"),           QStringLiteral("tabby"),
    QStringLiteral("warp"),           QStringLiteral("blackbox"),        QStringLiteral("contour"),
};

bool namesTerminal(const QString &value)
{
    const QString lower = value.toLower();
    if (lower.isEmpty())
        return false;
    if (kTerminalNames.contains(lower))
        return true;
    // Most others say so in their name ("org.gnome.Terminal", "io.elementary.terminal", "Xfce4-terminal").
    return lower.endsWith(QLatin1String("terminal")) || lower.endsWith(QLatin1String("term"));
}

std::optional<Window> activeWindow(Display *display)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char *data = nullptr;
    const Atom property = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False, XA_WINDOW, &type, &format,
                           &items, &remaining, &data) != Success ||
        !data)
        return std::nullopt;
    std::optional<Window> window;
    if (type == XA_WINDOW && format == 32 && items == 1) {
        const Window value = *reinterpret_cast<Window *>(data);
        if (value != None)
            window = value;
    }
    XFree(data);
    return window;
}

ApplicationWindow describeWith(Display *display, Window window)
{
    ApplicationWindow result;
    result.windowId = window;
    result.clientId = X11Support::clientOf(display, window);
    result.processId = X11Support::processOf(display, window);
    XClassHint hint{nullptr, nullptr};
    if (XGetClassHint(display, window, &hint)) {
        result.instanceName = QString::fromLocal8Bit(hint.res_name);
        result.className = QString::fromLocal8Bit(hint.res_class);
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return result;
}

// One connection for the whole process, opened at the first call and kept: opening one costs tens of
// milliseconds on a busy server. Calls may come from any thread, so each holds the lock while it uses it.
class SharedConnection {
public:
    static SharedConnection &instance()
    {
        static SharedConnection *connection = new SharedConnection; // kept to the end, never closed under a user
        return *connection;
    }

    template<typename Result, typename Work>
    Result use(Result fallback, Work work)
    {
        QMutexLocker lock(&m_lock);
        if (!m_display)
            m_display = X11Support::openDisplay();
        if (!m_display)
            return fallback;
        return work(m_display);
    }

private:
    QMutex m_lock;
    Display *m_display = nullptr;
};

} // namespace

QString ApplicationWindow::name() const
{
    return className.isEmpty() ? instanceName : className;
}

bool ApplicationWindow::isTerminal() const
{
    return namesTerminal(className) || namesTerminal(instanceName);
}

namespace FrontmostApplication {

std::optional<ApplicationWindow> current()
{
    return SharedConnection::instance().use(std::optional<ApplicationWindow>(),
                                            [](Display *display) -> std::optional<ApplicationWindow> {
                                                const std::optional<Window> window = activeWindow(display);
                                                if (!window)
                                                    return std::nullopt;
                                                return describeWith(display, *window);
                                            });
}

std::optional<ApplicationWindow> describe(quint64 windowId)
{
    if (windowId == 0)
        return std::nullopt;
    return SharedConnection::instance().use(std::optional<ApplicationWindow>(),
                                            [windowId](Display *display) -> std::optional<ApplicationWindow> {
                                                return describeWith(display, Window(windowId));
                                            });
}

bool activate(quint64 windowId)
{
    if (windowId == 0)
        return false;
    return SharedConnection::instance().use(false, [windowId](Display *display) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = Window(windowId);
        event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // the request comes from a pager-like tool acting for the user
        event.xclient.data.l[1] = CurrentTime;
        event.xclient.data.l[2] = 0;
        const Status sent = XSendEvent(display, DefaultRootWindow(display), False,
                                       SubstructureRedirectMask | SubstructureNotifyMask, &event);
        // Flushed, not synced: the request only has to leave; nothing here waits for the window manager.
        XFlush(display);
        return sent != 0;
    });
}

} // namespace FrontmostApplication
