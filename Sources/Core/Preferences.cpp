#include "Core/Preferences.h"

#include "Core/ModifierFlags.h"
#include "Platform/UserDefaults.h"

#include <QVariantMap>

#include <cmath>
#include <mutex>

namespace {
const QString kAppleLanguages = QStringLiteral("AppleLanguages");
}

QString Preferences::key(const char *suffix)
{
    return suiteName + QLatin1String(suffix);
}

Preferences &Preferences::shared()
{
    static Preferences instance(UserDefaults::standard());
    return instance;
}

Preferences::Preferences(UserDefaults &defaults)
    : m_defaults(defaults)
{
    registerDefaults();
}

void Preferences::registerDefaults()
{
    m_defaults.registerDefaults({
        {key(".enabled"), false},
        {key(".launchAtLogin"), false},
        {key(".readClipboard"), true},
        {key(".theme"), QStringLiteral("dark")},
        {key(".activationMode"), QStringLiteral("optionSpace")},
        {key(".customHotkeyModifiers"), qint64(0)},
        {key(".customHotkeyKeyCode"), qint64(0)},
    });
}

QString Preferences::rawValue(Theme theme)
{
    switch (theme) {
    case Theme::system:
        return QStringLiteral("system");
    case Theme::light:
        return QStringLiteral("light");
    case Theme::dark:
        return QStringLiteral("dark");
    }
    return {};
}

QString Preferences::rawValue(AppLanguage language)
{
    return language == AppLanguage::chinese ? QStringLiteral("zh-Hans") : QStringLiteral("en");
}

QString Preferences::rawValue(ActivationMode mode)
{
    switch (mode) {
    case ActivationMode::optionSpace:
        return QStringLiteral("optionSpace");
    case ActivationMode::option:
        return QStringLiteral("option");
    case ActivationMode::custom:
        return QStringLiteral("custom");
    }
    return {};
}

std::optional<Preferences::Theme> Preferences::themeFromRaw(const QString &raw)
{
    for (Theme theme : allThemes())
        if (rawValue(theme) == raw)
            return theme;
    return std::nullopt;
}

std::optional<Preferences::ActivationMode> Preferences::activationModeFromRaw(const QString &raw)
{
    for (ActivationMode mode : allActivationModes())
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}

QList<Preferences::Theme> Preferences::allThemes()
{
    return {Theme::system, Theme::light, Theme::dark};
}

QList<Preferences::AppLanguage> Preferences::allLanguages()
{
    return {AppLanguage::english, AppLanguage::chinese};
}

QList<Preferences::ActivationMode> Preferences::allActivationModes()
{
    return {ActivationMode::optionSpace, ActivationMode::option, ActivationMode::custom};
}

Preferences::Theme Preferences::theme() const
{
    return themeFromRaw(m_defaults.string(key(".theme"))).value_or(Theme::dark);
}

void Preferences::setTheme(Theme theme)
{
    m_defaults.setValue(key(".theme"), rawValue(theme));
}

Preferences::AppLanguage Preferences::appLanguage() const
{
    return m_defaults.string(key(".language")) == QLatin1String("zh-Hans") ? AppLanguage::chinese
                                                                          : AppLanguage::english;
}

void Preferences::setAppLanguage(AppLanguage language)
{
    const QString code = rawValue(language);
    m_defaults.setValue(key(".language"), code);
    m_defaults.setValue(kAppleLanguages, QStringList{code});
    m_defaults.synchronize();
}

bool Preferences::peekEnabled() const
{
    return m_defaults.boolValue(key(".enabled"));
}

void Preferences::setPeekEnabled(bool enabled)
{
    m_defaults.setValue(key(".enabled"), enabled);
}

void Preferences::migratePeekOptIn(bool alreadySetUp)
{
    if (m_defaults.boolValue(key(".peekOptInMigrated")))
        return;
    m_defaults.setValue(key(".peekOptInMigrated"), true);
    const bool everStored = m_defaults.hasStoredValue(key(".enabled"));
    if (!everStored && alreadySetUp)
        m_defaults.setValue(key(".enabled"), true);
}

