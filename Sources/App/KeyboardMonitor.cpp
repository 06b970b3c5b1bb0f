#include "App/KeyboardMonitor.h"

#include "Windows/KeyNames.h"
#include "Windows/PreferencesWindow.h"

#include "Core/Logger.h"
#include "Core/ModifierFlags.h"
#include "Core/Preferences.h"
#include "Platform/Dispatch.h"
#include "Platform/HotkeyAvailability.h"
#include "Platform/NotificationCenter.h"

#include <QMutexLocker>
#include <QPointer>

KeyboardMonitor::KeyboardMonitor(TapFactory tapFactory, QObject *parent)
    : QObject(parent)
    , m_tapFactory(tapFactory ? std::move(tapFactory) : TapFactory(&KeyboardEventTap::createForDesktop))
{
    m_requiredModifiers = Preferences::shared().effectiveModifiers();
    m_requiredKeyCode = Preferences::shared().effectiveKeyCode();
    NotificationCenter::defaultCenter().addObserver(Preferences::preferencesDidChange, this,
                                                    [this](const Notification &) { preferencesChanged(); });
    NotificationCenter::defaultCenter().addObserver(
        PreferencesWindow::shortcutRecordingDidChange, this, [this](const Notification &notification) {
            shortcutRecordingChanged(notification.userInfo.value(QStringLiteral("recording")).toBool());
        });
}

KeyboardMonitor::~KeyboardMonitor()
{
    NotificationCenter::defaultCenter().removeObservers(this);
    stopMonitoring();
}

Hotkey KeyboardMonitor::hotkey() const
{
    QMutexLocker lock(&m_stateLock);
    return Hotkey{m_requiredModifiers, m_requiredKeyCode};
}

bool KeyboardMonitor::startMonitoring()
{
    if (m_eventTap)
        return true;
    std::unique_ptr<KeyboardEventTap> tap = m_tapFactory();
    const KeyboardEventTap::StartResult result =
        tap ? tap->start(hotkey(), tapCallbacks()) : KeyboardEventTap::StartResult::noConnection;
    switch (result) {
    case KeyboardEventTap::StartResult::noConnection:
        Logger::info(QStringLiteral("KeyboardMonitor: Failed to create event tap"));
        return false;
    case KeyboardEventTap::StartResult::noEventSource:
        Logger::info(QStringLiteral("KeyboardMonitor: Failed to create run loop source"));
        return false;
    case KeyboardEventTap::StartResult::started:
        break;
    }
    m_eventTap = std::move(tap);
    Logger::info(QStringLiteral("KeyboardMonitor: Event tap created; servicing on dedicated thread"));
    return true;
}

void KeyboardMonitor::stopMonitoring()
{
    if (!m_eventTap)
        return;
    m_eventTap->stop();
    m_eventTap.reset();
    // Nothing is grabbed any more: whether the hotkey would be ours is unknown until monitoring starts again.
    HotkeyAvailability::shared().report(hotkey(), HotkeyAvailability::State::unknown);
}

void KeyboardMonitor::reportAvailability(const Hotkey &hotkey, HotkeyAvailability::State state)
{
    std::optional<Hotkey> offer;
    if (state != HotkeyAvailability::State::held && findFreeCombination) {
        QList<Hotkey> candidates = HotkeyAvailability::fallbackCandidates();
        candidates.removeAll(hotkey);
        offer = findFreeCombination(candidates);
    }
    HotkeyAvailability::shared().report(hotkey, state, offer);
}

KeyboardEventTap::Callbacks KeyboardMonitor::tapCallbacks()
{
    // The tap lives inside this monitor and is stopped before it goes, so its callbacks may use `this`.
    KeyboardEventTap::Callbacks callbacks;
    callbacks.event = [this](const KeyboardEvent &event) { return handleEvent(event); };
    callbacks.synchronize = [this](const KeyboardState &state) { synchronize(state); };
    callbacks.loopStarted = [] { Logger::info(QStringLiteral("KeyboardMonitor: Tap run loop started")); };
    callbacks.pointerPressed = [this] { ++m_userPresses; };
    callbacks.loopStopped = [] { Logger::info(QStringLiteral("KeyboardMonitor: Tap run loop stopped")); };
    callbacks.hotkeyHeld = [this] {
        {
            QMutexLocker lock(&m_stateLock);
            m_hotkeyTaken = false;
        }
        QPointer<KeyboardMonitor> self(this);
        const Hotkey current = hotkey();
        Dispatch::main([self, current] {
            if (self && self->m_eventTap)
                self->reportAvailability(current, HotkeyAvailability::State::held);
        });
    };
    callbacks.hotkeyRefused = [this](const QString &combination, KeyboardEventTap::GrabRefusal reason) {
        {
            // Set on the tap's thread before it reports any further key: the next press is already left alone.
            // A combination missing from the keyboard is only reported: no other program acts on it.
            QMutexLocker lock(&m_stateLock);
            m_hotkeyTaken = reason == KeyboardEventTap::GrabRefusal::heldByAnotherClient;
        }
        {
            QPointer<KeyboardMonitor> self(this);
            const Hotkey current = hotkey();
            const HotkeyAvailability::State state = reason == KeyboardEventTap::GrabRefusal::heldByAnotherClient
                ? HotkeyAvailability::State::takenByAnotherProgram
                : HotkeyAvailability::State::notOnKeyboard;
            // Said where the user looks (a notification, the settings), not only in the log.
            Dispatch::main([self, current, state] {
                if (self && self->m_eventTap)
                    self->reportAvailability(current, state);
            });
        }
        {
            QMutexLocker lock(&m_stateLock);
            if (m_warnedRefusals.contains(combination))
                return;
            m_warnedRefusals.insert(combination);
        }
        if (reason == KeyboardEventTap::GrabRefusal::heldByAnotherClient)
            Logger::warning(QStringLiteral("KeyboardMonitor: %1 is grabbed by another application; its presses are "
                                           "left to that application until the hotkey is held again")
                                .arg(combination));
        else
            Logger::warning(QStringLiteral("KeyboardMonitor: %1 does not exist on this keyboard; the hotkey is "
                                           "watched but its key cannot be held back")
                                .arg(combination));
    };
    return callbacks;
}

