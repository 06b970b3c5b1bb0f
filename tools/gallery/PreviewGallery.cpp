// Gallery pages of the content viewer window: each kind of document at its window size, and the find bar.
#include "Gallery.h"

#include "Preview/ContentViewerWindow.h"
#include "Preview/PdfPageView.h"
#include "Preview/WebFindBar.h"
#include "UI/CodeTextView.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QWebEngineView>

namespace {

QString fixtureFolder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/tobrel-gallery-viewer");
    QDir().mkpath(folder);
    return folder;
}

QString writeFixture(const QString &name, const QByteArray &bytes)
{
    const QString path = fixtureFolder() + QLatin1Char('/') + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

const QByteArray markdown = R"(# Release notes

Tobrel shows **markdown**, code, PDFs and web pages in one viewer. Find with `Ctrl+F`, zoom with `Ctrl+=`.

Each note keeps its own **tag**; a tag lists notes, and tag names are free.

## What changed

- The find bar marks every match and counts them.
- Pages are rendered from [pinned scripts](https://example.com/scripts); nothing is fetched.
- Save writes the text back *atomically*.

> A quoted note, in the muted colour with the warm rule.

| Kind | Window | Zoom acts on |
|---|---|---|
| markdown | 863 × 919 | the page |
| text | 970 × 990 | the font |
| pdf | 863 × 919 | the page |

```python
def greet(name):
    return f"Hello, {name}"
```
)";

const QByteArray code = R"(import json
from pathlib import Path


class Notes:
    """Keeps a list of notes in a JSON file."""

    def __init__(self, path: Path):
        self.path = path
        self.items = json.loads(path.read_text()) if path.exists() else []

    def add(self, text: str) -> int:
        self.items.append({"text": text, "done": False})
        self.path.write_text(json.dumps(self.items, indent=2))
        return len(self.items)  # the new count
)";

void waitFor(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Shows the window at its kind's size and lets the page settle before the picture.
void picture(GalleryContext &context, const QString &name, ContentViewerWindow *window, ContentViewerWindow::Kind kind)
{
    window->resize(ContentViewerWindow::sizeFor(kind));
    context.settle(1200);
    context.grab(name, window);
}

void loadAndWait(ContentViewerWindow *window, const std::function<void()> &load)
{
    bool done = false;
    QObject::connect(window, &ContentViewerWindow::contentLoaded, window, [&done] { done = true; });
    QObject::connect(window, &ContentViewerWindow::textShown, window, [&done] { done = true; });
    load();
    window->show();
    waitFor([&] { return done; }, 15000);
}

void markdownPage(GalleryContext &context)
{
    auto *window = new ContentViewerWindow(DocumentActions([](const QUrl &) {}, [](const MediaInfo &) {}));
    const QString path = writeFixture(QStringLiteral("release-notes.md"), markdown);
    loadAndWait(window, [&] { window->loadMarkdown(QUrl::fromLocalFile(path)); });
    picture(context, QStringLiteral("viewer-markdown"), window, ContentViewerWindow::Kind::markdown);

    // The find bar at 1 / 3.
    window->findTapped();
    window->findBar()->field()->setText(QStringLiteral("tag"));
    window->findBar()->runFind(QStringLiteral("tag"));
    waitFor([&] { return !window->findBar()->countLabel()->text().isEmpty(); }, 5000);
    context.settle(600);
    context.grab(QStringLiteral("viewer-find-bar"), window);
    window->close();
}

void textPage(GalleryContext &context)
{
    auto *window = new ContentViewerWindow(DocumentActions([](const QUrl &) {}, [](const MediaInfo &) {}));
    const QString path = writeFixture(QStringLiteral("notes.py"), code);
    loadAndWait(window, [&] { window->loadText(QUrl::fromLocalFile(path)); });
    context.settle(800);
    picture(context, QStringLiteral("viewer-text"), window, ContentViewerWindow::Kind::text);
    window->close();
}

void pdfPage(GalleryContext &context)
{
    const QString path = fixtureFolder() + QStringLiteral("/brochure.pdf");
    {
        QPdfWriter writer(path);
        QPainter painter(&writer);
        for (int i = 0; i < 2; ++i) {
            if (i)
                writer.newPage();
            painter.setFont(QFont(QStringLiteral("Sans"), 28));
            painter.drawText(QRect(400, 400, 8000, 1200), QStringLiteral("Brochure, page %1").arg(i + 1));
            painter.setFont(QFont(QStringLiteral("Sans"), 12));
            painter.drawText(QRect(400, 1800, 8000, 6000), Qt::TextWordWrap,
                             QStringLiteral("A PDF is shown page after page by the PDF view, zoomed by the level."));
        }
    }
    auto *window = new ContentViewerWindow(DocumentActions([](const QUrl &) {}, [](const MediaInfo &) {}));
    loadAndWait(window, [&] { window->loadPDF(QUrl::fromLocalFile(path)); });
    picture(context, QStringLiteral("viewer-pdf"), window, ContentViewerWindow::Kind::pdf);
    window->close();
}

void webPage(GalleryContext &context)
{
    const QString path = writeFixture(QStringLiteral("page.html"),
                                      "<!DOCTYPE html><html><head><title>Example</title></head>"
                                      "<body style=\"font-family:sans-serif;background:#fff;padding:30px\">"
                                      "<h1>Example Domain</h1><p>This domain is for use in illustrative examples.</p>"
                                      "</body></html>");
    auto *window = new ContentViewerWindow(DocumentActions([](const QUrl &) {}, [](const MediaInfo &) {}));
    loadAndWait(window, [&] { window->loadWebPage(QUrl::fromLocalFile(path)); });
    picture(context, QStringLiteral("viewer-webpage"), window, ContentViewerWindow::Kind::webpage);
    window->close();
}

} // namespace

TOBREL_GALLERY_PAGE("ContentViewerMarkdown", markdownPage);
TOBREL_GALLERY_PAGE("ContentViewerText", textPage);
TOBREL_GALLERY_PAGE("ContentViewerPdf", pdfPage);
TOBREL_GALLERY_PAGE("ContentViewerWebPage", webPage);
