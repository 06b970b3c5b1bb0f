#include "Preview/ContentPages.h"
#include "Support/TestEnvironment.h"
#include "Web/DocumentFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QUrl file(const QString &name)
{
    return QUrl::fromLocalFile(QStringLiteral("/tmp/x/") + name);
}

} // namespace

TEST(ContentPagesTest, LanguageNamesFollowTheExtensionInAnyCase)
{
    struct Row {
        const char *name;
        const char *identifier; // nullptr: none
        const char *highlighter;
    };
    const Row rows[] = {
        {"Main.PY", "python", "python"},
        {"main.py", "python", "python"},
        {"Makefile", nullptr, nullptr},
        {"notes", nullptr, nullptr},
        {".bashrc", nullptr, nullptr},
        {"page.vue", "markup", "xml"},
        {"app.svelte", "markup", "xml"},
        {"run.cmd", "batch", "dos"},
        {"run.BAT", "batch", "dos"},
        {"a.hpp", "cpp", "cpp"},
        {"lib.h", "c", "c"},
        {"x.mjs", "javascript", "javascript"},
        {"c.yml", "yaml", "yaml"},
        {"s.conf", "ini", "ini"},
        {"q.gql", "graphql", "graphql"},
        {"m.ml", "ocaml", "ocaml"},
        {"README.md", nullptr, nullptr},
        {"archive.tar.gz", nullptr, nullptr},
    };
    for (const Row &row : rows) {
        const QUrl url = file(QString::fromUtf8(row.name));
        const auto expected = row.identifier ? std::optional<QString>(QString::fromUtf8(row.identifier)) : std::nullopt;
        const auto expectedHighlighter
            = row.highlighter ? std::optional<QString>(QString::fromUtf8(row.highlighter)) : std::nullopt;
        EXPECT_EQ(ContentPages::languageIdentifier(url), expected) << row.name;
        EXPECT_EQ(ContentPages::hljsLanguage(url), expectedHighlighter) << row.name;
    }
    // A remote address is named by its path's extension as well.
    EXPECT_EQ(ContentPages::languageIdentifier(QUrl(QStringLiteral("https://e.com/src/lib.rs?raw=1"))),
              QStringLiteral("rust"));
}

