#include "App/WindowOpeners.h"

#include "App/ControllerContext.h"
#include "App/MainMenu.h"
#include "App/RequestRoad.h"
#include "App/RequestRouting.h"
#include "Core/LanguageService.h"
#include "Core/Logger.h"
#include "Core/PeekDiagnostics.h"
#include "Core/PermissionManager.h"
#include "Detection/ImageFormatSupport.h"
#include "Detection/PathDetector.h"
#include "History/HistoryManager.h"
#include "Platform/RegularFile.h"
#include "UI/MediaDropCanvasView.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

constexpr double batchDelay = 0.3;
constexpr int captureOffset = 28;

// Runs an action once, when the window is first on the screen (its first exposure), then goes.
class OnFirstExpose : public QObject {
public:
    OnFirstExpose(QWindow *window, std::function<void()> action)
        : QObject(window)
        , m_action(std::move(action))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed() && m_action) {
            // Out of the window's own event: presenting it may ask for more events of it.
            QTimer::singleShot(0, this, [this, action = std::exchange(m_action, {})] {
                action();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> m_action;
};

template <typename T>
void closeAndRetire(ControllerContext &context, std::unique_ptr<T> &port)
{
    if (!port)
        return;
    std::unique_ptr<WindowPort> closing(port.release());
    closing->onClose = nullptr;
    if (QWidget *window = closing->window())
        window->close();
    context.retire(std::move(closing));
}

template <typename T>
void retireFrom(ControllerContext &context, std::vector<std::unique_ptr<T>> &list, const WindowPort *port)
{
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto &entry) { return entry.get() == port; });
    if (found == list.end())
        return;
    std::unique_ptr<WindowPort> retired(found->release());
    list.erase(found);
    context.retire(std::move(retired));
}

bool isVisible(const WindowPort *port)
{
    return port && port->window() && port->window()->isVisible();
}

MediaInfo::Kind outputKind(const QUrl &url)
{
    const QString extension = QFileInfo(url.path()).suffix().toLower();
    return MediaDropCanvasView::videoExtensions().contains(extension) ? MediaInfo::Kind::video
                                                                       : MediaInfo::Kind::image;
}

// The file manager's order: case-insensitive, runs of digits compared by their value (img2 before img10). The
// collator's numeric mode is not there without ICU, so the runs are compared here.
int naturalCompare(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            QStringView da = QStringView(a).mid(i, ei - i);
            QStringView db = QStringView(b).mid(j, ej - j);
            while (da.size() > 1 && da.front() == QLatin1Char('0'))
                da = da.mid(1);
            while (db.size() > 1 && db.front() == QLatin1Char('0'))
                db = db.mid(1);
            if (da.size() != db.size())
                return da.size() < db.size() ? -1 : 1;
            if (const int order = da.compare(db); order != 0)
                return order;
            i = ei;
            j = ej;
            continue;
        }
        const int order = QString::compare(QString(a.at(i)), QString(b.at(j)), Qt::CaseInsensitive);
        if (order != 0)
            return order;
        ++i;
        ++j;
    }
    return (a.size() - i) < (b.size() - j) ? -1 : ((a.size() - i) > (b.size() - j) ? 1 : 0);
}

} // namespace

