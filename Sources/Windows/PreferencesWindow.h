#pragma once

#include "Core/Preferences.h"
#include "Platform/KeyboardEventTap.h"
#include "Windows/PreferencesControls.h"
#include "Windows/ShortcutRecording.h"

#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class TrafficLightButton;

// The settings window: one page of grouped rows (startup, Vova and its hotkey, language and theme, clipboard).
// Every control writes its setting at once and announces "Preferences.preferencesDidChange"; a new interface
// language is announced with "Preferences.languageDidChange" (object: this window), after which the controller
// replaces the window. Built in its language once; dark whatever the theme.
class PreferencesWindow : public QWidget {
    Q_OBJECT
public:
    // Posted (object: the window, user info "recording": bool) when a shortcut recording starts and ends, so the
    // hotkey does not act on the keys pressed for the recorder.
    static inline const QString shortcutRecordingDidChange = QStringLiteral("PreferencesWindow.shortcutRecordingDidChange");

    // `showOnboarding` shows the permissions window (the Privacy button).
    PreferencesWindow(Preferences &preferences, std::function<void()> showOnboarding, QWidget *parent = nullptr);
    ~PreferencesWindow() override;

    // Whether the Privacy button has its action; for the check that the program fills it.
    bool showsOnboarding() const { return bool(m_showOnboarding); }

    void loadSettings();
    // The hotkey's explanation, or, when the desktop refused the hotkey, the warning and the offered combination.
    void updateHotkeyRow();

    PreferencesRow *launchRow() const { return m_launchRow; }
    PreferencesRow *peekRow() const { return m_peekRow; }
    PreferencesRow *hotkeyRow() const { return m_hotkeyRow; }
    PreferencesRow *shortcutRow() const { return m_shortcutRow; }
    PreferencesRow *languageRow() const { return m_languageRow; }
    PreferencesRow *themeRow() const { return m_themeRow; }
    PreferencesRow *clipboardRow() const { return m_clipboardRow; }
    PreferencesTextButton *resetButton() const { return m_resetButton; }
    QWidget *statusbar() const { return m_statusbar; }
    QScrollArea *formScroll() const { return m_formScroll; }
    QWidget *formDocument() const { return m_formDocument; }
    PreferencesIconButton *appearanceButton() const { return m_appearanceButton; }
    PreferencesIconButton *privacyButton() const { return m_privacyButton; }
    PreferencesIconButton *infoButton() const { return m_infoButton; }

    void showAbout();
    void resetToDefaults();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildUI();
    void layoutContent();
    void layoutForm();
    QLabel *groupLabel(const QString &text, QWidget *parent);
    void modeChanged(Preferences::ActivationMode mode);
    void languageChanged(Preferences::AppLanguage language);
    void themeChanged(Preferences::Theme theme);
    void launchAtLoginChanged(bool enabled);
    void postPreferencesDidChange();
    void startRecording();
    void recorderEvent(quint64 modifiers, std::optional<quint16> keyCode);
    void storeRecording();
    void scrollToAppearance();
    void announceRecording(bool recording);
    void showHotkeyAvailability(const Hotkey &hotkey);
    // Makes `hotkey` the custom shortcut and picks the custom mode (the offer of a free combination).
    void useHotkey(const Hotkey &hotkey);

    Preferences &m_preferences;
    std::function<void()> m_showOnboarding;
    PreferencesFlippedView *m_root = nullptr;
    QWidget *m_titlebar = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_subtitleLabel = nullptr;
    TrafficLightButton *m_closeTraffic = nullptr;
    TrafficLightButton *m_minimizeTraffic = nullptr;
    TrafficLightButton *m_zoomTraffic = nullptr;
    QWidget *m_iconToolbar = nullptr;
    PreferencesIconButton *m_generalButton = nullptr;
    PreferencesIconButton *m_appearanceButton = nullptr;
    PreferencesIconButton *m_privacyButton = nullptr;
    PreferencesIconButton *m_infoButton = nullptr;
    QWidget *m_navigation = nullptr;
    QList<PreferencesTab *> m_tabs;
    QWidget *m_form = nullptr;
    QScrollArea *m_formScroll = nullptr;
    QWidget *m_formDocument = nullptr;
    QLabel *m_heading = nullptr;
    QLabel *m_pageDescription = nullptr;
    QWidget *m_statusbar = nullptr;
    QLabel *m_statusLeft = nullptr;
    QLabel *m_statusCenter = nullptr;
    PreferencesTextButton *m_resetButton = nullptr;
    QList<std::pair<QLabel *, QList<PreferencesRow *>>> m_groups;
    PreferencesRow *m_launchRow = nullptr;
    PreferencesRow *m_peekRow = nullptr;
    PreferencesRow *m_hotkeyRow = nullptr;
    PreferencesRow *m_shortcutRow = nullptr;
    PreferencesRow *m_languageRow = nullptr;
    PreferencesRow *m_themeRow = nullptr;
    PreferencesRow *m_clipboardRow = nullptr;
    QLabel *m_languageAppearanceLabel = nullptr;
    ShortcutRecording m_recording;
};