TEST(ContentPagesTest, CodePageHeaderCountsCharactersAndEscapesEverythingInserted)
{
    struct Row {
        const char *name;
        QString code;
        std::optional<QString> language;
        QStringList contains;
        QStringList absent;
    };
    const Row rows[] = {
        {"plain text", QStringLiteral("a<b"), std::nullopt,
         {QStringLiteral("TEXT</span><span>3 chars</span></div>\n  <pre><code>a&lt;b</code></pre>")},
         {QStringLiteral("class=\"language-")}},
        {"table identifier unchanged", QStringLiteral("print(1)"), QStringLiteral("python"),
         {QStringLiteral("<span>PYTHON</span><span>8 chars</span></div>\n  <pre><code class=\"language-python\">print(1)</code></pre>")},
         {}},
        {"skin-tone emoji is one character", QStringLiteral("\U0001F44D\U0001F3FD"), std::nullopt,
         {QStringLiteral("<span>1 chars</span>")}, {}},
        {"ampersand before angle brackets, quotes kept", QStringLiteral("x && \"<y>\" '"), std::nullopt,
         {QStringLiteral("<code>x &amp;&amp; \"&lt;y&gt;\" '</code>")}, {}},
        {"hostile language", QStringLiteral("x"), QStringLiteral("x\"><script src=//e.com/a.js></script><b a=\""),
         {QStringLiteral("class=\"language-x&quot;&gt;&lt;script src=//e.com/a.js&gt;&lt;/script&gt;&lt;b a=&quot;\""),
          QStringLiteral("<span>X&quot;&gt;&lt;SCRIPT SRC=//E.COM/A.JS&gt;&lt;/SCRIPT&gt;&lt;B A=&quot;</span>")},
         {QStringLiteral("<script src=//e.com")}},
        {"over the coloured-text limit: named, left plain", QString(262145, QLatin1Char('x')), QStringLiteral("cpp"),
         {QStringLiteral("<span>CPP</span><span>262145 chars</span></div>\n  <pre><code>xxx")},
         {QStringLiteral("class=\"language-")}},
        {"at the limit in bytes of UTF-8 but not in characters: left plain", QString(131073, QChar(0x00e9)),
         QStringLiteral("cpp"), {QStringLiteral("<pre><code>\u00e9")}, {QStringLiteral("class=\"language-")}},
        {"at the limit: coloured", QString(262144, QLatin1Char('x')), QStringLiteral("cpp"),
         {QStringLiteral("<pre><code class=\"language-cpp\">xxx")}, {}},
        {"code cannot close its element", QStringLiteral("</code></pre><script>alert(1)</script>"), std::nullopt,
         {QStringLiteral("&lt;/code&gt;&lt;/pre&gt;&lt;script&gt;")}, {QStringLiteral("<script>alert")}},
    };
    for (const Row &row : rows) {
        const QString page = ContentPages::wrapCodeInHTML(row.code, row.language);
        for (const QString &part : row.contains)
            EXPECT_TRUE(page.contains(part)) << row.name << "\n" << page.toStdString();
        for (const QString &part : row.absent)
            EXPECT_FALSE(page.contains(part)) << row.name;
        // Every generated page opens with its security policy, before anything that loads.
        EXPECT_LT(page.indexOf(QStringLiteral("Content-Security-Policy")), page.indexOf(QStringLiteral("<link"))) << row.name;
        EXPECT_TRUE(page.contains(QStringLiteral("<script src=\"tobrel-page://script/prism/prism-core.min.js\">")));
        EXPECT_TRUE(page.contains(QStringLiteral("<script src=\"tobrel-page://script/prism/prism-autoloader.min.js\">")));
        EXPECT_FALSE(page.contains(QStringLiteral("http://"))) << "nothing is fetched from the network";
    }
}

TEST(ContentPagesTest, MarkdownPageHoldsTheEscapedTextAndAnEncodedBase)
{
    const QString path = TestEnvironment::writeFile(QDir::homePath() + QStringLiteral("/my \"notes\"/a b.md"), "x");
    const WebPageScheme::Page published
        = ContentPages::markdownPage(QStringLiteral("# T\n</pre><script>x()</script> & more"), QUrl::fromLocalFile(path));
    const QString page = QString::fromUtf8(published.html);
    // A pre drops the line feed right after its start tag, so one is written there.
    EXPECT_TRUE(page.contains(QStringLiteral(
        "<pre id=\"raw\" style=\"display:none\">\n# T\n&lt;/pre&gt;&lt;script&gt;x()&lt;/script&gt; &amp; more</pre>")));
    EXPECT_TRUE(published.scripts.isEmpty()) << "a short text is all in the page";
    // A local document's base is its place below its folder, served by the page's own address, never a file: URL.
    ASSERT_TRUE(published.folder);
    EXPECT_EQ(published.folder->root(), QFileInfo(path).absolutePath());
    const QString base = WebPageScheme::fileUrl(published.address, QStringLiteral("a b.md")).toString(QUrl::FullyEncoded);
    EXPECT_TRUE(base.endsWith(QStringLiteral("/files/a%20b.md"))) << base.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("<base href=\"%1\">").arg(base))) << page.left(800).toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("file:///")));
    EXPECT_TRUE(page.contains(QStringLiteral("default-src 'none'; script-src tobrel-page:;")));
    const int renderer = page.indexOf(QStringLiteral("tobrel-page://script/marked.umd.js"));
    const int sanitizer = page.indexOf(QStringLiteral("tobrel-page://script/purify.min.js"));
    const int render = page.indexOf(QStringLiteral("tobrel-page://script/markdown-render.js"));
    EXPECT_TRUE(renderer > 0 && renderer < sanitizer && sanitizer < render);
    EXPECT_FALSE(page.contains(QStringLiteral("<script>")));
    // The first screen is in the page already, before the hidden text and the scripts.
    const int first = page.indexOf(QStringLiteral("<div id=\"first-screen\"><h1>T</h1>"));
    EXPECT_TRUE(first > 0 && first < page.indexOf(QStringLiteral("<pre id=\"raw\"")) && first < renderer);
    // A remote document keeps its address as the base and gets no folder.
    const WebPageScheme::Page remote
        = ContentPages::markdownPage(QStringLiteral("x"), QUrl(QStringLiteral("https://example.org/d/r.md")));
    EXPECT_FALSE(remote.folder);
    EXPECT_TRUE(QString::fromUtf8(remote.html).contains(QStringLiteral("<base href=\"https://example.org/d/r.md\">")));
}