WindowOpeners::WindowOpeners(ControllerContext &context, RequestRoad &road, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_road(road)
{
}

WindowOpeners::~WindowOpeners() = default;

void WindowOpeners::joinMenu(WindowPort *port)
{
    if (m_context.mainMenu && port && port->window())
        m_context.mainMenu->attachTo(port->window());
}

void WindowOpeners::activateRemembered(const std::optional<ApplicationWindow> &application)
{
    if (!application || application->processId == qint32(QCoreApplication::applicationPid()))
        return;
    // The application counts as gone when its window no longer exists or now belongs to another process.
    const std::optional<ApplicationWindow> now = m_context.desktop.describeWindow(application->windowId);
    if (!now || now->processId != application->processId)
        return;
    m_context.desktop.activateWindow(application->windowId);
}

void WindowOpeners::openImageInspect(const QList<MediaInfo> &requested,
                                     const QList<std::optional<LoadedMedia>> &requestedLoaded, int requestedFocus,
                                     std::optional<Mode> preferredMode)
{
    QList<MediaInfo> infos;
    QList<std::optional<LoadedMedia>> loaded;
    int focusedIndex = 0;
    if (!keepOpenable(requested, requestedLoaded, requestedFocus, infos, loaded, focusedIndex))
        return;
    QElapsedTimer clock;
    clock.start();
    PeekDiagnostics::increment(PeekDiagnostics::inspectTransitions);
    const std::optional<ApplicationWindow> remembered = m_context.desktop.frontmostApplication();
    const qint64 frontmostMs = clock.elapsed();
    if (!m_imageInspectWindow) {
        if (!m_context.windows.imageInspector) {
            m_context.logMissing(QStringLiteral("image inspector"));
            m_road.invalidateActiveRequest();
            return;
        }
        if (!prepareImageInspector()) {
            m_road.invalidateActiveRequest();
            return;
        }
        Logger::info(QStringLiteral("AppDelegate: inspector made in %1 ms (frontmost application %2 ms)")
                         .arg(clock.elapsed() - frontmostMs)
                         .arg(frontmostMs));
    }
    ImageInspectorPort *window = m_imageInspectWindow.get();
    QPointer<WindowOpeners> self(this);
    window->onOpenVideo = [self](const MediaInfo &info) {
        if (!self)
            return;
        self->recordMediaInHistory({info});
        self->openVideoCompare({info}, 0, std::nullopt);
    };
    window->onOpenContent = [self, window](const MediaInfo &info) {
        window->closeProgrammatically();
        if (!self || self->m_context.openable({info}).isEmpty())
            return;
        if (ContentPanelPort *panel = self->m_context.contentPanel()) {
            panel->load(info);
            ControllerContext::present(panel->window());
        }
    };
    window->onCaptured = [self, window](const QUrl &url) {
        if (self)
            self->openCaptureResult(url, window->window());
    };
    window->onClose = [self, window, remembered] {
        if (!self)
            return;
        if (self->m_imageInspectWindow.get() == window)
            self->m_context.retire(std::move(self->m_imageInspectWindow));
        self->activateRemembered(remembered);
    };
    m_road.invalidateActiveRequest();
    if (m_context.previewPanel)
        m_context.previewPanel->forceHidePanel(false);
    window->show(infos, loaded, focusedIndex, preferredMode);
}

bool WindowOpeners::keepOpenable(const QList<MediaInfo> &requested,
                                 const QList<std::optional<LoadedMedia>> &requestedLoaded, int requestedFocus,
                                 QList<MediaInfo> &infos, QList<std::optional<LoadedMedia>> &loaded, int &focusedIndex)
{
    QStringList special;
    for (qsizetype i = 0; i < requested.size(); ++i) {
        if (m_context.openable({requested.at(i)}, special).isEmpty())
            continue;
        if (i == requestedFocus)
            focusedIndex = int(infos.size());
        infos.append(requested.at(i));
        loaded.append(requestedLoaded.value(i));
    }
    m_context.tellNotRegular(special);
    return !infos.isEmpty();
}

ImageInspectorPort *WindowOpeners::prepareImageInspector()
{
    if (!m_imageInspectWindow && m_context.windows.imageInspector) {
        m_imageInspectWindow = m_context.windows.imageInspector(m_context.loaderForWindow());
        if (m_imageInspectWindow)
            joinMenu(m_imageInspectWindow.get());
    }
    return m_imageInspectWindow.get();
}

void WindowOpeners::openVideoCompare(const QList<MediaInfo> &requested, int requestedFocus,
                                     std::optional<bool> startsInCompare)
{
    // The window's players need the media framework, whose first start builds its plug-in registry (seconds on a busy
    // machine) inside the first player made, on this thread, where nothing could end the program meanwhile. It is
    // read first where an end can leave it, and the window comes once it is.
    if (m_context.windows.whenPlayersReady) {
        QPointer<WindowOpeners> self(this);
        m_context.windows.whenPlayersReady(this, [self, requested, requestedFocus, startsInCompare] {
            if (self)
                self->showVideoCompare(requested, requestedFocus, startsInCompare);
        });
        return;
    }
    showVideoCompare(requested, requestedFocus, startsInCompare);
}

void WindowOpeners::showVideoCompare(const QList<MediaInfo> &requested, int requestedFocus,
                                     std::optional<bool> startsInCompare)
{
    QList<MediaInfo> infos;
    QList<std::optional<LoadedMedia>> loaded;
    int focusedIndex = 0;
    if (!keepOpenable(requested, QList<std::optional<LoadedMedia>>(requested.size()), requestedFocus, infos, loaded,
                      focusedIndex))
        return;
    if (std::any_of(infos.begin(), infos.end(), [](const MediaInfo &info) {
            return info.kind() != MediaInfo::Kind::video;
        }))
        return;
    if (m_context.previewPanel)
        m_context.previewPanel->forceHidePanel(false);
    closeAndRetire(m_context, m_videoCompareWindow);
    if (!m_context.windows.videoCompare) {
        m_context.logMissing(QStringLiteral("video compare window"));
        return;
    }
    std::unique_ptr<VideoComparePort> window =
        m_context.windows.videoCompare(infos, focusedIndex, startsInCompare.value_or(infos.size() == 2));
    if (window) {
        VideoComparePort *raw = window.get();
        QPointer<WindowOpeners> self(this);
        raw->onCaptured = [self, raw](const QUrl &url) {
            if (self)
                self->openCaptureResult(url, raw->window());
        };
        raw->onOpenImage = [self](const MediaInfo &info) {
            if (self)
                self->openImageInspect({info}, {std::nullopt}, 0, Mode::focus);
        };
        // A closed video window is never shown again: it goes, and its players' pipelines and frames with it.
        raw->onClose = [self, raw] {
            if (self && self->m_videoCompareWindow.get() == raw)
                self->m_context.retire(std::move(self->m_videoCompareWindow));
        };
        joinMenu(raw);
    }
    m_videoCompareWindow = std::move(window);
    if (m_videoCompareWindow)
        ControllerContext::present(m_videoCompareWindow->window());
}

void WindowOpeners::openCaptureResult(const QUrl &url, QWidget *source)
{
    if (!m_context.windows.imageInspector) {
        m_context.logMissing(QStringLiteral("image inspector"));
        return;
    }
    std::unique_ptr<ImageInspectorPort> made = m_context.windows.imageInspector(m_context.loaderForWindow());
    if (!made)
        return;
    m_captureResultWindows.push_back(std::move(made));
    ImageInspectorPort *window = m_captureResultWindows.back().get();
    QPointer<WindowOpeners> self(this);
    window->onCaptured = [self, window](const QUrl &captured) {
        if (self)
            self->openCaptureResult(captured, window->window());
    };
    window->onOpenVideo = [self](const MediaInfo &info) {
        if (!self)
            return;
        self->recordMediaInHistory({info});
        self->openVideoCompare({info}, 0, std::nullopt);
    };
    window->onOpenContent = [self](const MediaInfo &info) {
        if (!self || self->m_context.openable({info}).isEmpty())
            return;
        if (ContentPanelPort *panel = self->m_context.contentPanel()) {
            panel->load(info);
            ControllerContext::present(panel->window());
        }
    };
    window->onClose = [self, window] {
        if (self)
            retireFrom(self->m_context, self->m_captureResultWindows, window);
    };
    joinMenu(window);
    window->show({MediaInfo(url, true, MediaInfo::Kind::image)}, {std::nullopt}, 0, Mode::focus);
    QWidget *widget = window->window();
    if (source && widget) {
        // 28 px right of the source, its bottom edge 28 px lower.
        const QRect from = source->frameGeometry();
        const QRect frame = widget->frameGeometry();
        widget->move(from.left() + captureOffset, from.bottom() + captureOffset - frame.height() + 1);
    }
    ControllerContext::present(widget);
    window->showToast(LanguageService::translation(QStringLiteral("Capture saved ✓")) + QLatin1Char('\n') +
                      url.toLocalFile());
}

void WindowOpeners::openInViewerWindow(const MediaInfo &info)
{
    if (m_context.openable({info}).isEmpty())
        return;
    switch (info.kind()) {
    case MediaInfo::Kind::markdown:
    case MediaInfo::Kind::text:
    case MediaInfo::Kind::pdf:
    case MediaInfo::Kind::webPage:
        break;
    default:
        return;
    }
    if (!m_context.windows.viewerWindow) {
        m_context.logMissing(QStringLiteral("document viewer"));
        return;
    }
    std::unique_ptr<WindowPort> window = m_context.windows.viewerWindow(info);
    if (!window)
        return;
    WindowPort *raw = window.get();
    QPointer<WindowOpeners> self(this);
    raw->onClose = [self, raw] {
        if (self)
            retireFrom(self->m_context, self->m_viewerWindows, raw);
    };
    joinMenu(raw);
    m_viewerWindows.push_back(std::move(window));
    ControllerContext::present(raw->window());
}

void WindowOpeners::openTaskOutputInInspect(const QUrl &outputURL)
{
    const MediaInfo::Kind kind = outputKind(outputURL);
    QList<MediaInfo> items{MediaInfo(outputURL, outputURL.isLocalFile(), kind)};
    int focusedIndex = 0;
    const QList<WidgetTaskRecord> records =
        m_context.windows.taskRecords ? m_context.windows.taskRecords() : QList<WidgetTaskRecord>();
    const QString outputPath = QDir::cleanPath(outputURL.isLocalFile() ? outputURL.toLocalFile() : outputURL.path());
    const auto record = std::find_if(records.begin(), records.end(), [&](const WidgetTaskRecord &r) {
        return r.phase == WidgetTaskPhase::completed && r.outputPath && QDir::cleanPath(*r.outputPath) == outputPath;
    });
    if (record != records.end()) {
        const QUrl source(record->sourceURL, QUrl::StrictMode);
        const bool parses = source.isValid() && !source.scheme().isEmpty();
        const bool missingFile = source.isLocalFile() && !QFileInfo::exists(source.toLocalFile());
        if (parses && !missingFile && outputKind(source) == kind) {
            items.prepend(MediaInfo(source, source.isLocalFile(), kind));
            focusedIndex = 1;
        }
    }
    if (kind == MediaInfo::Kind::video)
        openVideoCompare(items, focusedIndex, false);
    else
        openImageInspect(items, QList<std::optional<LoadedMedia>>(items.size()), focusedIndex, Mode::focus);
}

void WindowOpeners::recordMediaInHistory(const QList<MediaInfo> &infos)
{
    QList<DetectedPath> paths;
    for (const MediaInfo &info : infos) {
        const QUrl url = info.isLocal() ? QUrl::fromLocalFile(QDir::cleanPath(info.url().toLocalFile())) : info.url();
        if (info.kind() == MediaInfo::Kind::image)
            paths.append(DetectedPath(info.isLocal() ? DetectedPath::Kind::localImage : DetectedPath::Kind::remoteImage, url));
        else if (info.kind() == MediaInfo::Kind::video)
            paths.append(DetectedPath(info.isLocal() ? DetectedPath::Kind::localVideo : DetectedPath::Kind::remoteVideo, url));
    }
    if (!paths.isEmpty())
        HistoryManager::shared().record(QString(), paths);
}

void WindowOpeners::notificationClicked(const QVariantMap &userInfo)
{
    const QVariant value = userInfo.value(QStringLiteral("recordID"));
    if (value.typeId() != QMetaType::QString)
        return;
    const QUuid id = QUuid::fromString(value.toString());
    if (id.isNull())
        return;
    const QList<WidgetTaskRecord> records =
        m_context.windows.taskRecords ? m_context.windows.taskRecords() : QList<WidgetTaskRecord>();
    const auto record =
        std::find_if(records.begin(), records.end(), [&](const WidgetTaskRecord &r) { return r.id == id; });
    if (record == records.end())
        return;
    if (!record->outputPath || record->outputPath->isEmpty()) {
        // A failed run has no output: the task center shows it with its whole reason.
        if (record->phase == WidgetTaskPhase::failed || record->phase == WidgetTaskPhase::expired) {
            QPointer<WindowOpeners> self(this);
            Dispatch::main(this, [self] {
                if (self)
                    self->openTasks();
            });
        }
        return;
    }
    const QUrl output = QUrl::fromLocalFile(*record->outputPath);
    QPointer<WindowOpeners> self(this);
    Dispatch::main(this, [self, output] {
        if (self)
            self->openTaskOutputInInspect(output);
    });
}

void WindowOpeners::openURLs(const QList<QUrl> &urls)
{
    Logger::info(QStringLiteral("AppDelegate: Received open request for %1 item(s)").arg(urls.size()));
    for (const QUrl &url : urls) {
        // A batch classifies by path: a web address would open the local file of the same path.
        if (!url.isLocalFile()) {
            Logger::info(QStringLiteral("AppDelegate: ignoring an opened item that is not a local file"));
            continue;
        }
        m_pendingOpenURLs.append(url);
    }
    m_pendingOpenWorkItem.cancel();
    QPointer<WindowOpeners> self(this);
    m_pendingOpenWorkItem = Dispatch::mainAfter(batchDelay, this, [self] {
        if (self)
            self->flushPendingOpenURLs();
    });
}

void WindowOpeners::flushPendingOpenURLs()
{
    m_pendingOpenWorkItem = {};
    QList<QUrl> unique;
    QSet<QString> seen;
    for (const QUrl &url : std::as_const(m_pendingOpenURLs)) {
        const QString identity = RequestRouting::batchIdentity(url);
        if (seen.contains(identity))
            continue;
        seen.insert(identity);
        unique.append(url);
    }
    m_pendingOpenURLs.clear();
    // What names a pipe, a socket or a device is told at once, whatever its kind: nothing of it is opened.
    QStringList special;
    QList<QUrl> regular;
    for (const QUrl &url : std::as_const(unique)) {
        if (RegularFile::isSpecial(QDir::cleanPath(url.toLocalFile())))
            special.append(QDir::cleanPath(url.toLocalFile()));
        else
            regular.append(url);
    }
    m_context.tellNotRegular(special);
    unique = regular;

    PathDetector fallbackDetector;
    const PathDetector &detector = m_context.pathDetector ? *m_context.pathDetector : fallbackDetector;
    QList<DetectedPath> kept;
    for (const QUrl &url : std::as_const(unique)) {
        const DetectedPath path = detector.localKind(QDir::cleanPath(url.toLocalFile()));
        const std::optional<MediaInfo> info = MediaInfo::from(path);
        if (info && (info->kind() == MediaInfo::Kind::image || info->kind() == MediaInfo::Kind::video))
            kept.append(path);
    }
    if (kept.isEmpty())
        return;
    HistoryManager::shared().record(QString(), kept);
    Logger::info(QStringLiteral("AppDelegate: opening %1 Finder media item(s) as one batch").arg(kept.size()));
    const quint64 requestID = m_road.startExternalRequest();
    m_road.loadAndShowMedia(kept, m_context.desktop.mouseLocation(), requestID);
    if (onMediaBatchOpened)
        onMediaBatchOpened();
}

void WindowOpeners::openPreferences()
{
    if (!m_preferencesWindow) {
        if (!m_context.windows.preferencesWindow) {
            m_context.logMissing(QStringLiteral("preferences window"));
            return;
        }
        m_preferencesWindow = m_context.windows.preferencesWindow();
        QPointer<WindowOpeners> self(this);
        m_preferencesWindow->onShowOnboarding = [self] {
            if (self)
                self->showOnboardingWindow();
        };
        joinMenu(m_preferencesWindow.get());
    }
    ControllerContext::present(m_preferencesWindow->window());
}

void WindowOpeners::openHistory()
{
    if (!m_historyWindow) {
        if (!m_context.windows.historyWindow) {
            m_context.logMissing(QStringLiteral("history window"));
            return;
        }
        m_historyWindow = m_context.windows.historyWindow();
        QPointer<WindowOpeners> self(this);
        m_historyWindow->onOpenMedia = [self](const MediaInfo &info) {
            if (self)
                self->openRecent(info);
        };
        joinMenu(m_historyWindow.get());
    }
    m_historyWindow->rebuildEntries();
    ControllerContext::present(m_historyWindow->window());
}

void WindowOpeners::openTasks()
{
    if (!m_taskCenter) {
        if (!m_context.windows.taskCenter) {
            m_context.logMissing(QStringLiteral("task center"));
            return;
        }
        m_taskCenter = m_context.windows.taskCenter();
        QPointer<WindowOpeners> self(this);
        m_taskCenter->onOpenOutput = [self](const QUrl &url) {
            if (self)
                self->openTaskOutputInInspect(url);
        };
        joinMenu(m_taskCenter.get());
    }
    m_taskCenter->refresh();
    ControllerContext::present(m_taskCenter->window());
}

HomeWindowPort *WindowOpeners::ensureHomeWindow()
{
    if (m_homeWindow)
        return m_homeWindow.get();
    if (!m_context.windows.homeWindow) {
        m_context.logMissing(QStringLiteral("home window"));
        return nullptr;
    }
    m_homeWindow = m_context.windows.homeWindow(m_context.loaderForWindow());
    HomeWindowPort *window = m_homeWindow.get();
    QPointer<WindowOpeners> self(this);
    window->onOpenImages = [self](const QList<QUrl> &urls) {
        if (self)
            self->openImages(urls);
    };
    window->onOpenMedia = [self](const QList<QUrl> &urls) {
        if (self)
            self->openMediaFromHome(urls);
    };
    window->onOpenFolder = [self](const QUrl &folder) {
        if (self)
            self->openFolder(folder);
    };
    window->onOpenRecent = [self](const MediaInfo &info) {
        if (self)
            self->openRecent(info);
    };
    window->onClose = [self, window] {
        if (!self || self->m_homeWindow.get() != window)
            return;
        // The menu bar outlives the window: the next home window shows it again.
        if (self->m_context.mainMenu)
            self->m_context.mainMenu->takeBackMenuBar();
        self->m_context.retire(std::move(self->m_homeWindow));
    };
    if (m_context.mainMenu)
        window->setMenuBar(m_context.mainMenu->menuBar());
    joinMenu(window);
    return window;
}

void WindowOpeners::openHome()
{
    if (ensureComponents)
        ensureComponents();
    HomeWindowPort *window = ensureHomeWindow();
    if (!window)
        return;
    window->rebuildRecent();
    ControllerContext::present(window->window());
}

void WindowOpeners::showHomeAtLaunch(std::function<bool()> userWentOn)
{
    if (ensureComponents)
        ensureComponents();
    HomeWindowPort *window = ensureHomeWindow();
    if (!window || !window->window())
        return;
    window->rebuildRecent();
    // Mapped without the focus (the window manager reads that from the window's user time, which this makes 0, and
    // keeps it below the focused window), since a busy machine maps it seconds after this: the decision waits for the
    // window to be on the screen. A later presentation activates it as usual.
    QWidget *widget = window->window();
    widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
    widget->show();
    widget->setAttribute(Qt::WA_ShowWithoutActivating, false);
    QWindow *handle = widget->windowHandle();
    if (!handle)
        return;
    // Owned by the window: gone with it.
    new OnFirstExpose(handle, [widget = QPointer<QWidget>(widget), userWentOn = std::move(userWentOn)] {
        if (!widget)
            return;
        if (userWentOn()) {
            Logger::info(QStringLiteral("AppDelegate: the user went on to another window; the home window stays "
                                        "behind it"));
            return;
        }
        ControllerContext::present(widget);
    });
}

void WindowOpeners::hideHomeWindow()
{
    if (isVisible(m_homeWindow.get()))
        m_homeWindow->window()->hide();
}

void WindowOpeners::openImages(const QList<QUrl> &urls)
{
    QList<MediaInfo> requested;
    for (const QUrl &url : urls)
        requested.append(MediaInfo(url, url.isLocalFile(), MediaInfo::Kind::image));
    const QList<MediaInfo> items = m_context.openable(requested);
    if (items.isEmpty())
        return;
    recordMediaInHistory(items);
    openImageInspect(items, QList<std::optional<LoadedMedia>>(items.size()), 0,
                     items.size() == 2 ? Mode::compare : Mode::focus);
    hideHomeWindow();
}

void WindowOpeners::openMediaFromHome(const QList<QUrl> &urls)
{
    PathDetector fallbackDetector;
    const PathDetector &detector = m_context.pathDetector ? *m_context.pathDetector : fallbackDetector;
    QList<MediaInfo> items;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const std::optional<MediaInfo> info = MediaInfo::from(detector.localKind(url.toLocalFile()));
        if (info && (info->kind() == MediaInfo::Kind::image || info->kind() == MediaInfo::Kind::video))
            items.append(*info);
    }
    items = m_context.openable(items);
    if (items.isEmpty())
        return;
    const auto countOf = [&](MediaInfo::Kind kind) {
        return std::count_if(items.begin(), items.end(), [&](const MediaInfo &i) { return i.kind() == kind; });
    };
    if (countOf(MediaInfo::Kind::image) == items.size()) {
        QList<QUrl> imageURLs;
        for (const MediaInfo &item : std::as_const(items))
            imageURLs.append(item.url());
        openImages(imageURLs);
        return;
    }
    recordMediaInHistory(items);
    if (countOf(MediaInfo::Kind::video) == items.size())
        openVideoCompare(items, 0, std::nullopt);
    else
        openImageInspect(items, QList<std::optional<LoadedMedia>>(items.size()), 0, Mode::browse);
    hideHomeWindow();
}

