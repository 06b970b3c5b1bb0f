#include "Platform/X11KeyboardEventTap.h"

#include "Platform/VirtualKeyMap.h"
#include "Platform/X11Support.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <bitset>
#include <cstdlib>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kKeycodeCount = 256;
constexpr quint64 kShift = 1ull << 17;
constexpr quint64 kControl = 1ull << 18;
constexpr quint64 kOption = 1ull << 19;
constexpr quint64 kCommand = 1ull << 20;

struct KeyInfo {
    std::optional<quint16> code;
    VirtualKeyMap::Modifier modifier = VirtualKeyMap::Modifier::none;
};

struct Grab {
    int keycode = 0;
    unsigned mask = 0;
};

// Every subset of `masks`, each OR-ed into one value.
std::vector<unsigned> combinations(const std::vector<unsigned> &masks)
{
    std::vector<unsigned> result{0};
    for (unsigned mask : masks) {
        const size_t count = result.size();
        for (size_t i = 0; i < count; ++i)
            result.push_back(result[i] | mask);
    }
    return result;
}

} // namespace

struct X11KeyboardEventTap::Private {
    Display *display = nullptr;
    int xiOpcode = 0;
    int wakeFd = -1;
    QThread *thread = nullptr;
    std::atomic_bool stopRequested{false};
    Callbacks callbacks;

    QMutex requestMutex;
    Hotkey requestedHotkey;
    bool hotkeyChanged = false;
    bool resyncRequested = false;

    // Touched on the tap thread only.
    std::array<KeyInfo, kKeycodeCount> keys{};
    int minKeycode = 8;
    int maxKeycode = 255;
    unsigned altMask = 0;
    unsigned superMask = 0;
    unsigned numLockMask = 0;
    unsigned scrollLockMask = 0;
    std::bitset<kKeycodeCount> down;
    std::bitset<kKeycodeCount> releaseSwallowed;
    std::vector<Grab> grabs;
    Hotkey grabbedHotkey;
    QString lastRefusal;

    void refuse(const QString &combination, GrabRefusal reason);

    void wake();
    void run();
    void takeRequests();
    void dispatch(XEvent &event);
    void loadKeymap();
    void applyGrabs(const Hotkey &hotkey);
    void releaseGrabs();
    void synchronize();
    void handleRaw(int keycode, bool press);
    void handleGrabbed(int keycode, bool press);
    bool report(int keycode, bool press);
    quint64 heldFlags() const;
    unsigned maskFor(quint64 flag) const;
    QString describe(const Hotkey &hotkey) const;
};

X11KeyboardEventTap::X11KeyboardEventTap()
    : d(std::make_unique<Private>())
{
}

X11KeyboardEventTap::~X11KeyboardEventTap()
{
    stop();
}

KeyboardEventTap::StartResult X11KeyboardEventTap::start(const Hotkey &hotkey, Callbacks callbacks)
{
    if (d->thread)
        return StartResult::started;
    Display *display = X11Support::openDisplay();
    if (!display)
        return StartResult::noConnection;
    int event = 0, error = 0, opcode = 0;
    int major = 2, minor = 1;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1)) {
        X11Support::closeDisplay(display);
        return StartResult::noConnection;
    }

    // Raw events reach every client that selects them on the root window, whoever has the focus or a grab
    // (XInput 2.1 and later); they are the only way to see the keys of every application.
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> mask{};
    XISetMask(mask.data(), XI_RawKeyPress);
    XISetMask(mask.data(), XI_RawKeyRelease);
    // Clicks only say that the user is at work somewhere (a window that comes up late must not take the focus then).
    XISetMask(mask.data(), XI_RawButtonPress);
    XIEventMask eventMask{XIAllMasterDevices, int(mask.size()), mask.data()};
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (XISelectEvents(display, DefaultRootWindow(display), &eventMask, 1) != Success || wakeFd < 0) {
        if (wakeFd >= 0)
            ::close(wakeFd);
        X11Support::closeDisplay(display);
        return StartResult::noEventSource;
    }
    // Repeats of a held key then arrive as presses without the made-up releases between them.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    XSync(display, False);

    d->display = display;
    d->xiOpcode = opcode;
    d->wakeFd = wakeFd;
    d->callbacks = std::move(callbacks);
    d->stopRequested = false;
    {
        QMutexLocker lock(&d->requestMutex);
        d->requestedHotkey = hotkey;
        d->hotkeyChanged = true;
        d->resyncRequested = false;
    }
    Private *p = d.get();
    d->thread = QThread::create([p] { p->run(); });
    d->thread->setObjectName(QStringLiteral("com.tobrel.keyboard-tap"));
    d->thread->start(QThread::HighestPriority);
    return StartResult::started;
}

