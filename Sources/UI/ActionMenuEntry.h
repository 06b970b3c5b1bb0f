#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One row of an action menu, built by the window that shows the menu. Titles are shown as they stand (the
// builder translates them). A list with any credit cost makes a widget menu.
struct ActionMenuEntry {
    QString title;
    std::optional<QString> shortcut;
    // Credits one run of a widget command costs; 0 is shown as "Free of charge".
    std::optional<int> creditCost;
    // A widget row shows a chevron (also without a submenu).
    bool showsDisclosure = false;
    bool isSeparator = false;
    bool enabled = true;
    std::optional<QList<ActionMenuEntry>> submenu;
    // Runs after the whole menu has closed.
    std::function<void()> action;

    static ActionMenuEntry separator()
    {
        ActionMenuEntry entry;
        entry.isSeparator = true;
        return entry;
    }
    static ActionMenuEntry item(const QString &title, std::function<void()> action = {},
                                std::optional<QString> shortcut = std::nullopt)
    {
        ActionMenuEntry entry;
        entry.title = title;
        entry.action = std::move(action);
        entry.shortcut = std::move(shortcut);
        return entry;
    }
    static ActionMenuEntry parent(const QString &title, QList<ActionMenuEntry> entries)
    {
        ActionMenuEntry entry;
        entry.title = title;
        entry.submenu = std::move(entries);
        return entry;
    }
    bool hasSubmenu() const { return submenu.has_value(); }
};
