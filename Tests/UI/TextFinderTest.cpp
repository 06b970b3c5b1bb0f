#include "UI/TextFinder.h"
#include "UI/TextPieces.h"

#include <QObject>
#include <QPlainTextDocumentLayout>
#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Every match of `query` in `text` as a plain search finds it: case ignored, not overlapping.
std::vector<TextFinder::Match> plainMatches(const QString &text, const QString &query)
{
    std::vector<TextFinder::Match> matches;
    for (qsizetype at = text.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(query, at + query.size(), Qt::CaseInsensitive))
        matches.push_back({at, at + query.size()});
    return matches;
}

// A document that keeps a text in step with itself the way a code view does: each edit's inserted characters read
// back from the document (a document set anew reports one position more on each side, which the text absorbs).
struct Followed {
    QTextDocument document;
    TextFinder::Text text;

    explicit Followed(const QString &shown)
        : text(shown)
    {
        // A document tells of its edits only once it is laid out, as a view's is.
        document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
        document.setPlainText(shown);
        QObject::connect(&document, &QTextDocument::contentsChange, [this](int position, int removed, int added) {
            QString inserted;
            const int end = std::min(position + added, document.characterCount() - 1);
            if (end > position) {
                QTextCursor cursor(&document);
                cursor.setPosition(position);
                cursor.setPosition(end, QTextCursor::KeepAnchor);
                inserted = cursor.selectedText();
            }
            text = text.edited(position, removed, inserted);
        });
    }
};

} // namespace

// A text is searched where it was shown from: CRLF is one document position, a match runs across a view's cut, and
// the positions given back are the document's.
TEST(TextFinder, MatchesAreTheDocumentsPositions)
{
    const QString query = QStringLiteral("Tide");
    {
        SCOPED_TRACE("CRLF line breaks");
        const QString shown = QStringLiteral("high tide\r\nlow TIDE\r\n\r\ntide tables");
        QTextDocument document;
        document.setPlainText(shown);
        const TextFinder::Matches found = TextFinder::findAll(TextFinder::Text(shown), query);
        EXPECT_EQ(found.matches, plainMatches(document.toRawText(), query));
        EXPECT_EQ(found.matches.size(), 3u);
    }
    {
        SCOPED_TRACE("a match across a cut");
        const qsizetype cut = 3 * TextPieces::pieceChars;
        const QString shown = QString(cut - 2, u'a') + QStringLiteral("tide") + QString(100, u'b');
        const TextPieces pieces = TextPieces::of(shown);
        ASSERT_FALSE(pieces.cutPositions().empty());
        const TextFinder::Text text(shown, pieces.cutPositions());
        const TextFinder::Matches found = TextFinder::findAll(text, query);
        ASSERT_EQ(found.matches.size(), 1u);
        // The view holds a line break of its own at each cut (after every pieceChars): two stand before the match,
        // and one inside it, which it spans.
        EXPECT_EQ(found.matches[0].start, cut - 2 + 2);
        EXPECT_EQ(found.matches[0].end, cut - 2 + 2 + 5);
        EXPECT_EQ(TextFinder::findFrom(text, query, 0, true), found.matches[0]);
    }
}

// The text read through the edits a document took, as a view sends them, finds what a search of the document's own
// text finds, match for match, whatever the edits: typed runs, deletions across line breaks, pastes of many lines,
// CRLF in the text it was shown from, a document set anew.
TEST(TextFinder, TheTextReadThroughItsEditsIsTheDocuments)
{
    QRandomGenerator random(83);
    const QStringList words = {QStringLiteral("tide"), QStringLiteral("TIDE"), QStringLiteral("ti"),
                               QStringLiteral("de "), QStringLiteral("x"), QStringLiteral("\n"),
                               QStringLiteral("\r\n"), QStringLiteral("harbour tide\nTide")};
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        QString shown;
        for (int i = 0; i < 200; ++i)
            shown += words[random.bounded(qsizetype(words.size()))];
        Followed followed(shown);
        for (int edit = 0; edit < 60; ++edit) {
            const int length = followed.document.characterCount() - 1;
            QTextCursor cursor(&followed.document);
            cursor.setPosition(random.bounded(length + 1));
            const int kind = random.bounded(10);
            if (kind == 0) {
                followed.document.setPlainText(shown.left(random.bounded(shown.size())));
                continue;
            }
            if (kind < 4)
                cursor.setPosition(std::min(length, cursor.position() + random.bounded(12)), QTextCursor::KeepAnchor);
            if (kind == 3) {
                cursor.removeSelectedText();
                continue;
            }
            QString inserted;
            for (int i = random.bounded(1, kind > 7 ? 30 : 3); i > 0; --i)
                inserted += words[random.bounded(qsizetype(words.size()))];
            cursor.insertText(inserted);
        }
        const QString raw = followed.document.toRawText();
        for (const QString &query : {QStringLiteral("tide"), QStringLiteral("e t"), QStringLiteral("x")}) {
            SCOPED_TRACE(query.toStdString());
            for (const TextFinder::Text &text : {followed.text, followed.text.compacted()}) {
                EXPECT_EQ(text.length(), raw.size());
                EXPECT_EQ(TextFinder::findAll(text, query).matches, plainMatches(raw, query));
                const qsizetype from = random.bounded(raw.size() + 1);
                const std::vector<TextFinder::Match> all = plainMatches(raw, query);
                const auto after = std::find_if(all.begin(), all.end(), [&](const auto &m) { return m.start >= from; });
                const TextFinder::Match next = TextFinder::findFrom(text, query, from, false);
                if (all.empty())
                    EXPECT_EQ(next.start, -1);
                else
                    EXPECT_EQ(next.start, after != all.end() ? after->start : all.front().start);
            }
        }
    }
}

// A search gives up as soon as the view has moved on, and stops counting past the limit.
TEST(TextFinder, ASearchEndsWhenTheViewMovesOnAndAtItsLimit)
{
    const TextFinder::Text many(QStringLiteral("ab ").repeated(3 * TextFinder::matchLimit));
    const TextFinder::Matches capped = TextFinder::findAll(many, u"ab");
    EXPECT_TRUE(capped.capped);
    EXPECT_EQ(qsizetype(capped.matches.size()), TextFinder::matchLimit);
    std::atomic<int> current {2};
    EXPECT_TRUE(TextFinder::findAll(many, u"ab", &current, 1).cancelled);
}
