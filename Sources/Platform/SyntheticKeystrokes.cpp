#include "Platform/SyntheticKeystrokes.h"

#include "Platform/FrontmostApplication.h"
#include "Platform/X11Support.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace SyntheticKeystrokes {

namespace {

bool hasXTest(Display *display)
{
    int event = 0, error = 0, major = 0, minor = 0;
    return XTestQueryExtension(display, &event, &error, &major, &minor);
}

bool sendKey(quint32 keysym, bool down)
{
    X11Support::Connection connection;
    if (!connection || !hasXTest(connection.display()))
        return false;
    const KeyCode keycode = XKeysymToKeycode(connection.display(), KeySym(keysym));
    if (keycode == 0)
        return false;
    XTestFakeKeyEvent(connection.display(), keycode, down ? True : False, CurrentTime);
    XSync(connection.display(), False);
    return true;
}

} // namespace

bool sendCopy(quint64 expectedWindow)
{
    const std::optional<ApplicationWindow> active = FrontmostApplication::current();
    if (!active || active->windowId != expectedWindow || active->isTerminal())
        return false;
    X11Support::Connection connection;
    if (!connection || !hasXTest(connection.display()))
        return false;
    Display *display = connection.display();
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    KeyCode c = XKeysymToKeycode(display, XK_c);
    // A layout without a Latin c (Cyrillic, Greek): applications match Ctrl+C on the key's first group, which
    // is the key in the C position (evdev code 46).
    if (c == 0)
        c = 54;
    if (control == 0)
        return false;

    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (int keycode = 8; keycode < 256; ++keycode) {
        if (keys[keycode / 8] & (1 << (keycode % 8)))
            XTestFakeKeyEvent(display, unsigned(keycode), False, CurrentTime);
    }
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, c, True, CurrentTime);
    XTestFakeKeyEvent(display, c, False, CurrentTime);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XSync(display, False);
    return true;
}

bool press(quint32 keysym)
{
    return sendKey(keysym, true);
}

bool release(quint32 keysym)
{
    return sendKey(keysym, false);
}

} // namespace SyntheticKeystrokes
