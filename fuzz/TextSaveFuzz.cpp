// The save round trip of a loaded text: a file read as the viewers read it, shown in a text document, edited once
// (a stretch of up to 15 characters removed at some place and a text typed there) and written back. An untouched
// text gives the file's bytes back; an edited one differs from the file in one stretch no longer than what was
// removed and typed (at most three bytes a character), and reads back as the edited text (as not text once a NUL
// was typed into it).
// Input: two bytes of place, one of length, then the file's bytes, a NUL and the typed text.
#include "FuzzSupport.h"
#include "Preview/ContentPages.h"
#include "Preview/LoadedText.h"

#include <QFile>
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

QString scratchFile()
{
    return QString::fromLocal8Bit(qgetenv("HOME")) + QStringLiteral("/loaded.txt");
}

// The bytes as a file the viewers read.
TextContent load(const QByteArray &bytes)
{
    QFile file(scratchFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        abort();
    file.close();
    return ContentPages::readTextFile(scratchFile());
}

// The file read again as a view would show it; nothing when it does not read as a text.
std::optional<QString> shownFrom(const QByteArray &bytes)
{
    const TextContent content = load(bytes);
    if (content.outcome != TextContent::Outcome::loaded)
        return std::nullopt;
    QTextDocument document;
    document.setPlainText(LoadedText::shownText(content.text));
    return document.toRawText();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::prepareEnvironment();
    new QGuiApplication(FuzzSupport::argc, FuzzSupport::argv); // lives as long as the process
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3 || size > 64 * 1024)
        return 0;
    const QByteArray input = FuzzSupport::bytes(data, size);
    const int place = quint8(input[0]) | quint8(input[1]) << 8;
    const int length = quint8(input[2]) % 16;
    const QByteArray rest = input.mid(3);
    const qsizetype split = rest.indexOf('\0');
    const QByteArray original = split < 0 ? rest : rest.left(split);
    const QString typed = QString::fromUtf8(split < 0 ? QByteArray() : rest.mid(split + 1));

    const TextContent content = load(original);
    if (content.outcome != TextContent::Outcome::loaded)
        return 0;
    const LoadedText loaded(content.utf8, content.stamp);
    QTextDocument document;
    document.setPlainText(LoadedText::shownText(content.text));
    if (loaded.bytesFor(document.toRawText()) != original)
        abort();

    // A cursor stands between characters, never inside a surrogate pair.
    const int end = document.characterCount() - 1;
    const auto between = [&](int position) {
        return position > 0 && document.characterAt(position).isLowSurrogate() ? position - 1 : position;
    };
    QTextCursor cursor(&document);
    const int from = between(place % (end + 1));
    cursor.setPosition(from);
    cursor.setPosition(between(std::min(end, from + length)), QTextCursor::KeepAnchor);
    const qsizetype removed = cursor.selectedText().size();
    cursor.insertText(typed);
    const QString edited = document.toRawText();
    const QByteArray saved = loaded.bytesFor(edited);

    qsizetype head = 0;
    const qsizetype shorter = std::min(original.size(), saved.size());
    while (head < shorter && original[head] == saved[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && original[original.size() - 1 - tail] == saved[saved.size() - 1 - tail])
        ++tail;
    // One byte more where an edit brought a lone CR and an LF together: the LF is written as CRLF, or the two
    // would read back as one break.
    if (original.size() - head - tail > 3 * removed || saved.size() - head - tail > 3 * typed.size() + 1)
        abort();
    // A typed NUL is written as typed, and the file then reads back as not text (shown with U+FFFD, read-only).
    if (edited.contains(QChar(u'\0'))) {
        if (load(saved).outcome != TextContent::Outcome::notUtf8)
            abort();
        return 0;
    }
    // A typed byte order mark at the head of a file without one becomes the file's mark, which no view shows.
    const bool marked = original.startsWith("\xEF\xBB\xBF");
    if (shownFrom(saved) != (marked ? edited : LoadedText::shownText(edited)))
        abort();
    return 0;
}
