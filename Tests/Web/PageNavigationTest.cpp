#include "Web/WebPageScheme.h"
#include "Web/WebViewFactory.h"

#include <gtest/gtest.h>

#include <optional>

// Our generated pages stay what we loaded: a link clicked in a markdown page goes to the user's browser (http and
// https only), and nothing a page does or links to (a file, a script's redirect, a frame) takes the view elsewhere.
// Web pages the user opened by address browse freely.
TEST(PageNavigationTest, GeneratedPagesNeverNavigateAway)
{
    using Kind = WebViewFactory::PageKind;
    using Navigation = WebViewFactory::Navigation;
    using Type = QWebEnginePage::NavigationType;
    struct Row {
        const char *name;
        Kind kind;
        const char *url;
        Type type;
        bool mainFrame;
        Navigation expected;
    };
    const Row rows[] = {
        {"our page loaded", Kind::generated, "tobrel-page://page/0123", Type::NavigationTypeTyped, true,
         Navigation::allow},
        {"our page reloaded", Kind::generated, "tobrel-page://page/0123", Type::NavigationTypeReload, true,
         Navigation::allow},
        {"blank", Kind::generated, "about:blank", Type::NavigationTypeOther, true, Navigation::allow},
        {"https link", Kind::generated, "https://example.org/a?b=1", Type::NavigationTypeLinkClicked, true,
         Navigation::openInBrowser},
        {"http link in capitals", Kind::generated, "HTTP://127.0.0.1:1/elsewhere", Type::NavigationTypeLinkClicked,
         true, Navigation::openInBrowser},
        {"script sends the page away", Kind::generated, "https://example.org/", Type::NavigationTypeOther, true,
         Navigation::refuse},
        {"redirect", Kind::generated, "https://example.org/", Type::NavigationTypeRedirect, true, Navigation::refuse},
        {"form", Kind::generated, "https://example.org/", Type::NavigationTypeFormSubmitted, true,
         Navigation::refuse},
        {"link to a local file", Kind::generated, "file:///home/u/other.md", Type::NavigationTypeLinkClicked, true,
         Navigation::refuse},
        {"anchor resolved against the file", Kind::generated, "file:///home/u/notes.md#top",
         Type::NavigationTypeLinkClicked, true, Navigation::refuse},
        {"link to another of our pages", Kind::generated, "tobrel-page://page/4567", Type::NavigationTypeLinkClicked,
         true, Navigation::refuse},
        {"other scheme", Kind::generated, "mailto:a@b.c", Type::NavigationTypeLinkClicked, true, Navigation::refuse},
        {"link in a frame", Kind::generated, "https://example.org/", Type::NavigationTypeLinkClicked, false,
         Navigation::refuse},
        {"web page browses", Kind::web, "https://example.org/next", Type::NavigationTypeLinkClicked, true,
         Navigation::allow},
        {"web page redirects", Kind::web, "https://example.org/next", Type::NavigationTypeRedirect, true,
         Navigation::allow},
    };
    for (const Row &row : rows)
        EXPECT_EQ(WebViewFactory::navigationFor(row.kind, QUrl(QString::fromUtf8(row.url)), row.type, row.mainFrame),
                  row.expected)
            << row.name;
}

// A link the user clicks in a local document's page is sent by the page's script as "<page>/link?to=<href>": it
// names a path from the document's folder wherever that lies (a sibling folder, an absolute path), found or not, and
// only a click in the main frame follows it. Other addresses name no local path.
TEST(PageNavigationTest, AClickedLocalLinkNamesItsPathFromTheDocument)
{
    const QString document = QStringLiteral("/home/u/Documents/plan.md");
    const struct {
        const char *name;
        const char *href;
        std::optional<QString> path;
    } rows[] = {
        {"sibling folder", "../projects/notes-app/src/parser.cpp",
         QStringLiteral("/home/u/projects/notes-app/src/parser.cpp")},
        {"beside", "next.md#intro", QStringLiteral("/home/u/Documents/next.md")},
        {"escaped space and a query", "my%20notes.md?plain=1", QStringLiteral("/home/u/Documents/my notes.md")},
        {"above the root", "../../../../etc/hosts", QStringLiteral("/etc/hosts")},
        {"absolute path", "/srv/share/readme.txt", QStringLiteral("/srv/share/readme.txt")},
        {"file address", "file:///srv/share/a%23b.md", QStringLiteral("/srv/share/a#b.md")},
        {"file address of another host", "file://server/share/a.md", std::nullopt},
        {"web address", "https://example.org/a.md", std::nullopt},
        {"another scheme", "mailto:a@b.c", std::nullopt},
        {"scheme-relative", "//example.org/a.md", std::nullopt},
        {"in-page", "#intro", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto &row : rows)
        EXPECT_EQ(WebPageScheme::linkTarget(document, QString::fromUtf8(row.href)), row.path) << row.name;

    WebPageScheme::Page page;
    page.document = document;
    const QUrl published = WebPageScheme::publish(page);
    QUrl link = published;
    link.setPath(published.path() + QStringLiteral("/link"));
    link.setQuery(QStringLiteral("to=") + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("../x/a b.cpp"))));
    EXPECT_TRUE(WebPageScheme::isLinkUrl(link));
    EXPECT_EQ(WebPageScheme::linkedPath(link), QStringLiteral("/home/u/x/a b.cpp"));
    using Navigation = WebViewFactory::Navigation;
    using Type = QWebEnginePage::NavigationType;
    const auto kind = WebViewFactory::PageKind::generated;
    EXPECT_EQ(WebViewFactory::navigationFor(kind, link, Type::NavigationTypeLinkClicked, true),
              Navigation::openLocalFile);
    EXPECT_EQ(WebViewFactory::navigationFor(kind, link, Type::NavigationTypeOther, true), Navigation::refuse)
        << "a script's navigation opens nothing";
    EXPECT_EQ(WebViewFactory::navigationFor(kind, link, Type::NavigationTypeLinkClicked, false), Navigation::refuse);

    const QUrl withoutDocument = WebPageScheme::publish(WebPageScheme::Page());
    QUrl orphan = link;
    orphan.setPath(withoutDocument.path() + QStringLiteral("/link"));
    EXPECT_FALSE(WebPageScheme::linkedPath(orphan));
    EXPECT_EQ(WebViewFactory::navigationFor(kind, orphan, Type::NavigationTypeLinkClicked, true), Navigation::refuse);
    WebPageScheme::withdraw(published);
    WebPageScheme::withdraw(withoutDocument);
    EXPECT_FALSE(WebPageScheme::linkedPath(link)) << "a withdrawn page names nothing";
}