void WindowOpeners::openRecent(const MediaInfo &info)
{
    // A file the history names may have been replaced since by a pipe, a socket or a device.
    if (m_context.openable({info}).isEmpty())
        return;
    switch (info.kind()) {
    case MediaInfo::Kind::image:
        recordMediaInHistory({info});
        openImageInspect({info}, {std::nullopt}, 0, Mode::focus);
        hideHomeWindow();
        return;
    case MediaInfo::Kind::video:
        recordMediaInHistory({info});
        openVideoCompare({info}, 0, std::nullopt);
        hideHomeWindow();
        return;
    case MediaInfo::Kind::markdown:
    case MediaInfo::Kind::text:
    case MediaInfo::Kind::pdf:
    case MediaInfo::Kind::webPage:
        openInViewerWindow(info);
        hideHomeWindow();
        return;
    case MediaInfo::Kind::other:
        openOrReveal(info, false);
        return;
    case MediaInfo::Kind::folder:
        openFolder(info.url());
        return;
    }
}

void WindowOpeners::openOrReveal(const MediaInfo &info, bool openLocal)
{
    const QUrl url = info.url();
    if (url.isLocalFile()) {
        // Revealing shows the file in the file manager; it never hands the file to a program (a .desktop file
        // handed to an opener would run).
        if (openLocal)
            m_context.desktop.openURL(url);
        else
            m_context.desktop.reveal(url.toLocalFile());
        return;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        m_context.desktop.openURL(url);
        return;
    }
    Logger::info(QStringLiteral("AppDelegate: not opening a remote item of scheme ") + scheme);
}

