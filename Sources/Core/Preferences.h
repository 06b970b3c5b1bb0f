#pragma once

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class UserDefaults;

// The settings model: names every settings key, registers the defaults and turns stored values into typed
// settings with fixed fallbacks. Holds no copy of any value: each accessor reads or writes the user defaults when
// called, so every reader sees the last write. Posts nothing; whoever writes a setting posts
// "Preferences.preferencesDidChange" (or "Preferences.languageDidChange") afterwards. Any thread.
class Preferences {
public:
    enum class Theme { system, light, dark };
    enum class AppLanguage { english, chinese };
    enum class ActivationMode { optionSpace, option, custom };

    static inline const QString preferencesDidChange = QStringLiteral("Preferences.preferencesDidChange");
    static inline const QString languageDidChange = QStringLiteral("Preferences.languageDidChange");

    static Preferences &shared();
    // A model over other defaults (tests).
    explicit Preferences(UserDefaults &defaults);

    Theme theme() const;
    void setTheme(Theme theme);
    AppLanguage appLanguage() const;
    void setAppLanguage(AppLanguage language);
    bool peekEnabled() const;
    void setPeekEnabled(bool enabled);
    void migratePeekOptIn(bool alreadySetUp);
    bool hasOfferedDefaultViewer() const;
    void setHasOfferedDefaultViewer(bool offered);
    // The file names in the Unsaved Edits folder the user has been told of ("com.tobrel.toldKeptEdits").
    QStringList toldKeptEdits() const;
    void setToldKeptEdits(const QStringList &names);
    // Edits a session's end could not keep, each "<file's name>\n<reason>", until the next start has told of them
    // ("com.tobrel.lostEdits"). Written at once (the process is ending).
    QStringList lostEdits() const;
    void addLostEdits(const QString &fileName, const QString &reason);
    void setLostEdits(const QStringList &entries);
    bool launchAtLogin() const;
    void setLaunchAtLogin(bool enabled);
    bool readClipboard() const;
    void setReadClipboard(bool enabled);
    std::optional<QString> loginURL() const;
    void setLoginURL(const std::optional<QString> &url);
    // The service backend's base address ("com.tobrel.serviceBaseURL"); empty when none is configured.
    QString serviceBaseURL() const;
    void setServiceBaseURL(const QString &url);
    ActivationMode activationMode() const;
    void setActivationMode(ActivationMode mode);
    quint64 customHotkeyModifiers() const;
    void setCustomHotkeyModifiers(quint64 flags);
    std::optional<quint16> customHotkeyKeyCode() const;
    void setCustomHotkeyKeyCode(std::optional<quint16> keyCode);
    // "HomeWindowUserSize" (no prefix): the home window's last frame size, {"width", "height"} in points. Nothing
    // unless both are numbers and finite; the window decides what is large enough.
    std::optional<QSizeF> homeWindowUserSize() const;
    void setHomeWindowUserSize(const QSizeF &size);
    // "PreviewPanelUserSize" (no prefix): the quick-preview panel's size after the user last resized it, {"w", "h"}
    // in points. Nothing unless both are finite positive numbers.
    std::optional<QSizeF> previewPanelUserSize() const;
    void setPreviewPanelUserSize(const QSizeF &size);
    static std::optional<QSizeF> previewPanelSize(const QVariant &stored);
    // "PreviewPanelSidebarWidth" (no prefix): the split view's sidebar width after the last divider drag; 0 when
    // missing or not a number (the panel then uses its default).
    double previewPanelSidebarWidth() const;
    void setPreviewPanelSidebarWidth(double width);
    quint64 effectiveModifiers() const;
    std::optional<quint16> effectiveKeyCode() const;
    void resetToDefaults();

    static QString rawValue(Theme theme);
    static QString rawValue(AppLanguage language);
    static QString rawValue(ActivationMode mode);
    static std::optional<Theme> themeFromRaw(const QString &raw);
    static std::optional<ActivationMode> activationModeFromRaw(const QString &raw);
    static QList<Theme> allThemes();
    static QList<AppLanguage> allLanguages();
    static QList<ActivationMode> allActivationModes();

    static inline const QString suiteName = QStringLiteral("com.tobrel");
    static QString key(const char *suffix);

private:
    void registerDefaults();

    UserDefaults &m_defaults;
};
