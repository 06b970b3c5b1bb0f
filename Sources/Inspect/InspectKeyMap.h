#pragma once

#include <QString>
#include <Qt>

#include <optional>

class QKeyEvent;

enum class InspectKeyCommand {
    endCapture,
    cropCapture,
    fit,
    actualSize,
    zoomIn,
    zoomOut,
    showShortcuts,
    beginCapture,
    close,
    toggleInfo,
    rotateLeft,
    rotateRight,
    copy,
    quickSave,
    paste,
    next,
    previous,
    escape,
};

struct InspectKeyContext {
    bool capturing = false;
    bool sheetAttached = false;
    bool hasSession = false;
    bool activeItemIsImage = false;
};

// The inspector's keyboard shortcuts, as one table: which command a key asks for in the window's current state.
// Ctrl stands for the command key, Alt for option and Meta for control. Nothing means the key is not the
// inspector's and goes on as usual (to menus, text fields, the web view).
class InspectKeyMap {
public:
    // `characters` is the key's text with Shift applied and Ctrl ignored ("0", "+", "x" for Ctrl+X).
    static std::optional<InspectKeyCommand> command(int key, const QString &characters,
                                                    Qt::KeyboardModifiers modifiers, const InspectKeyContext &context);
    // The `characters` of a key event: its text when printable, else the character the key carries, upper-cased
    // only with Shift.
    static QString characters(const QKeyEvent &event);
};