bool KeyboardMonitor::previewModeActiveLocked() const
{
    if (m_requiredModifiers == 0)
        return false;
    if ((m_requiredModifiers & ModifierFlag::option) && !m_optionHeld)
        return false;
    if ((m_requiredModifiers & ModifierFlag::control) && !m_controlHeld)
        return false;
    if ((m_requiredModifiers & ModifierFlag::command) && !m_cmdHeld)
        return false;
    if ((m_requiredModifiers & ModifierFlag::shift) && !m_shiftHeld)
        return false;
    if (!m_requiredKeyCode)
        return true;
    return m_activeKeyCodes.contains(*m_requiredKeyCode);
}

std::optional<bool> KeyboardMonitor::noteTransitionLocked()
{
    const bool active = previewModeActiveLocked();
    if (active == m_wasPreviewModeActive)
        return std::nullopt;
    m_wasPreviewModeActive = active;
    return active;
}

bool KeyboardMonitor::handleEvent(const KeyboardEvent &event)
{
    bool swallow = false;
    bool leftAlone = false;
    std::optional<bool> change;
    const bool escape = event.type == KeyboardEvent::Type::keyDown && event.keyCode == escapeKeyCode;
    {
        QMutexLocker lock(&m_stateLock);
        switch (event.type) {
        case KeyboardEvent::Type::keyDown:
            ++m_userPresses;
            m_activeKeyCodes.insert(event.keyCode);
            change = noteTransitionLocked();
            if (m_requiredKeyCode == event.keyCode && previewModeActiveLocked()) {
                m_consumedComboKeyCode = event.keyCode;
                swallow = true;
            }
            break;
        case KeyboardEvent::Type::keyUp:
            m_activeKeyCodes.remove(event.keyCode);
            change = noteTransitionLocked();
            if (m_consumedComboKeyCode == event.keyCode) {
                m_consumedComboKeyCode.reset();
                swallow = true;
            }
            break;
        case KeyboardEvent::Type::flagsChanged:
            // A modifier going down is a press; its release is not.
            if ((event.flags & ModifierFlag::command && !m_cmdHeld) || (event.flags & ModifierFlag::shift && !m_shiftHeld)
                || (event.flags & ModifierFlag::option && !m_optionHeld)
                || (event.flags & ModifierFlag::control && !m_controlHeld))
                ++m_userPresses;
            m_cmdHeld = event.flags & ModifierFlag::command;
            m_shiftHeld = event.flags & ModifierFlag::shift;
            m_optionHeld = event.flags & ModifierFlag::option;
            m_controlHeld = event.flags & ModifierFlag::control;
            change = noteTransitionLocked();
            break;
        }
        change = holdBackWhileRecordingLocked(change);
        change = leaveAloneWhileTakenLocked(change, leftAlone);
        // The tap cannot hold back a key another program grabbed; asking it to would only mislead the key model.
        if (m_hotkeyTaken) {
            m_consumedComboKeyCode.reset();
            swallow = false;
        }
    }
    logLeftAlone(leftAlone);
    postIfChanged(change);
    if (escape)
        postOnMain(escapeKeyDidPress);
    return swallow;
}

std::optional<bool> KeyboardMonitor::holdBackWhileRecordingLocked(std::optional<bool> change)
{
    // Keys pressed for the shortcut recorder in the settings are not a press of the hotkey, and neither is the
    // new shortcut still held when the recording ends: quiet until every key is up.
    const bool nothingHeld = m_activeKeyCodes.isEmpty() && !m_cmdHeld && !m_shiftHeld && !m_optionHeld && !m_controlHeld;
    if (!m_recordingShortcut && nothingHeld)
        m_quietUntilReleased = false;
    if (change == true && (m_recordingShortcut || m_quietUntilReleased)) {
        m_heldBackActivation = true;
        Logger::info(QStringLiteral("KeyboardMonitor: Hotkey held back while a shortcut is recorded"));
        return std::nullopt;
    }
    if (change == false && m_heldBackActivation) {
        m_heldBackActivation = false;
        return std::nullopt;
    }
    return change;
}

