// Gallery pages of the shared content panel (image with its information bar, text with the git button, markdown
// with the find bar, a failed load) and of the git comparison window.
#include "Gallery.h"

#include "Media/MediaInfo.h"
#include "Preview/ContentPanel.h"
#include "Preview/GitDiffService.h"
#include "Preview/GitDiffWindow.h"
#include "Preview/WebFindBar.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>

namespace {

QString fixtureFolder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/tobrel-gallery-panel");
    QDir().mkpath(folder);
    return folder;
}

QString writeFixture(const QString &name, const QByteArray &bytes)
{
    const QString path = fixtureFolder() + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

void waitFor(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void loadAndWait(const MediaInfo &info)
{
    ContentPanel &panel = ContentPanel::make(DocumentActions([](const QUrl &) {}, [](const MediaInfo &) {}));
    bool done = false;
    QMetaObject::Connection connection
        = QObject::connect(&panel, &ContentPanel::contentLoaded, &panel, [&done] { done = true; });
    panel.load(info);
    panel.show();
    waitFor([&] { return done; }, 15000);
    QObject::disconnect(connection);
}

void git(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GIT_AUTHOR_NAME"), QStringLiteral("Gallery"));
    environment.insert(QStringLiteral("GIT_AUTHOR_EMAIL"), QStringLiteral("gallery@example.org"));
    environment.insert(QStringLiteral("GIT_COMMITTER_NAME"), QStringLiteral("Gallery"));
    environment.insert(QStringLiteral("GIT_COMMITTER_EMAIL"), QStringLiteral("gallery@example.org"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("/usr/bin/git"), arguments);
    process.waitForFinished(10000);
}

const QByteArray before = R"(import json
from pathlib import Path


class Notes:
    """Keeps a list of notes in a JSON file."""

    def __init__(self, path):
        self.path = path
        self.items = []

    def add(self, text):
        self.items.append(text)
        return len(self.items)
)";

const QByteArray after = R"(import json
from pathlib import Path


class Notes:
    """Keeps a list of notes in a JSON file, one object per note."""

    def __init__(self, path: Path):
        self.path = path
        self.items = json.loads(path.read_text()) if path.exists() else []

    def add(self, text: str) -> int:
        self.items.append({"text": text, "done": False})
        self.path.write_text(json.dumps(self.items, indent=2))
        return len(self.items)
)";

QString makeRepository()
{
    const QString root = fixtureFolder() + QStringLiteral("/repo");
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    git(root, {QStringLiteral("init"), QStringLiteral("-q")});
    writeFixture(QStringLiteral("repo/notes.py"), before);
    git(root, {QStringLiteral("add"), QStringLiteral("-A")});
    git(root, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("first")});
    writeFixture(QStringLiteral("repo/notes.py"), after);
    return root;
}

void imagePage(GalleryContext &context)
{
    QImage image(1600, 1000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1600, 1000);
    gradient.setColorAt(0, QColor(40, 90, 160));
    gradient.setColorAt(1, QColor(230, 150, 60));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("Sans"), 60));
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("1600 × 1000"));
    painter.end();
    const QString path = fixtureFolder() + QStringLiteral("/sunset.png");
    image.save(path);
    MediaInfo info(QUrl::fromLocalFile(path), true, MediaInfo::Kind::image);
    info.fileSize = QFileInfo(path).size();
    info.dimensions = QSizeF(1600, 1000);
    loadAndWait(info);
    context.settle(600);
    context.grab(QStringLiteral("content-panel-image"), &ContentPanel::make(DocumentActions([](const QUrl &) {}, [](const MediaInfo &) {})));
}

void textPage(GalleryContext &context)
{
    const QString root = makeRepository();
    ContentPanel &panel = ContentPanel::make(DocumentActions([](const QUrl &) {}, [](const MediaInfo &) {}));
    bool checked = false;
    QMetaObject::Connection connection
        = QObject::connect(&panel, &ContentPanel::gitCheckFinished, &panel, [&checked] { checked = true; });
    loadAndWait(MediaInfo(QUrl::fromLocalFile(root + QStringLiteral("/notes.py")), true, MediaInfo::Kind::text));
    waitFor([&] { return checked; }, 10000);
    QObject::disconnect(connection);
    context.settle(800);
    context.grab(QStringLiteral("content-panel-text-diff"), &panel);

    // The comparison window the button opens.
    const std::optional<GitDiffService::Context> gitContext = panel.currentGitContext();
    if (!gitContext)
        return;
    const GitDiffService::Snapshot snapshot = GitDiffService::makeSnapshot(*gitContext);
    auto *window = new GitDiffWindow(snapshot, GitDiffWindow::rowsFor(snapshot));
    window->show();
    context.settle(800);
    context.grab(QStringLiteral("git-diff-window"), window);
    window->close();
}

void markdownFindPage(GalleryContext &context)
{
    const QString path = writeFixture(QStringLiteral("notes.md"),
                                      "# Release notes\n\nEach note keeps its own **tag**; a tag lists notes, and tag "
                                      "names are free.\n\n- Find marks every match.\n- Zoom reaches pages, text and "
                                      "images.\n");
    loadAndWait(MediaInfo(QUrl::fromLocalFile(path), true, MediaInfo::Kind::markdown));
    ContentPanel &panel = ContentPanel::make(DocumentActions([](const QUrl &) {}, [](const MediaInfo &) {}));
    panel.findTapped();
    panel.findBar()->field()->setText(QStringLiteral("tag"));
    panel.findBar()->runFind(QStringLiteral("tag"));
    waitFor([&] { return !panel.findBar()->countLabel()->text().isEmpty(); }, 5000);
    context.settle(800);
    context.grab(QStringLiteral("content-panel-find"), &panel);
    panel.findBar()->hideBar();
}

void failurePage(GalleryContext &context)
{
    loadAndWait(MediaInfo(QUrl(QStringLiteral("http://127.0.0.1:9/unreachable")), false, MediaInfo::Kind::webPage));
    context.settle(800);
    context.grab(QStringLiteral("content-panel-failed"), &ContentPanel::make(DocumentActions([](const QUrl &) {}, [](const MediaInfo &) {})));
}

} // namespace

TOBREL_GALLERY_PAGE("ContentPanelImage", imagePage);
TOBREL_GALLERY_PAGE("ContentPanelText", textPage);
TOBREL_GALLERY_PAGE("ContentPanelFind", markdownFindPage);
TOBREL_GALLERY_PAGE("ContentPanelFailed", failurePage);
