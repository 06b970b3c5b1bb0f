#include "Platform/Theme.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QToolTip>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QSettings>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <gio/gio.h>

#include <mutex>
#include <optional>

namespace Theme {

namespace {

Appearance g_applied = Appearance::System;

// GSettings aborts on an unknown schema or key, so look both up first.
GSettings *interfaceSettings(const char *key)
{
    static GSettings *settings = nullptr;
    static bool hasAnimations = false;
    static bool hasColorScheme = false;
    static bool hasGtkTheme = false;
    static std::once_flag once;
    std::call_once(once, [] {
        GSettingsSchemaSource *source = g_settings_schema_source_get_default();
        if (!source)
            return;
        GSettingsSchema *schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
        if (!schema)
            return;
        hasAnimations = g_settings_schema_has_key(schema, "enable-animations");
        hasColorScheme = g_settings_schema_has_key(schema, "color-scheme");
        hasGtkTheme = g_settings_schema_has_key(schema, "gtk-theme");
        g_settings_schema_unref(schema);
        settings = g_settings_new("org.gnome.desktop.interface");
    });
    if (!settings)
        return nullptr;
    const QByteArray name(key);
    if ((name == "enable-animations" && hasAnimations) || (name == "color-scheme" && hasColorScheme) ||
        (name == "gtk-theme" && hasGtkTheme))
        return settings;
    return nullptr;
}

std::optional<DesktopColorScheme> g_scheme;

// The settings portal's answer: 1 prefers dark, 2 prefers light, 0 no preference.
DesktopColorScheme portalColorScheme()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return DesktopColorScheme::noPreference;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // A desktop without a portal answers at once that the name has no owner; never wait for one to be started.
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return DesktopColorScheme::noPreference;
    // Read answers the value wrapped in one variant more than it should (kept so by the portal for old callers).
    QVariant value = reply.arguments().constFirst();
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok)
        return DesktopColorScheme::noPreference;
    return scheme == 1 ? DesktopColorScheme::dark
                       : scheme == 2 ? DesktopColorScheme::light : DesktopColorScheme::noPreference;
}

// A string key of GNOME's interface settings, only when the user set it (the schema's default says nothing
// about this desktop).
QString userSetInterfaceString(const char *key)
{
    GSettings *settings = interfaceSettings(key);
    if (!settings)
        return {};
    GVariant *value = g_settings_get_user_value(settings, key);
    if (!value)
        return {};
    const QString text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)
        ? QString::fromUtf8(g_variant_get_string(value, nullptr))
        : QString();
    g_variant_unref(value);
    return text;
}

DesktopColorScheme gtkColorScheme()
{
    const DesktopColorScheme fromEnvironment = schemeOfGtkThemeName(qEnvironmentVariable("GTK_THEME"));
    if (fromEnvironment != DesktopColorScheme::noPreference)
        return fromEnvironment;
    const DesktopColorScheme fromSettings = schemeOfGtkThemeName(userSetInterfaceString("gtk-theme"));
    if (fromSettings != DesktopColorScheme::noPreference)
        return fromSettings;
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty())
        configHome = QDir::homePath() + QStringLiteral("/.config");
    const QSettings ini(configHome + QStringLiteral("/gtk-3.0/settings.ini"), QSettings::IniFormat);
    const QVariant preferDark = ini.value(QStringLiteral("Settings/gtk-application-prefer-dark-theme"));
    if (preferDark.isValid() && (preferDark.toString() == QLatin1String("1") || preferDark.toString() == QLatin1String("true")))
        return DesktopColorScheme::dark;
    return schemeOfGtkThemeName(ini.value(QStringLiteral("Settings/gtk-theme-name")).toString());
}

DesktopColorScheme readDesktopColorScheme()
{
    const DesktopColorScheme portal = portalColorScheme();
    if (portal != DesktopColorScheme::noPreference)
        return portal;
    const QString gnome = userSetInterfaceString("color-scheme");
    if (gnome == QLatin1String("prefer-dark"))
        return DesktopColorScheme::dark;
    if (gnome == QLatin1String("prefer-light"))
        return DesktopColorScheme::light;
    return gtkColorScheme();
}

bool desktopPrefersDark()
{
    return desktopColorScheme() == DesktopColorScheme::dark;
}

QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x17, 0x17, 0x1C);
    const QColor base(0x11, 0x11, 0x14);
    const QColor text(0xF3, 0xEE, 0xE8);
    const QColor disabledText(0x72, 0x6D, 0x69);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x20, 0x1F, 0x25));
    p.setColor(QPalette::ToolTipBase, QColor(0x20, 0x1F, 0x25));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x20, 0x1F, 0x25));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x34, 0x35, 0x3A));
    p.setColor(QPalette::Midlight, QColor(0x2C, 0x2D, 0x31));
    p.setColor(QPalette::Mid, QColor(0x20, 0x1F, 0x25));
    p.setColor(QPalette::Dark, QColor(0x09, 0x09, 0x0B));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0xE8, 0xA8, 0x7C));
    p.setColor(QPalette::HighlightedText, QColor(0x21, 0x13, 0x0D));
    p.setColor(QPalette::Link, QColor(0xE8, 0xA8, 0x7C));
    p.setColor(QPalette::LinkVisited, QColor(0xF0, 0xB5, 0x8E));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

QPalette lightPalette()
{
    QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    QPalette p = fusion ? fusion->standardPalette() : QPalette();
    delete fusion;
    p.setColor(QPalette::Highlight, QColor(0xC8, 0x78, 0x4C));
    return p;
}

// Our windows are dark whatever the theme: each is built in the dark look, and the standard controls inside them
// (scroll bars, text fields, pop-up lists) take the dark palette for every role the window did not set itself.
// Qt's own dialogs (message boxes, file dialogs), menus and tooltips follow the theme through the application's
// palette.
class WindowLook : public QObject {
public:
    using QObject::QObject;

    static bool followsTheme(const QWidget *window)
    {
        return qobject_cast<const QDialog *>(window) || qobject_cast<const QMenu *>(window) ||
               window->inherits("QTipLabel") || window->inherits("QComboBoxPrivateContainer") ||
               window->windowType() == Qt::ToolTip;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow() && !followsTheme(widget))
                widget->setPalette(widget->palette().resolve(darkPalette()));
        }
        return false;
    }
};

void installWindowLook()
{
    static WindowLook *look = nullptr;
    if (look)
        return;
    look = new WindowLook(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(look);
}

} // namespace

DesktopColorScheme schemeOfGtkThemeName(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return DesktopColorScheme::noPreference;
    // "Adwaita:dark" (a variant), "Arc-Dark", "Yaru-dark", "HighContrastInverse".
    return trimmed.contains(QLatin1String("dark"), Qt::CaseInsensitive) ||
                   trimmed.contains(QLatin1String("inverse"), Qt::CaseInsensitive)
        ? DesktopColorScheme::dark
        : DesktopColorScheme::light;
}

DesktopColorScheme desktopColorScheme()
{
    if (!g_scheme)
        g_scheme = readDesktopColorScheme();
    return *g_scheme;
}

void refreshDesktopColorScheme()
{
    g_scheme = readDesktopColorScheme();
}

bool panelsAreDark()
{
    return desktopColorScheme() != DesktopColorScheme::light;
}

void apply(Appearance appearance)
{
    g_applied = appearance;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // Fusion draws every control from the palette, so one palette styles the whole application.
    if (!QApplication::style() || QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStringLiteral("Fusion"));
    installWindowLook();
    const bool dark = appearance == Appearance::Dark || (appearance == Appearance::System && desktopPrefersDark());
    const QPalette palette = dark ? darkPalette() : lightPalette();
    QApplication::setPalette(palette);
    // Tooltips keep a palette of their own, taken once from the style.
    QToolTip::setPalette(palette);
}

Appearance applied()
{
    return g_applied;
}

bool isDark()
{
    return g_applied == Appearance::Dark || (g_applied == Appearance::System && desktopPrefersDark());
}

bool reduceMotion()
{
    const QByteArray forced = qgetenv("TOBREL_REDUCE_MOTION");
    if (forced == "1")
        return true;
    if (forced == "0")
        return false;
    GSettings *settings = interfaceSettings("enable-animations");
    return settings && !g_settings_get_boolean(settings, "enable-animations");
}

} // namespace Theme