// The first screen is rendered by cmark-gfm in its safe mode: nothing of the file's own HTML or script comes
// through, and links to anything but web, mail and relative addresses are emptied.
TEST(ContentPagesTest, FirstScreenHtmlIsSafe)
{
    struct Row {
        const char *name;
        const char *markdown;
        const char *present;
        const char *absent;
    };
    const Row rows[] = {
        {"raw HTML block", "<script>alert(1)</script>\n\ntext", "<p>text</p>", "<script"},
        {"inline HTML", "a <img src=x onerror=alert(1)> b", "<p>a ", "onerror"},
        {"script link", "[x](javascript:alert(1))", "<a href=\"\">x</a>", "javascript:"},
        {"file link", "[x](file:///etc/passwd)", "<a href=\"\">x</a>", "file:"},
        {"relative picture", "![shot](docs/shot.png)", "<img src=\"docs/shot.png\" alt=\"shot\" />", nullptr},
        {"table", "| a | b |\n|---|---|\n| 1 | 2 |", "<td>1</td>", nullptr},
        {"strikethrough and task", "- [x] ~~done~~", "<del>done</del>", nullptr},
        {"autolink", "see https://example.org now", "<a href=\"https://example.org\">", nullptr},
    };
    for (const Row &row : rows) {
        const QString html = ContentPages::markdownHtml(QString::fromUtf8(row.markdown));
        EXPECT_TRUE(html.contains(QString::fromUtf8(row.present))) << row.name << ": " << html.toStdString();
        if (row.absent) {
            EXPECT_FALSE(html.contains(QString::fromUtf8(row.absent))) << row.name << ": " << html.toStdString();
        }
    }
    // The first screen ends at a blank line past its share of the text.
    const QString text = QString(ContentPages::markdownFirstScreenChars, QLatin1Char('a')) + QStringLiteral("b\n\nc");
    EXPECT_EQ(ContentPages::markdownFirstScreenCut(text), ContentPages::markdownFirstScreenChars + 2);
    EXPECT_EQ(ContentPages::markdownFirstScreenCut(QStringLiteral("short")), 5);
}

// A long text is cut after a line feed: the page holds the first part, escaped for HTML, and its script the rest as a
// string literal.
TEST(ContentPagesTest, MarkdownPageCutsALongTextAfterALineFeed)
{
    const qsizetype lead = ContentPages::markdownLeadChars;
    const QString start = QString(lead - 3, QLatin1Char('a')) + QStringLiteral("<b\n");
    const QString markdown = start + QStringLiteral("\n& \"after\" the blank line\\\n");
    EXPECT_EQ(ContentPages::markdownLeadCut(markdown), start.size());
    EXPECT_EQ(ContentPages::markdownLeadCut(QString(3 * lead, QLatin1Char('x'))), 3 * lead) << "no line feed: no cut";

    const WebPageScheme::Page page = ContentPages::markdownPage(markdown, QUrl());
    EXPECT_TRUE(QString::fromUtf8(page.html)
                    .contains(QStringLiteral("<pre id=\"raw\" data-more=\"rest.js\" style=\"display:none\">\n")
                              + QString(lead - 3, QLatin1Char('a')) + QStringLiteral("&lt;b\n</pre>")));
    ASSERT_EQ(page.scripts.keys(), QStringList{QStringLiteral("rest.js")});
    EXPECT_EQ(page.scripts.value(QStringLiteral("rest.js")),
              QByteArray("document.dispatchEvent(new CustomEvent(\"tobrel-markdown-rest\", "
                         "{detail: \"\\n& \\\"after\\\" the blank line\\\\\\n\"}));\n"));
}