void X11KeyboardEventTap::stop()
{
    if (!d->thread)
        return;
    d->stopRequested = true;
    d->wake();
    // Waiting is short (the loop wakes at once) and needed: a new tap must not meet the grabs of this one.
    d->thread->wait();
    delete d->thread;
    d->thread = nullptr;
    ::close(d->wakeFd);
    d->wakeFd = -1;
    d->display = nullptr;
}

void X11KeyboardEventTap::setHotkey(const Hotkey &hotkey)
{
    {
        QMutexLocker lock(&d->requestMutex);
        d->requestedHotkey = hotkey;
        d->hotkeyChanged = true;
    }
    d->wake();
}

void X11KeyboardEventTap::resynchronize()
{
    {
        QMutexLocker lock(&d->requestMutex);
        d->resyncRequested = true;
    }
    d->wake();
}

bool X11KeyboardEventTap::isCombinationFree(const Hotkey &hotkey)
{
    if (!hotkey.keyCode || hotkey.modifiers == 0)
        return false;
    Display *display = X11Support::openDisplay();
    if (!display)
        return false;
    Private probe;
    probe.display = display;
    bool refused = false;
    probe.callbacks.hotkeyRefused = [&refused](const QString &, GrabRefusal) { refused = true; };
    probe.loadKeymap();
    probe.applyGrabs(hotkey);
    probe.releaseGrabs();
    X11Support::closeDisplay(display);
    return !refused;
}

void X11KeyboardEventTap::Private::wake()
{
    if (wakeFd < 0)
        return;
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
}

void X11KeyboardEventTap::Private::run()
{
    if (callbacks.loopStarted)
        callbacks.loopStarted();
    loadKeymap();
    takeRequests();
    synchronize();

    const int xfd = ConnectionNumber(display);
    while (!stopRequested) {
        takeRequests();
        while (!stopRequested && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            dispatch(event);
        }
        if (stopRequested)
            break;
        pollfd fds[2] = {{xfd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        // The wake descriptor ends the wait at once; the time-out is only a safety net.
        ::poll(fds, 2, 500);
        if (fds[1].revents & POLLIN) {
            quint64 count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wakeFd, &count, sizeof count);
        }
    }

    releaseGrabs();
    // Closing the connection also ends an active grab and thaws a keyboard frozen for us.
    X11Support::closeDisplay(display);
    if (callbacks.loopStopped)
        callbacks.loopStopped();
}

void X11KeyboardEventTap::Private::takeRequests()
{
    std::optional<Hotkey> hotkey;
    bool resync = false;
    {
        QMutexLocker lock(&requestMutex);
        if (hotkeyChanged)
            hotkey = requestedHotkey;
        hotkeyChanged = false;
        resync = resyncRequested;
        resyncRequested = false;
    }
    if (hotkey)
        applyGrabs(*hotkey);
    if (resync)
        synchronize();
}

void X11KeyboardEventTap::Private::dispatch(XEvent &event)
{
    if (event.type == GenericEvent && event.xcookie.extension == xiOpcode) {
        if (XGetEventData(display, &event.xcookie)) {
            if (event.xcookie.evtype == XI_RawKeyPress || event.xcookie.evtype == XI_RawKeyRelease) {
                const auto *raw = static_cast<const XIRawEvent *>(event.xcookie.data);
                handleRaw(raw->detail, event.xcookie.evtype == XI_RawKeyPress);
            } else if (event.xcookie.evtype == XI_RawButtonPress && callbacks.pointerPressed) {
                callbacks.pointerPressed();
            }
            XFreeEventData(display, &event.xcookie);
        }
        return;
    }
    switch (event.type) {
    case KeyPress:
    case KeyRelease:
        handleGrabbed(int(event.xkey.keycode), event.type == KeyPress);
        break;
    case MappingNotify:
        XRefreshKeyboardMapping(&event.xmapping);
        if (event.xmapping.request == MappingKeyboard || event.xmapping.request == MappingModifier) {
            loadKeymap();
            applyGrabs(grabbedHotkey);
        }
        break;
    default:
        break;
    }
}

void X11KeyboardEventTap::Private::loadKeymap()
{
    keys.fill(KeyInfo{});
    altMask = superMask = numLockMask = scrollLockMask = 0;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    maxKeycode = qMin(maxKeycode, kKeycodeCount - 1);
    int perKeycode = 0;
    KeySym *symbols = XGetKeyboardMapping(display, KeyCode(minKeycode), maxKeycode - minKeycode + 1, &perKeycode);
    if (!symbols)
        return;
    auto symbolAt = [&](int keycode, int level) -> KeySym {
        if (keycode < minKeycode || keycode > maxKeycode || level >= perKeycode)
            return NoSymbol;
        return symbols[(keycode - minKeycode) * perKeycode + level];
    };
    for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode) {
        const KeySym base = symbolAt(keycode, 0);
        KeyInfo &info = keys[size_t(keycode)];
        info.modifier = VirtualKeyMap::modifier(quint32(base));
        if (info.modifier == VirtualKeyMap::Modifier::none)
            info.modifier = VirtualKeyMap::modifier(quint32(symbolAt(keycode, 1)));
        info.code = VirtualKeyMap::virtualKey(quint32(base));
    }

    // Which of Mod1…Mod5 carries Alt, Super, Num Lock and Scroll Lock differs between keyboard setups.
    if (XModifierKeymap *map = XGetModifierMapping(display)) {
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < map->max_keypermod; ++i) {
                const int keycode = map->modifiermap[modifier * map->max_keypermod + i];
                if (keycode == 0)
                    continue;
                for (int level = 0; level < perKeycode; ++level) {
                    const KeySym symbol = symbolAt(keycode, level);
                    const unsigned bit = 1u << modifier;
                    if (symbol == XK_Alt_L || symbol == XK_Alt_R)
                        altMask |= bit;
                    else if (symbol == XK_Super_L || symbol == XK_Super_R)
                        superMask |= bit;
                    else if (symbol == XK_Num_Lock)
                        numLockMask |= bit;
                    else if (symbol == XK_Scroll_Lock)
                        scrollLockMask |= bit;
                }
            }
        }
        XFreeModifiermap(map);
    }
    XFree(symbols);
}

