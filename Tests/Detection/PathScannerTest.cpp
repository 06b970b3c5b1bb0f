#include "Detection/PathDetector.h"
#include "Detection/PathScanner.h"
#include "Support/ProcessorTimer.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using Pattern = PathScanner::Pattern;

const Pattern allPatterns[] = {Pattern::fileURL, Pattern::absolutePath, Pattern::homePath, Pattern::relativePath,
                               Pattern::bareFilename};

const char *patternName(Pattern pattern)
{
    switch (pattern) {
    case Pattern::fileURL: return "fileURL";
    case Pattern::absolutePath: return "absolutePath";
    case Pattern::homePath: return "homePath";
    case Pattern::relativePath: return "relativePath";
    case Pattern::bareFilename: return "bareFilename";
    }
    return "";
}

QSet<QString> detectorWords()
{
    const PathDetector detector;
    QSet<QString> words;
    for (const QSet<QString> *set : {&detector.imageExtensions(), &detector.videoExtensions(),
                                     &detector.markdownExtensions(), &detector.textExtensions(),
                                     &detector.pdfExtensions(), &detector.otherExtensions()})
        words.unite(*set);
    return words;
}

std::string describe(const QList<PathScanner::Match> &matches, const QString &text)
{
    std::string out;
    for (const auto &match : matches)
        out += std::to_string(match.start) + "+" + std::to_string(match.length) + " '" +
               text.mid(match.start, match.length).toStdString() + "'\n";
    return out;
}

class PathScannerTest : public ::testing::Test {
protected:
    const PathScanner::Extensions extensions{detectorWords()};

    QList<PathScanner::Match> regexMatches(Pattern pattern, const QString &text) const
    {
        // The expressions are compiled once per pattern.
        static QHash<int, QRegularExpression> compiled;
        QRegularExpression &regex = compiled[int(pattern)];
        if (regex.pattern().isEmpty()) {
            regex = QRegularExpression(PathScanner::regularExpression(pattern, extensions.alternation()),
                                       QRegularExpression::UseUnicodePropertiesOption);
            EXPECT_TRUE(regex.isValid()) << regex.errorString().toStdString();
        }
        QList<PathScanner::Match> found;
        QRegularExpressionMatchIterator it = regex.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            found.append({match.capturedStart(), match.capturedLength()});
        }
        return found;
    }
};

// The scanner must find exactly what the regular expressions find. Random texts built from the pieces that
// matter to the patterns (separators, dots, known and unknown extensions, ./ and ../, letters outside ASCII,
// surrogate pairs, the Kelvin sign that folds to k) are compared one by one.
TEST_F(PathScannerTest, FindsWhatTheRegularExpressionsFind)
{
    const QStringList pieces = {
        QStringLiteral("a"),   QStringLiteral("b"),    QStringLiteral("Zq"),  QStringLiteral("é"),
        QStringLiteral("猫"),  QStringLiteral("😀"),   QStringLiteral("𠀀"),  QStringLiteral("7"),
        QStringLiteral("_"),   QStringLiteral("-"),    QStringLiteral("."),   QStringLiteral("."),
        QStringLiteral("/"),   QStringLiteral("/"),    QStringLiteral("~"),   QStringLiteral(" "),
        QStringLiteral("\t"),  QStringLiteral(","),    QStringLiteral("("),   QStringLiteral("\n"),
        QStringLiteral("\\"),  QStringLiteral(":"),    QStringLiteral("@"),   QStringLiteral("file://"),
        QStringLiteral("./"),  QStringLiteral("../"),  QStringLiteral("png"), QStringLiteral("PNG"),
        QStringLiteral("md"),  QStringLiteral("m"),    QStringLiteral("mdx"), QStringLiteral("tar"),
        QStringLiteral("gz"),  QStringLiteral("ts"),   QStringLiteral("jpeg"), QStringLiteral("doc"),
        QStringLiteral("ument"), QStringLiteral("\u212Ay"), QStringLiteral("١"),
    };
    // Few pieces, so that runs of ./ and ../ next to dots and extensions come up often.
    const QStringList structure = {
        QStringLiteral("./"), QStringLiteral("../"), QStringLiteral("."), QStringLiteral("/"), QStringLiteral("a"),
        QStringLiteral("png"), QStringLiteral("md"), QStringLiteral(" "), QStringLiteral("~"), QStringLiteral("x"),
    };
    QStringList texts = {
        QStringLiteral("././.png"), QStringLiteral("../../.md"), QStringLiteral("./../.png x"),
        QStringLiteral("a/./.png"), QStringLiteral(".././x.png"), QStringLiteral("~/./.png"),
        QStringLiteral("report.document.pdf /tmp/report.document.pdf"), QStringLiteral("my photo.png.zip"),
    };
    QRandomGenerator random(7);
    for (int round = 0; round < 4000; ++round) {
        for (const QStringList *alphabet : {&pieces, &structure}) {
            QString text;
            const int count = 1 + int(random.bounded(24));
            for (int i = 0; i < count; ++i)
                text += alphabet->at(int(random.bounded(alphabet->size())));
            texts << text;
        }
    }
    for (const QString &text : texts) {
        const PathScanner scanner(text, extensions);
        for (const Pattern pattern : allPatterns) {
            const QList<PathScanner::Match> expected = regexMatches(pattern, text);
            const QList<PathScanner::Match> found = scanner.matches(pattern);
            ASSERT_EQ(describe(found, text), describe(expected, text))
                << patternName(pattern) << " in '" << text.toStdString() << "'";
        }
    }
}

TEST_F(PathScannerTest, StopsWhenTheVisitorSaysSo)
{
    const QString text = QStringLiteral("one.png two.png three.png");
    const PathScanner scanner(text, extensions);
    QStringList seen;
    scanner.forEachMatch(Pattern::bareFilename, [&](const PathScanner::Match &match) {
        seen << text.mid(match.start, match.length);
        return seen.size() < 2;
    });
    EXPECT_EQ(seen, (QStringList{QStringLiteral("one.png"), QStringLiteral("two.png")}));
}

// Long lines without a known extension made the expressions scan to the end of the line from every start.
TEST_F(PathScannerTest, LongLinesWithoutExtensionsTakeLinearTime)
{
    const QStringList texts = {
        QStringLiteral("lorem ipsum dolor sit amet ").repeated(20000),
        QStringLiteral("./").repeated(250000),
        QStringLiteral("~/a ").repeated(120000),
        QStringLiteral("ab.").repeated(160000),
        QStringLiteral("Zm9vYmFy/+abc/").repeated(35000),
    };
    for (const QString &text : texts) {
        const ProcessorTimer timer;
        const PathScanner scanner(text, extensions);
        for (const Pattern pattern : allPatterns)
            scanner.matches(pattern);
        EXPECT_LT(timer.elapsed(), 2000) << text.left(20).toStdString();
    }
}

} // namespace