// Parts are cut before a new top-level block after a blank line once they have their size, never inside fenced
// code, and not before an indented line or a list item until the part has grown eight times over.
TEST(ContentPagesTest, MarkdownPartsAreCutAtBlockBoundaries)
{
    const QString filler = QString(ContentPages::markdownFirstPartChars, QLatin1Char('a')) + QStringLiteral("\n\n");
    const QString fence = QStringLiteral("```\n") + filler + QStringLiteral("Inside\n\n```\n");
    struct Row {
        const char *name;
        QString text;
        QList<qsizetype> starts;
        bool endsInFence;
    };
    const Row rows[] = {
        {"short text: one part", QStringLiteral("# T\n\nx\n"), {0}, false},
        {"cut before the next block", filler + QStringLiteral("# Next\n"), {0, filler.size()}, false},
        {"no cut before a list item", filler + QStringLiteral("- item\n"), {0}, false},
        {"no cut before an indented line", filler + QStringLiteral("    code\n"), {0}, false},
        {"no cut inside fenced code", fence + QStringLiteral("\nAfter\n"), {0, fence.size() + 1}, false},
        {"an unclosed fence runs to the end", QStringLiteral("~~~~\n") + filler + QStringLiteral("x\n"), {0}, true},
    };
    for (const Row &row : rows) {
        const ContentPages::MarkdownParts parts = ContentPages::markdownParts(row.text);
        EXPECT_EQ(parts.starts, row.starts) << row.name;
        EXPECT_EQ(parts.lines.size(), row.starts.size()) << row.name;
        EXPECT_EQ(parts.endsInFence, row.endsInFence) << row.name;
    }
    EXPECT_EQ(ContentPages::markdownParts(filler + QStringLiteral("# Next\n")).lines, (QList<qsizetype>{2, 1}));
}