unsigned X11KeyboardEventTap::Private::maskFor(quint64 flag) const
{
    switch (flag) {
    case kShift:
        return ShiftMask;
    case kControl:
        return ControlMask;
    case kOption:
        return altMask;
    case kCommand:
        return superMask;
    default:
        return 0;
    }
}

QString X11KeyboardEventTap::Private::describe(const Hotkey &hotkey) const
{
    QStringList parts;
    if (hotkey.modifiers & kControl)
        parts << QStringLiteral("Control");
    if (hotkey.modifiers & kOption)
        parts << QStringLiteral("Alt");
    if (hotkey.modifiers & kShift)
        parts << QStringLiteral("Shift");
    if (hotkey.modifiers & kCommand)
        parts << QStringLiteral("Super");
    if (hotkey.keyCode) {
        const std::optional<quint32> symbol = VirtualKeyMap::keysym(*hotkey.keyCode);
        const char *name = symbol ? XKeysymToString(KeySym(*symbol)) : nullptr;
        parts << (name ? QString::fromLatin1(name) : QStringLiteral("key %1").arg(*hotkey.keyCode));
    }
    return parts.join(QLatin1Char('+'));
}

void X11KeyboardEventTap::Private::applyGrabs(const Hotkey &hotkey)
{
    releaseGrabs();
    grabbedHotkey = hotkey;
    // Without a key nothing is held back; without modifiers the hotkey never becomes active.
    if (!hotkey.keyCode || hotkey.modifiers == 0) {
        lastRefusal.clear();
        if (callbacks.hotkeyHeld)
            callbacks.hotkeyHeld();
        return;
    }

    unsigned required = 0;
    std::vector<unsigned> optional;
    bool unavailable = false;
    for (quint64 flag : {kShift, kControl, kOption, kCommand}) {
        const unsigned mask = maskFor(flag);
        if (hotkey.modifiers & flag) {
            if (mask == 0)
                unavailable = true;
            required |= mask;
        } else if (mask != 0) {
            optional.push_back(mask);
        }
    }
    std::vector<int> keycodes;
    for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode) {
        const KeyInfo &info = keys[size_t(keycode)];
        if (info.modifier == VirtualKeyMap::Modifier::none && info.code == hotkey.keyCode)
            keycodes.push_back(keycode);
    }
    const QString combination = describe(hotkey);
    if (unavailable || keycodes.empty()) {
        refuse(combination, GrabRefusal::notOnKeyboard);
        return;
    }
    std::vector<unsigned> locks;
    for (unsigned mask : {unsigned(LockMask), numLockMask, scrollLockMask}) {
        if (mask != 0 && (mask & required) == 0)
            locks.push_back(mask);
    }
    std::vector<unsigned> extras = optional;
    extras.insert(extras.end(), locks.begin(), locks.end());
    const std::vector<unsigned> variants = combinations(extras);

    // Checked requests through XCB: a refused grab comes back as an answer, not through the global error handler.
    xcb_connection_t *connection = XGetXCBConnection(display);
    const xcb_window_t root = xcb_window_t(DefaultRootWindow(display));
    std::vector<std::pair<Grab, xcb_void_cookie_t>> requests;
    for (int keycode : keycodes) {
        for (unsigned variant : variants) {
            const unsigned mask = required | variant;
            requests.push_back({Grab{keycode, mask},
                                xcb_grab_key_checked(connection, 0, root, uint16_t(mask), xcb_keycode_t(keycode),
                                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC)});
        }
    }
    bool refused = false;
    for (auto &[grab, cookie] : requests) {
        if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
            refused = true;
            std::free(error);
        } else {
            grabs.push_back(grab);
        }
    }
    if (refused) {
        // Part of a combination is no hotkey: let go of what was granted (variants with other modifiers among
        // them), so nothing is held back that the user did not ask for and a probe for another one is not
        // refused by us. The keys are still watched.
        releaseGrabs();
        XSync(display, False);
        refuse(combination, GrabRefusal::heldByAnotherClient);
    } else {
        lastRefusal.clear();
        if (callbacks.hotkeyHeld)
            callbacks.hotkeyHeld();
    }
}

