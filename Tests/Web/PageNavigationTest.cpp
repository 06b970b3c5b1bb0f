#include "Web/WebViewFactory.h"

#include <gtest/gtest.h>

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