// A text too long to hand over whole: the page holds its first parts and every part's size, and answers for each part
// and for the parts holding a searched text; the parts together are the text.
TEST(ContentPagesTest, AVeryLongMarkdownTextIsServedInPartsWhenAsked)
{
    QString markdown = QStringLiteral("[ref]: https://ref.example/x\n\n");
    for (int i = 0; markdown.size() <= ContentPages::markdownPartsChars; i++)
        markdown += QStringLiteral("## Section %1\n\nSome text <b> & more of it, enough to fill a line: é 中 😀.\n\n").arg(i);
    markdown += QStringLiteral("The needle-at-the-end.\n");
    const WebPageScheme::Page page = ContentPages::markdownPage(markdown, QUrl());
    EXPECT_TRUE(page.scripts.isEmpty());
    ASSERT_TRUE(page.answer);
    EXPECT_LT(page.html.size(), 1024 * 1024) << "the page holds its first parts only";
    const QString html = QString::fromUtf8(page.html);
    EXPECT_TRUE(html.contains(QStringLiteral("<pre id=\"definitions\" style=\"display:none\">\n\n\n[ref]: https://ref.example/x\n</pre>")));
    EXPECT_TRUE(html.contains(QStringLiteral("Some text &lt;b&gt; &amp; more")));

    const ContentPages::MarkdownParts parts = ContentPages::markdownParts(markdown);
    ASSERT_GT(parts.starts.size(), 100);
    EXPECT_TRUE(html.contains(QStringLiteral("data-parts=\"%1:").arg(parts.starts[1])));
    QByteArray whole;
    for (qsizetype i = 0; i < parts.starts.size(); i++) {
        const auto answer = page.answer(QStringLiteral("part-%1").arg(i), QUrl());
        ASSERT_TRUE(answer) << i;
        EXPECT_EQ(answer->type, QByteArray("text/plain; charset=utf-8"));
        // Each part is its own text, however many bytes its letters take.
        const qsizetype end = i + 1 < parts.starts.size() ? parts.starts[i + 1] : markdown.size();
        ASSERT_EQ(answer->body, QStringView(markdown).mid(parts.starts[i], end - parts.starts[i]).toUtf8()) << i;
        whole += answer->body;
    }
    EXPECT_EQ(whole, markdown.toUtf8());
    // Given the text's bytes, the page serves the same parts from them.
    const WebPageScheme::Page fromBytes = ContentPages::markdownPage(markdown, QUrl(), markdown.toUtf8());
    for (const qsizetype i : {qsizetype(0), parts.starts.size() / 2, parts.starts.size() - 1})
        EXPECT_EQ(fromBytes.answer(QStringLiteral("part-%1").arg(i), QUrl())->body,
                  page.answer(QStringLiteral("part-%1").arg(i), QUrl())->body) << i;
    // An ASCII text's bytes: its parts and definitions are found in them as in its letters.
    QString ascii = markdown;
    ascii.replace(QStringLiteral("\u00e9 \u4e2d \U0001F600"), QStringLiteral("e z ss"));
    const ContentPages::MarkdownParts asciiParts = ContentPages::markdownParts(ascii);
    const WebPageScheme::Page fromAscii = ContentPages::markdownPage(ascii, QUrl(), ascii.toUtf8());
    EXPECT_TRUE(QString::fromUtf8(fromAscii.html).contains(QStringLiteral("[ref]: https://ref.example/x\n</pre>")));
    for (const qsizetype i : {qsizetype(0), asciiParts.starts.size() / 2, asciiParts.starts.size() - 1}) {
        const qsizetype end = i + 1 < asciiParts.starts.size() ? asciiParts.starts[i + 1] : ascii.size();
        EXPECT_EQ(fromAscii.answer(QStringLiteral("part-%1").arg(i), QUrl())->body,
                  QStringView(ascii).mid(asciiParts.starts[i], end - asciiParts.starts[i]).toUtf8()) << i;
    }

    QUrl find(QStringLiteral("tobrel-page://page/x/find"));
    find.setQuery(QStringLiteral("q=NEEDLE-at"));
    const auto found = page.answer(QStringLiteral("find"), find);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->body, QByteArray::number(parts.starts.size() - 1));
    find.setQuery(QStringLiteral("q=Section 1%0A"));
    EXPECT_EQ(page.answer(QStringLiteral("find"), find)->body, QByteArray("0")) << "a query with a line feed";
    for (const char *name : {"part-999999", "part--1", "part-1.js", "rest.js", "find/x", "files"})
        EXPECT_FALSE(page.answer(QString::fromLatin1(name), QUrl())) << name;
}

// A long file's page can go out in two: its start, made from the file's first bytes, is the very beginning of the
// whole text's page at the same address; a short file, or one whose first screen does not end in those bytes, has
// none.
TEST(ContentPagesTest, ALongMarkdownFilesPageStartsWithWhatItsFirstBytesMake)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("page-start"));
    QByteArray text = "# Start \xc3\xa9\n\n";
    for (int i = 0; text.size() < 200 * 1024; i++)
        text += "## Section " + QByteArray::number(i) + "\n\nSome *text* \xe4\xb8\xad and ![a](pic.png).\n\n";
    const QString path = TestEnvironment::writeFile(folder + QStringLiteral("/long.md"), text);
    const QUrl address = WebPageScheme::newAddress();
    const std::optional<WebPageScheme::Page> start = ContentPages::markdownPageStart(path, address);
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(start->address, address);
    EXPECT_TRUE(start->folder) << "the start serves the document's pictures too";
    const WebPageScheme::Page whole
        = ContentPages::markdownPage(QString::fromUtf8(text), QUrl::fromLocalFile(path), text, address);
    EXPECT_TRUE(whole.html.startsWith(start->html));
    EXPECT_GT(whole.html.size(), start->html.size());
    EXPECT_TRUE(start->html.endsWith("</div>\n")) << "the start ends with its first screen";

    struct Row {
        const char *name;
        QByteArray bytes;
    };
    const Row none[] = {
        {"short.md", "# Short\n\ntext\n"},
        {"one-block.md", "# One block\n" + QByteArray(100 * 1024, 'x') + "\n\nend\n"},
    };
    for (const Row &row : none) {
        const QString file = TestEnvironment::writeFile(folder + QLatin1Char('/') + QString::fromLatin1(row.name), row.bytes);
        EXPECT_FALSE(ContentPages::markdownPageStart(file, address).has_value()) << row.name;
    }
    EXPECT_FALSE(ContentPages::markdownPageStart(folder + QStringLiteral("/missing.md"), address).has_value());
}