bool Preferences::hasOfferedDefaultViewer() const
{
    return m_defaults.boolValue(key(".offeredDefaultViewer"));
}

void Preferences::setHasOfferedDefaultViewer(bool offered)
{
    m_defaults.setValue(key(".offeredDefaultViewer"), offered);
}

QStringList Preferences::toldKeptEdits() const
{
    return m_defaults.stringList(key(".toldKeptEdits"));
}

void Preferences::setToldKeptEdits(const QStringList &names)
{
    m_defaults.setValue(key(".toldKeptEdits"), names);
}

QStringList Preferences::lostEdits() const
{
    return m_defaults.stringList(key(".lostEdits"));
}

void Preferences::addLostEdits(const QString &fileName, const QString &reason)
{
    static std::mutex adding;
    std::lock_guard lock(adding);
    m_defaults.setValue(key(".lostEdits"), lostEdits() << fileName + QLatin1Char('\n') + reason);
    m_defaults.synchronize();
}

void Preferences::setLostEdits(const QStringList &entries)
{
    m_defaults.setValue(key(".lostEdits"), entries);
}

bool Preferences::launchAtLogin() const
{
    return m_defaults.boolValue(key(".launchAtLogin"));
}

void Preferences::setLaunchAtLogin(bool enabled)
{
    m_defaults.setValue(key(".launchAtLogin"), enabled);
}

bool Preferences::readClipboard() const
{
    return m_defaults.boolValue(key(".readClipboard"));
}

void Preferences::setReadClipboard(bool enabled)
{
    m_defaults.setValue(key(".readClipboard"), enabled);
}

