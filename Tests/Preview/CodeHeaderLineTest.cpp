#include "Preview/CodeHeaderLine.h"

#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

// The header line says what the code page's header says: the language upper-cased ("TEXT" without one) and the
// count of user-perceived characters; a long text's count comes off the main thread, and a newer text's wins.
TEST(CodeHeaderLine, NamesTheLanguageAndCountsWhatAReaderSees)
{
    const struct {
        const char *name;
        std::optional<QString> language;
        QString text;
        QString label;
        QString count;
    } rows[] = {
        {"an extension", QStringLiteral("py"), QStringLiteral("a<b"), QStringLiteral("PY"), QStringLiteral("3 chars")},
        {"an identifier", QStringLiteral("python"), QString(), QStringLiteral("PYTHON"), QStringLiteral("0 chars")},
        {"no language, a letter and its accent", std::nullopt, QStringLiteral("e\u0301 \U0001F44D\U0001F3FD"),
         QStringLiteral("TEXT"), QStringLiteral("3 chars")},
    };
    CodeHeaderLine header;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        header.showHeader(row.language, row.text);
        EXPECT_EQ(header.label(), row.label);
        EXPECT_EQ(header.count(), row.count);
    }
    const QString longText = QStringLiteral("tide ").repeated(100000);
    header.showHeader(QStringLiteral("txt"), longText);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return header.count() == QStringLiteral("500000 chars"); }, 10000))
        << header.count().toStdString();
    header.showHeader(QStringLiteral("txt"), longText + longText);
    header.showHeader(QStringLiteral("md"), QStringLiteral("#"));
    TestEnvironment::waitFor([] { return false; }, 500);
    EXPECT_EQ(header.count(), QStringLiteral("1 chars")) << "an older text's count came last";
}