std::optional<bool> KeyboardMonitor::leaveAloneWhileTakenLocked(std::optional<bool> change, bool &leftAlone)
{
    // A press of a combination another program holds is that program's (the window manager's menu opens): none
    // of our windows may open beside it, and its release is no end of a press of ours either.
    if (change == true && m_hotkeyTaken) {
        m_leftAloneActivation = true;
        leftAlone = true;
        return std::nullopt;
    }
    if (change == false && m_leftAloneActivation) {
        m_leftAloneActivation = false;
        return std::nullopt;
    }
    return change;
}

void KeyboardMonitor::logLeftAlone(bool leftAlone)
{
    if (!leftAlone)
        return;
    const Hotkey current = hotkey();
    Logger::info(QStringLiteral("KeyboardMonitor: %1 pressed; left to the program that holds it")
                     .arg(KeyNames::hotkeyDisplayString(current.modifiers, current.keyCode)));
}

void KeyboardMonitor::shortcutRecordingChanged(bool recording)
{
    QMutexLocker lock(&m_stateLock);
    m_recordingShortcut = recording;
    m_quietUntilReleased = recording || !m_activeKeyCodes.isEmpty() || m_cmdHeld || m_shiftHeld || m_optionHeld
        || m_controlHeld;
}

void KeyboardMonitor::synchronize(const KeyboardState &state)
{
    // The tap reads the real keyboard when it starts: a key released while monitoring was stopped must not stay
    // held in the model. A key that is down now was pressed before the tap saw it, so it was not swallowed.
    std::optional<bool> change;
    bool leftAlone = false;
    {
        QMutexLocker lock(&m_stateLock);
        m_cmdHeld = state.flags & ModifierFlag::command;
        m_shiftHeld = state.flags & ModifierFlag::shift;
        m_optionHeld = state.flags & ModifierFlag::option;
        m_controlHeld = state.flags & ModifierFlag::control;
        m_activeKeyCodes = state.keyCodes;
        m_consumedComboKeyCode.reset();
        change = leaveAloneWhileTakenLocked(noteTransitionLocked(), leftAlone);
    }
    logLeftAlone(leftAlone);
    postIfChanged(change);
}

void KeyboardMonitor::postIfChanged(std::optional<bool> change)
{
    if (!change)
        return;
    if (*change) {
        // Read before anything else can move the focus: the main thread may come to the press seconds later.
        QVariantMap userInfo;
        if (activeWindow)
            if (const std::optional<ApplicationWindow> window = activeWindow())
                userInfo.insert(windowAtPressKey, QVariant::fromValue(*window));
        Logger::info(QStringLiteral("KeyboardMonitor: Preview mode ACTIVATED"));
        postOnMain(previewModeDidActivate, userInfo);
    } else {
        Logger::info(QStringLiteral("KeyboardMonitor: Preview mode DEACTIVATED"));
        postOnMain(previewModeDidDeactivate);
    }
}

void KeyboardMonitor::postOnMain(const QString &name, const QVariantMap &userInfo)
{
    QPointer<KeyboardMonitor> self(this);
    Dispatch::main([self, name, userInfo] { NotificationCenter::defaultCenter().post(name, self.data(), userInfo); });
}

void KeyboardMonitor::preferencesChanged()
{
    const quint64 modifiers = Preferences::shared().effectiveModifiers();
    const std::optional<quint16> keyCode = Preferences::shared().effectiveKeyCode();
    std::optional<bool> change;
    bool leftAlone = false;
    bool hotkeyChanged = false;
    {
        QMutexLocker lock(&m_stateLock);
        hotkeyChanged = m_requiredModifiers != modifiers || m_requiredKeyCode != keyCode;
        m_requiredModifiers = modifiers;
        m_requiredKeyCode = keyCode;
        // The recorder stores a shortcut while its keys are still down: becoming the hotkey, they are no press of it.
        change = leaveAloneWhileTakenLocked(holdBackWhileRecordingLocked(noteTransitionLocked()), leftAlone);
    }
    logLeftAlone(leftAlone);
    postIfChanged(change);
    if (hotkeyChanged && m_eventTap)
        m_eventTap->setHotkey(Hotkey{modifiers, keyCode});
}

void KeyboardMonitor::systemDidWake()
{
    bool wasActive = false;
    {
        QMutexLocker lock(&m_stateLock);
        m_cmdHeld = m_shiftHeld = m_optionHeld = m_controlHeld = false;
        m_activeKeyCodes.clear();
        m_consumedComboKeyCode.reset();
        wasActive = m_wasPreviewModeActive && !m_leftAloneActivation;
        m_wasPreviewModeActive = false;
        m_leftAloneActivation = false;
    }
    if (wasActive) {
        Logger::info(QStringLiteral("KeyboardMonitor: System woke — forcing preview mode DEACTIVATED"));
        postOnMain(previewModeDidDeactivate);
    }
    // The tap keeps its own record of held keys to tell repeats from presses; it reads the keyboard again.
    if (m_eventTap)
        m_eventTap->resynchronize();
}