std::optional<QString> Preferences::loginURL() const
{
    const QVariant value = m_defaults.value(key(".loginURL"));
    if (value.metaType().id() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

void Preferences::setLoginURL(const std::optional<QString> &url)
{
    if (url)
        m_defaults.setValue(key(".loginURL"), *url);
    else
        m_defaults.remove(key(".loginURL"));
}

QString Preferences::serviceBaseURL() const
{
    return m_defaults.string(key(".serviceBaseURL")).trimmed();
}

void Preferences::setServiceBaseURL(const QString &url)
{
    if (url.isEmpty())
        m_defaults.remove(key(".serviceBaseURL"));
    else
        m_defaults.setValue(key(".serviceBaseURL"), url);
}

Preferences::ActivationMode Preferences::activationMode() const
{
    const QString raw = m_defaults.string(key(".activationMode"));
    if (!raw.isEmpty())
        return activationModeFromRaw(raw).value_or(ActivationMode::optionSpace);
    const bool older = m_defaults.boolValue(key(".hotkeyRequiresControl")) ||
                       m_defaults.boolValue(key(".hotkeyRequiresOption"));
    return older ? ActivationMode::option : ActivationMode::optionSpace;
}

void Preferences::setActivationMode(ActivationMode mode)
{
    m_defaults.setValue(key(".activationMode"), rawValue(mode));
}

quint64 Preferences::customHotkeyModifiers() const
{
    // A negative number cannot come from the settings window; read it as no modifiers.
    const qint64 raw = m_defaults.integer(key(".customHotkeyModifiers"));
    return raw < 0 ? 0 : quint64(raw);
}

void Preferences::setCustomHotkeyModifiers(quint64 flags)
{
    m_defaults.setValue(key(".customHotkeyModifiers"), qint64(flags));
}

std::optional<quint16> Preferences::customHotkeyKeyCode() const
{
    const qint64 raw = m_defaults.integer(key(".customHotkeyKeyCode"));
    // 0 means no key; a value outside 16 bits cannot come from the settings window and reads as no key.
    if (raw <= 0 || raw > 65535)
        return std::nullopt;
    return quint16(raw);
}

void Preferences::setCustomHotkeyKeyCode(std::optional<quint16> keyCode)
{
    m_defaults.setValue(key(".customHotkeyKeyCode"), qint64(keyCode.value_or(0)));
}

quint64 Preferences::effectiveModifiers() const
{
    switch (activationMode()) {
    case ActivationMode::optionSpace:
    case ActivationMode::option:
        return ModifierFlag::option;
    case ActivationMode::custom:
        return customHotkeyModifiers();
    }
    return ModifierFlag::option;
}

std::optional<quint16> Preferences::effectiveKeyCode() const
{
    switch (activationMode()) {
    case ActivationMode::optionSpace:
        return VirtualKey::space;
    case ActivationMode::option:
        return std::nullopt;
    case ActivationMode::custom:
        return customHotkeyKeyCode();
    }
    return std::nullopt;
}

namespace {

// A stored number: an integer or floating value that is finite (text that looks like a number does not count).
std::optional<double> storedNumber(const QVariantMap &map, const char *name)
{
    const QVariant value = map.value(QLatin1String(name));
    const int type = value.typeId();
    if (type != QMetaType::Double && type != QMetaType::Int && type != QMetaType::LongLong &&
        type != QMetaType::UInt && type != QMetaType::ULongLong && type != QMetaType::Float)
        return std::nullopt;
    const double result = value.toDouble();
    if (!std::isfinite(result))
        return std::nullopt;
    return result;
}

std::optional<QVariantMap> storedMap(const QVariant &stored)
{
    if (stored.typeId() == QMetaType::QVariantMap)
        return stored.toMap();
    if (stored.typeId() == QMetaType::QVariantHash) {
        QVariantMap map;
        const QVariantHash hash = stored.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it)
            map.insert(it.key(), it.value());
        return map;
    }
    return std::nullopt;
}

} // namespace

std::optional<QSizeF> Preferences::homeWindowUserSize() const
{
    const QVariant stored = m_defaults.value(QStringLiteral("HomeWindowUserSize"));
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = stored.toMap();
    const auto width = storedNumber(map, "width");
    const auto height = storedNumber(map, "height");
    if (!width || !height)
        return std::nullopt;
    return QSizeF(*width, *height);
}

void Preferences::setHomeWindowUserSize(const QSizeF &size)
{
    m_defaults.setValue(QStringLiteral("HomeWindowUserSize"),
                        QVariantMap {{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}});
}

std::optional<QSizeF> Preferences::previewPanelSize(const QVariant &stored)
{
    const auto map = storedMap(stored);
    if (!map)
        return std::nullopt;
    const auto width = storedNumber(*map, "w");
    const auto height = storedNumber(*map, "h");
    if (!width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    return QSizeF(*width, *height);
}

std::optional<QSizeF> Preferences::previewPanelUserSize() const
{
    return previewPanelSize(m_defaults.value(QStringLiteral("PreviewPanelUserSize")));
}

void Preferences::setPreviewPanelUserSize(const QSizeF &size)
{
    m_defaults.setValue(QStringLiteral("PreviewPanelUserSize"),
                        QVariantMap {{QStringLiteral("w"), size.width()}, {QStringLiteral("h"), size.height()}});
}

double Preferences::previewPanelSidebarWidth() const
{
    const QVariant stored = m_defaults.value(QStringLiteral("PreviewPanelSidebarWidth"));
    const auto width = storedNumber(QVariantMap {{QStringLiteral("v"), stored}}, "v");
    return width.value_or(0);
}

void Preferences::setPreviewPanelSidebarWidth(double width)
{
    m_defaults.setValue(QStringLiteral("PreviewPanelSidebarWidth"), width);
}

void Preferences::resetToDefaults()
{
    setPeekEnabled(false);
    setLaunchAtLogin(false);
    setReadClipboard(true);
    setLoginURL(std::nullopt);
    m_defaults.setValue(key(".theme"), QStringLiteral("dark"));
    m_defaults.setValue(key(".activationMode"), QStringLiteral("optionSpace"));
    setCustomHotkeyModifiers(0);
    m_defaults.setValue(key(".customHotkeyKeyCode"), qint64(0));
    setAppLanguage(AppLanguage::english);
}