TEST(ContentPagesTest, JavaScriptStringLiterals)
{
    struct Row {
        const char *name;
        QString text;
        QString literal;
    };
    const Row rows[] = {
        {"quote", QStringLiteral("a\"b"), QStringLiteral("\"a\\\"b\"")},
        {"line feed", QStringLiteral("a\nb"), QStringLiteral("\"a\\nb\"")},
        {"backslash first", QStringLiteral("\\\""), QStringLiteral("\"\\\\\\\"\"")},
        {"tab and return", QStringLiteral("\t\r"), QStringLiteral("\"\\t\\r\"")},
        {"apostrophe and separators kept", QStringLiteral("it's\u2028"), QStringLiteral("\"it's\u2028\"")},
        {"empty", QString(), QStringLiteral("\"\"")},
    };
    for (const Row &row : rows)
        EXPECT_EQ(ContentPages::jsStringLiteral(row.text), row.literal) << row.name;
    EXPECT_EQ(ContentPages::jsStringLiteral(QStringLiteral("a\"b")).size(), 6);
}

TEST(ContentPagesTest, SubtitlesShowFolderAndDate)
{
    const QString path = TestEnvironment::writeFile(QDir::homePath() + QStringLiteral("/note.txt"), "x");
    const QString subtitle = ContentPages::subtitleString(QUrl::fromLocalFile(path));
    EXPECT_TRUE(subtitle.startsWith(QStringLiteral("~ · Modified "))) << subtitle.toStdString();
    EXPECT_GT(subtitle.size(), QStringLiteral("~ · Modified ").size() + 8);

    const QString nested = TestEnvironment::writeFile(QDir::homePath() + QStringLiteral("/docs/a/n.md"), "x");
    EXPECT_TRUE(ContentPages::subtitleString(QUrl::fromLocalFile(nested)).startsWith(QStringLiteral("~/docs/a · ")));
    // Without readable attributes only the folder is left, with no separator.
    EXPECT_EQ(ContentPages::subtitleString(QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/gone/x.md"))),
              QStringLiteral("~/gone"));
    EXPECT_EQ(ContentPages::subtitleString(QUrl::fromLocalFile(QStringLiteral("/missing.md"))), QStringLiteral("/"));
    EXPECT_EQ(ContentPages::subtitleString(QUrl(QStringLiteral("https://example.com/a%20b.md"))),
              QStringLiteral("https://example.com/a%20b.md"));
}

TEST(ContentPagesTest, AddressBarTexts)
{
    struct Row {
        const char *typed;
        const char *url; // nullptr: nothing loads
    };
    const Row rows[] = {
        {" example.com ", "https://example.com"},
        {"example.com/a b", nullptr},
        {"HTTP://Example.com/x", "http://example.com/x"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
        {"https://e.com/?q=1", "https://e.com/?q=1"},
        {"   ", nullptr},
        {"", nullptr},
    };
    for (const Row &row : rows) {
        const std::optional<QUrl> url = ContentPages::addressURL(QString::fromUtf8(row.typed));
        if (row.url) {
            ASSERT_TRUE(url.has_value()) << row.typed;
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), QString::fromUtf8(row.url)) << row.typed;
        } else {
            EXPECT_FALSE(url.has_value()) << row.typed;
        }
    }
}