void X11KeyboardEventTap::Private::refuse(const QString &combination, GrabRefusal reason)
{
    // Grabs are made again after every keymap change; one report per combination is enough.
    if (combination != lastRefusal && callbacks.hotkeyRefused)
        callbacks.hotkeyRefused(combination, reason);
    lastRefusal = combination;
}

void X11KeyboardEventTap::Private::releaseGrabs()
{
    const Window root = DefaultRootWindow(display);
    for (const Grab &grab : grabs)
        XUngrabKey(display, grab.keycode, grab.mask, root);
    grabs.clear();
    XFlush(display);
}

quint64 X11KeyboardEventTap::Private::heldFlags() const
{
    quint64 flags = 0;
    for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode) {
        if (down.test(size_t(keycode)))
            flags |= VirtualKeyMap::flag(keys[size_t(keycode)].modifier);
    }
    return flags;
}

void X11KeyboardEventTap::Private::synchronize()
{
    char keymap[32] = {};
    XQueryKeymap(display, keymap);
    down.reset();
    releaseSwallowed.reset();
    KeyboardState state;
    for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode) {
        if (!(keymap[keycode / 8] & (1 << (keycode % 8))))
            continue;
        down.set(size_t(keycode));
        const KeyInfo &info = keys[size_t(keycode)];
        if (info.modifier == VirtualKeyMap::Modifier::none && info.code)
            state.keyCodes.insert(*info.code);
    }
    state.flags = heldFlags();
    if (callbacks.synchronize)
        callbacks.synchronize(state);
}

bool X11KeyboardEventTap::Private::report(int keycode, bool press)
{
    const KeyInfo &info = keys[size_t(keycode)];
    KeyboardEvent event;
    switch (info.modifier) {
    case VirtualKeyMap::Modifier::other:
        return false;
    case VirtualKeyMap::Modifier::shift:
    case VirtualKeyMap::Modifier::control:
    case VirtualKeyMap::Modifier::option:
    case VirtualKeyMap::Modifier::command:
        event.type = KeyboardEvent::Type::flagsChanged;
        break;
    case VirtualKeyMap::Modifier::none:
        if (!info.code)
            return false;
        event.type = press ? KeyboardEvent::Type::keyDown : KeyboardEvent::Type::keyUp;
        break;
    }
    event.keyCode = info.code.value_or(0);
    event.flags = heldFlags();
    return callbacks.event ? callbacks.event(event) : false;
}

void X11KeyboardEventTap::Private::handleRaw(int keycode, bool press)
{
    if (keycode < 0 || keycode >= kKeycodeCount)
        return;
    // Raw events can come twice (once per device level) and never for repeats, so only a change of the key's
    // state counts.
    if (press) {
        if (down.test(size_t(keycode)))
            return;
        down.set(size_t(keycode));
        report(keycode, true);
    } else {
        if (!down.test(size_t(keycode)))
            return;
        down.reset(size_t(keycode));
        releaseSwallowed.set(size_t(keycode), report(keycode, false));
    }
}

void X11KeyboardEventTap::Private::handleGrabbed(int keycode, bool press)
{
    if (keycode < 0 || keycode >= kKeycodeCount)
        return;
    // While the grab is active the server sends this client no raw events: these core events are then the only
    // report. The first press also came as a raw event just before; reporting it again changes nothing, and a
    // press of a key already down is a repeat, which the owner decides on anew.
    const bool isModifier = keys[size_t(keycode)].modifier != VirtualKeyMap::Modifier::none;
    bool swallow = false;
    if (press) {
        const bool wasDown = down.test(size_t(keycode));
        down.set(size_t(keycode));
        if (!isModifier)
            swallow = report(keycode, true);
        else if (!wasDown)
            report(keycode, true);
    } else if (down.test(size_t(keycode))) {
        down.reset(size_t(keycode));
        swallow = report(keycode, false);
    } else {
        swallow = releaseSwallowed.test(size_t(keycode));
    }
    if (isModifier)
        swallow = false;
    XAllowEvents(display, swallow ? SyncKeyboard : ReplayKeyboard, CurrentTime);
    XFlush(display);
}