void WindowOpeners::openFolder(const QUrl &folder)
{
    QPointer<WindowOpeners> self(this);
    Dispatch::background([self, folder] {
        const QList<QUrl> images = imageURLs(folder);
        Dispatch::main(self.data(), [self, folder, images] {
            if (!self)
                return;
            HomeWindowPort *window = self->ensureHomeWindow();
            if (!window)
                return;
            window->showFolder(folder, images);
            ControllerContext::present(window->window());
        });
    });
}

QList<QUrl> WindowOpeners::imageURLs(const QUrl &folder)
{
    const QDir dir(folder.toLocalFile());
    QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const QFileInfo &entry) {
                                     return entry.isHidden() || !ImageFormatSupport::supports(entry.suffix());
                                 }),
                  entries.end());
    std::stable_sort(entries.begin(), entries.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return naturalCompare(a.fileName(), b.fileName()) < 0;
    });
    QList<QUrl> urls;
    for (const QFileInfo &entry : std::as_const(entries))
        urls.append(QUrl::fromLocalFile(entry.absoluteFilePath()));
    return urls;
}

void WindowOpeners::promptForFullDiskAccessIfNeeded()
{
    if (m_hasShownFDAAlertThisSession || m_context.desktop.fullDiskAccessGranted())
        return;
    m_hasShownFDAAlertThisSession = true;
    AlertSpec alert;
    alert.message = LanguageService::translation(QStringLiteral("Full Disk Access Required"));
    alert.informativeText = LanguageService::translation(
        QStringLiteral("Tobrel needs Full Disk Access to search files in protected locations (Desktop, Documents, "
                       "Downloads). Enable it in System Settings to improve search results."));
    alert.buttons = {LanguageService::translation(QStringLiteral("Open Settings")),
                     LanguageService::translation(QStringLiteral("Cancel"))};
    if (m_context.desktop.runAlert(alert) == 0)
        PermissionManager::shared().openFullDiskAccessSettings();
}

