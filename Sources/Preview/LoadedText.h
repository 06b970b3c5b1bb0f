#pragma once

#include "Preview/ContentPages.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A local text file as it was read whole: its stamp and its very bytes, kept so that Save writes back the file that
// was read plus the user's edit and nothing else. A text view shows every line break (CRLF, CR, LF, U+2029 and the
// frame marks U+FDD0/U+FDD1) as the start of a new block and hands out no-break spaces and U+2028 changed, so the
// view's text is not the file: bytesFor() takes the document's raw text (blocks parted by U+2029, every other
// character as it stands), finds the lines the user changed and gives each break of an untouched line back as it
// was read; a break the user made takes the file's own style, and a byte order mark stays at the head. A view makes
// one when it shows a text it may save, and a new one from what Save wrote. Pure; any thread.
class LoadedText {
public:
    explicit LoadedText(QByteArray bytes, std::optional<FileStamp> stamp = std::nullopt);

    const QByteArray &bytes() const { return m_bytes; }
    // The file as it was when read; nothing when it could not be asked.
    const std::optional<FileStamp> &stamp() const { return m_stamp; }

    // What a view shows of a file's text: all of it but the byte order mark, which marks the encoding and is no
    // character the user can see, move or mean to delete. Save writes it back.
    static QString shownText(const QString &text);
    // The bytes to write for the text a view's document now holds (QTextDocument::toRawText() of shownText()
    // with the user's edits). Text that is still as the file had it gives the file's bytes back unchanged.
    QByteArray bytesFor(const QString &rawText) const;
    // The break new lines take: the file's most frequent one of CRLF, CR and LF; LF for a file without any.
    QByteArray lineBreak() const;

    // Past this many line changes the lines between the first and the last change count as one change: their
    // breaks are still given back in order while the number of breaks there stays the same.
    static constexpr int lineDiffLimit = 1000;

private:
    QByteArray m_bytes;
    std::optional<FileStamp> m_stamp;
};
