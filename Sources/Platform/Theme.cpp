#include "Platform/Theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <gio/gio.h>

#include <mutex>

namespace Theme {

namespace {

Appearance g_applied = Appearance::System;

// GSettings aborts on an unknown schema or key, so look both up first.
GSettings *interfaceSettings(const char *key)
{
    static GSettings *settings = nullptr;
    static bool hasAnimations = false;
    static bool hasColorScheme = false;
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
        g_settings_schema_unref(schema);
        settings = g_settings_new("org.gnome.desktop.interface");
    });
    if (!settings)
        return nullptr;
    const QByteArray name(key);
    if ((name == "enable-animations" && hasAnimations) || (name == "color-scheme" && hasColorScheme))
        return settings;
    return nullptr;
}

bool desktopPrefersDark()
{
    GSettings *settings = interfaceSettings("color-scheme");
    if (!settings)
        return false;
    gchar *value = g_settings_get_string(settings, "color-scheme");
    const bool dark = value && QByteArray(value) == "prefer-dark";
    g_free(value);
    return dark;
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

} // namespace

void apply(Appearance appearance)
{
    g_applied = appearance;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    QApplication::setStyle(QStringLiteral("Fusion"));
    const bool dark = appearance == Appearance::Dark || (appearance == Appearance::System && desktopPrefersDark());
    QApplication::setPalette(dark ? darkPalette() : lightPalette());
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
