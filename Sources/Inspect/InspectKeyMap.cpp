#include "Inspect/InspectKeyMap.h"

#include <QKeyEvent>

std::optional<InspectKeyCommand> InspectKeyMap::command(int key, const QString &characters,
                                                        Qt::KeyboardModifiers modifiers,
                                                        const InspectKeyContext &context)
{
    const bool command = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool option = modifiers & Qt::AltModifier;
    const bool control = modifiers & Qt::MetaModifier;
    const QString lower = characters.toLower();

    if (context.capturing) {
        if (key == Qt::Key_Escape || (command && shift && lower == QLatin1String("x")))
            return InspectKeyCommand::endCapture;
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return InspectKeyCommand::cropCapture;
        return std::nullopt;
    }
    if (context.sheetAttached || !context.hasSession)
        return std::nullopt;

    if (!command && context.activeItemIsImage && !control && !option) {
        if (characters == QLatin1String("0"))
            return InspectKeyCommand::fit;
        if (characters == QLatin1String("1"))
            return InspectKeyCommand::actualSize;
        if (characters == QLatin1String("+") || characters == QLatin1String("="))
            return InspectKeyCommand::zoomIn;
        if (characters == QLatin1String("-") || characters == QLatin1String("_"))
            return InspectKeyCommand::zoomOut;
        if (characters == QLatin1String("?"))
            return InspectKeyCommand::showShortcuts;
    }
    if (command) {
        if (lower == QLatin1String("x") && shift)
            return InspectKeyCommand::beginCapture;
        if (characters == QLatin1String("0"))
            return InspectKeyCommand::fit;
        if (characters == QLatin1String("1"))
            return InspectKeyCommand::actualSize;
        if (lower == QLatin1String("w"))
            return InspectKeyCommand::close;
        if (lower == QLatin1String("i"))
            return InspectKeyCommand::toggleInfo;
        if (context.activeItemIsImage) {
            if (lower == QLatin1String("l"))
                return InspectKeyCommand::rotateLeft;
            if (lower == QLatin1String("r"))
                return InspectKeyCommand::rotateRight;
            if (lower == QLatin1String("c"))
                return InspectKeyCommand::copy;
            if (lower == QLatin1String("s"))
                return InspectKeyCommand::quickSave;
        }
        if (lower == QLatin1String("v"))
            return InspectKeyCommand::paste;
    }
    switch (key) {
    case Qt::Key_Right:
        return InspectKeyCommand::next;
    case Qt::Key_Left:
        return InspectKeyCommand::previous;
    case Qt::Key_Escape:
        return InspectKeyCommand::escape;
    default:
        return std::nullopt;
    }
}

QString InspectKeyMap::characters(const QKeyEvent &event)
{
    const QString text = event.text();
    if (!text.isEmpty() && text.at(0).isPrint())
        return text;
    const int key = event.key();
    if (key >= 0x20 && key <= 0x7e) {
        const QString character = QString(QChar(char16_t(key)));
        return event.modifiers() & Qt::ShiftModifier ? character : character.toLower();
    }
    return {};
}