void WindowOpeners::showOnboardingWindow()
{
    if (!m_onboardingWindow) {
        if (!m_context.windows.onboardingWindow) {
            m_context.logMissing(QStringLiteral("permissions window"));
            return;
        }
        m_onboardingWindow = m_context.windows.onboardingWindow();
        joinMenu(m_onboardingWindow.get());
    }
    ControllerContext::present(m_onboardingWindow->window());
}

void WindowOpeners::closeLanguageBoundWindows()
{
    closeAndRetire(m_context, m_preferencesWindow);
    closeAndRetire(m_context, m_taskCenter);
    // The permissions window's own close posts "TobrelOnboardingDidClose", which may start the monitor.
    closeAndRetire(m_context, m_onboardingWindow);
}

void WindowOpeners::reopenPreferencesAfterLanguageChange()
{
    closeAndRetire(m_context, m_preferencesWindow);
    openPreferences();
}

bool WindowOpeners::hasVisibleContentWindow() const
{
    if (m_context.isPreviewPanelVisible() || m_context.isContentPanelVisible())
        return true;
    const QList<const WindowPort *> windows{m_imageInspectWindow.get(), m_videoCompareWindow.get(), m_taskCenter.get(),
                                            m_historyWindow.get(),        m_preferencesWindow.get(),  m_onboardingWindow.get(),
                                            m_homeWindow.get()};
    if (std::any_of(windows.begin(), windows.end(), isVisible))
        return true;
    return std::any_of(m_viewerWindows.begin(), m_viewerWindows.end(),
                       [](const std::unique_ptr<WindowPort> &viewer) { return isVisible(viewer.get()); });
}
