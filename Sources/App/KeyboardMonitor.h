#pragma once

#include "Platform/FrontmostApplication.h"
#include "Platform/HotkeyAvailability.h"
#include "Platform/KeyboardEventTap.h"

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Watches the keyboard of every application for the Vova hotkey and turns it into two notifications on the main
// thread: "KeyboardMonitor.previewModeDidActivate" when the hotkey's modifiers (and key, if any) become held and
// "KeyboardMonitor.previewModeDidDeactivate" when that ends. A small key model (held modifiers, held keys) decides;
// the hotkey's key is swallowed so the focused application does not receive it. While another program holds the
// combination (the tap could not grab it), its presses are that program's: nothing is announced, and each press is
// logged once, until the tap holds a hotkey again (the user took the offered one or chose another). The application
// controller makes one at launch; it starts monitoring only when asked. Main thread, except the tap's callbacks.
class KeyboardMonitor : public QObject {
    Q_OBJECT
public:
    static inline const QString previewModeDidActivate = QStringLiteral("KeyboardMonitor.previewModeDidActivate");
    static inline const QString previewModeDidDeactivate = QStringLiteral("KeyboardMonitor.previewModeDidDeactivate");
    // Posted on the main thread for each Escape key-down in any application; no other key is reported or kept.
    static inline const QString escapeKeyDidPress = QStringLiteral("KeyboardMonitor.escapeKeyDidPress");
    static constexpr quint16 escapeKeyCode = 53;
    // The previewModeDidActivate notification's user info: the window that was active when the hotkey went down
    // (an ApplicationWindow), when one was.
    static inline const QString windowAtPressKey = QStringLiteral("windowAtPress");

    using TapFactory = std::function<std::unique_ptr<KeyboardEventTap>()>;

    // Without a factory the desktop's own tap is used (tests pass one that they drive themselves).
    explicit KeyboardMonitor(TapFactory tapFactory = {}, QObject *parent = nullptr);
    ~KeyboardMonitor() override;

    // True when monitoring runs (also when it already ran); false when the tap could not be set up.
    bool startMonitoring();
    void stopMonitoring();
    bool isMonitoring() const { return m_eventTap != nullptr; }

    // The machine woke from sleep: keys released meanwhile were never seen, so the key model starts empty.
    void systemDidWake();

    // How many keys and pointer buttons went down in any application since monitoring began: whether the user did
    // something between two moments. Any thread.
    quint64 userPresses() const { return m_userPresses.load(); }

    // Whether the tap could hold the hotkey goes to HotkeyAvailability on the main thread; a refused one comes
    // with the first free fallback combination this finds (HotkeyAvailability::firstFreeCombination unless a
    // test puts its own).
    std::function<std::optional<Hotkey>(const QList<Hotkey> &)> findFreeCombination =
        &HotkeyAvailability::firstFreeCombination;
    // The window active now, read on the tap's thread the moment the hotkey goes down (FrontmostApplication::current
    // unless a test puts its own): a window of ours that a busy start activates a moment later is not where the
    // user pressed.
    std::function<std::optional<ApplicationWindow>()> activeWindow = &FrontmostApplication::current;

private:
    bool handleEvent(const KeyboardEvent &event);
    void synchronize(const KeyboardState &state);
    bool previewModeActiveLocked() const;
    std::optional<bool> noteTransitionLocked();
    std::optional<bool> holdBackWhileRecordingLocked(std::optional<bool> change);
    std::optional<bool> leaveAloneWhileTakenLocked(std::optional<bool> change, bool &leftAlone);
    void logLeftAlone(bool leftAlone);
    void shortcutRecordingChanged(bool recording);
    void postIfChanged(std::optional<bool> change);
    void postOnMain(const QString &name, const QVariantMap &userInfo = {});
    void preferencesChanged();
    KeyboardEventTap::Callbacks tapCallbacks();
    Hotkey hotkey() const;
    void reportAvailability(const Hotkey &hotkey, HotkeyAvailability::State state);

    TapFactory m_tapFactory;
    std::unique_ptr<KeyboardEventTap> m_eventTap;

    mutable QMutex m_stateLock;
    bool m_cmdHeld = false;
    bool m_shiftHeld = false;
    bool m_optionHeld = false;
    bool m_controlHeld = false;
    QSet<quint16> m_activeKeyCodes;
    bool m_wasPreviewModeActive = false;
    std::optional<quint16> m_consumedComboKeyCode;
    bool m_recordingShortcut = false;
    bool m_quietUntilReleased = false;
    bool m_heldBackActivation = false;
    // Another program holds the hotkey: its presses reach that program and are not ours to announce.
    bool m_hotkeyTaken = false;
    QString m_takenCombination;
    bool m_leftAloneActivation = false;
    quint64 m_requiredModifiers = 0;
    std::optional<quint16> m_requiredKeyCode;
    // Combinations already reported as impossible to hold back: warned about once per run, not at every start.
    QSet<QString> m_warnedRefusals;
    std::atomic<quint64> m_userPresses {0};
};
