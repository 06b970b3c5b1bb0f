#include "Inspect/InspectKeyMap.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

using Command = InspectKeyCommand;

namespace {

struct Row {
    const char *name;
    int key;
    const char *characters;
    Qt::KeyboardModifiers modifiers;
    InspectKeyContext context;
    std::optional<Command> expected;
};

const InspectKeyContext image{false, false, true, true};
const InspectKeyContext document{false, false, true, false};
const InspectKeyContext capturing{true, false, true, true};
const InspectKeyContext sheet{false, true, true, true};
const InspectKeyContext empty{false, false, false, false};

constexpr Qt::KeyboardModifiers none = Qt::NoModifier;
constexpr Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers alt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers meta = Qt::MetaModifier;

const Row rows[] = {
    {"0 fits an image", Qt::Key_0, "0", none, image, Command::fit},
    {"1 is actual size", Qt::Key_1, "1", none, image, Command::actualSize},
    {"+ zooms in", Qt::Key_Plus, "+", shift, image, Command::zoomIn},
    {"= zooms in", Qt::Key_Equal, "=", none, image, Command::zoomIn},
    {"_ zooms out", Qt::Key_Underscore, "_", shift, image, Command::zoomOut},
    {"? shows the shortcuts", Qt::Key_Question, "?", shift, image, Command::showShortcuts},
    {"0 over a document is not ours", Qt::Key_0, "0", none, document, std::nullopt},
    {"Ctrl+0 fits a document too", Qt::Key_0, "0", ctrl, document, Command::fit},
    {"Alt+0 is not ours", Qt::Key_0, "0", alt, image, std::nullopt},
    {"Meta++ is not ours", Qt::Key_Plus, "+", meta, image, std::nullopt},
    {"Ctrl+Shift+X captures", Qt::Key_X, "X", ctrl | shift, image, Command::beginCapture},
    {"Ctrl+X is left to the menus", Qt::Key_X, "x", ctrl, image, std::nullopt},
    {"Ctrl+W closes", Qt::Key_W, "w", ctrl, document, Command::close},
    {"Ctrl+I toggles the information", Qt::Key_I, "i", ctrl, document, Command::toggleInfo},
    {"Ctrl+L turns left", Qt::Key_L, "l", ctrl, image, Command::rotateLeft},
    {"Ctrl+R over a document is not ours", Qt::Key_R, "r", ctrl, document, std::nullopt},
    {"Ctrl+C copies an image", Qt::Key_C, "c", ctrl, image, Command::copy},
    {"Ctrl+C over a document is not ours", Qt::Key_C, "c", ctrl, document, std::nullopt},
    {"Ctrl+S saves", Qt::Key_S, "s", ctrl, image, Command::quickSave},
    {"Ctrl+V pastes anywhere", Qt::Key_V, "v", ctrl, document, Command::paste},
    {"Ctrl+Left still goes back", Qt::Key_Left, "", ctrl, image, Command::previous},
    {"Alt+Right still goes on", Qt::Key_Right, "", alt, document, Command::next},
    {"Escape steps back", Qt::Key_Escape, "", none, document, Command::escape},
    {"Ctrl++ is left to the menus", Qt::Key_Plus, "+", ctrl, image, std::nullopt},
    {"Escape ends a capture", Qt::Key_Escape, "", shift, capturing, Command::endCapture},
    {"Ctrl+Shift+X ends a capture", Qt::Key_X, "x", ctrl | shift, capturing, Command::endCapture},
    {"Return crops", Qt::Key_Return, "\r", none, capturing, Command::cropCapture},
    {"keypad Enter crops", Qt::Key_Enter, "\r", Qt::KeypadModifier, capturing, Command::cropCapture},
    {"Ctrl+W during a capture is the menus'", Qt::Key_W, "w", ctrl, capturing, std::nullopt},
    {"nothing while a sheet is attached", Qt::Key_W, "w", ctrl, sheet, std::nullopt},
    {"nothing without a session", Qt::Key_Escape, "", none, empty, std::nullopt},
};

} // namespace

TEST(InspectKeyMap, EachKeyMeetsItsCommandInTheWindowsState)
{
    for (const Row &row : rows)
        EXPECT_EQ(InspectKeyMap::command(row.key, QString::fromUtf8(row.characters), row.modifiers, row.context),
                  row.expected)
            << row.name;
}

TEST(InspectKeyMap, CharactersComeFromTheKeyWhenCtrlHidesTheText)
{
    const QKeyEvent ctrlX(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier, QStringLiteral("\x18"));
    EXPECT_EQ(InspectKeyMap::characters(ctrlX), "x");
    const QKeyEvent ctrlShiftX(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier, QString());
    EXPECT_EQ(InspectKeyMap::characters(ctrlShiftX), "X");
    const QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::ShiftModifier, QStringLiteral("+"));
    EXPECT_EQ(InspectKeyMap::characters(plus), "+");
    const QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString());
    EXPECT_EQ(InspectKeyMap::characters(left), "");
}
