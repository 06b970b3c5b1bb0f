#include "App/WindowAdapters.h"

#include "Account/SignInPresenter.h"
#include "App/WindowAdapterSupport.h"
#include "Inspect/ImageInspectWindow.h"
#include "Media/ImageLoader.h"
#include "Preview/ContentPages.h"
#include "Preview/ContentPanel.h"
#include "Preview/ContentViewerWindow.h"
#include "Preview/PreviewPanel.h"
#include "Platform/GStreamerPreload.h"
#include "Platform/NotificationCenter.h"
#include "SignIn/LoginPanel.h"
#include "UI/InspectToastWindow.h"
#include "Video/VideoThumbnailer.h"
#include "VideoCompare/VideoCompareWindow.h"
#include "Web/WebViewFactory.h"

#include <QDesktopServices>

#include <algorithm>

namespace {

using WindowAdapterSupport::forward;
using WindowAdapterSupport::OwnedWindow;

// Links clicked in our document pages open in the user's browser, through the desktop's opener; a link to a
// document beside a local one opens it in a viewer window of its own.
DocumentActions documentActions()
{
    return DocumentActions([](const QUrl &url) { QDesktopServices::openUrl(url); },
                           [](const MediaInfo &info) { ContentViewerWindow::open(info, documentActions()); });
}

ContentPanel &contentPanel()
{
    return ContentPanel::make(documentActions());
}

class InspectorAdapter : public OwnedWindow<ImageInspectorPort, ImageInspectWindow> {
public:
    explicit InspectorAdapter(std::shared_ptr<ImageLoader> loader)
        : OwnedWindow(new ImageInspectWindow(*loader, actions(this)), false)
        , m_loader(std::move(loader))
    {
        ImageInspectWindow *w = get();
        // The inspector reports its own closes; the watcher's report would be a second one.
        w->onClose = [this] {
            if (!m_closingProgrammatically && onClose)
                onClose();
        };
    }
    void show(const QList<MediaInfo> &infos, const QList<std::optional<LoadedMedia>> &loaded, int focusedIndex,
              std::optional<Mode> mode) override
    {
        std::optional<ImageInspectSession::Mode> sessionMode;
        if (mode)
            sessionMode = ImageInspectSession::Mode(int(*mode));
        get()->show(infos, loaded, focusedIndex, sessionMode);
    }
    void appendImage(const MediaInfo &info) override { get()->appendImage(info); }
    void showToast(const QString &message) override
    {
        get()->toastWindow()->show(message, std::nullopt, get(), std::nullopt);
    }
    void showNotice(const QString &message) override { get()->toastWindow()->showWhole(message, get()); }
    void closeProgrammatically() override
    {
        if (!get()->isVisible())
            return;
        m_closingProgrammatically = true;
        get()->close();
        m_closingProgrammatically = false;
    }

private:
    static ImageInspectWindow::Actions actions(InspectorAdapter *self)
    {
        return ImageInspectWindow::Actions([self](const MediaInfo &info) { forward(self->onOpenVideo, info); },
                                           [self](const MediaInfo &info) { forward(self->onOpenContent, info); },
                                           [self](const QUrl &url) { forward(self->onCaptured, url); },
                                           documentActions());
    }

    std::shared_ptr<ImageLoader> m_loader;
    bool m_closingProgrammatically = false;
};

// Made only for items holding a video (the window's own rule), so a window is always there.
class VideoCompareAdapter : public OwnedWindow<VideoComparePort, VideoCompareWindow> {
public:
    VideoCompareAdapter(const QList<MediaInfo> &infos, int focusedIndex, bool startsInCompare)
        : OwnedWindow(VideoCompareWindow::create(infos, focusedIndex, startsInCompare, actions(this)).release())
    {
    }
    static bool holdsVideo(const QList<MediaInfo> &infos)
    {
        return std::any_of(infos.begin(), infos.end(),
                           [](const MediaInfo &info) { return info.kind() == MediaInfo::Kind::video; });
    }

private:
    static VideoCompareWindow::Actions actions(VideoCompareAdapter *self)
    {
        return VideoCompareWindow::Actions([self](const QUrl &url) { forward(self->onCaptured, url); },
                                           [self](const MediaInfo &info) { forward(self->onOpenImage, info); });
    }
};

// The viewer deletes itself when it closes.
class ViewerAdapter : public WindowPort {
public:
    explicit ViewerAdapter(ContentViewerWindow *window)
        : m_window(window)
    {
        m_destroyed = QObject::connect(window, &QObject::destroyed, [this] {
            if (onClose)
                onClose();
        });
    }
    // A port dropped before its window must not be called by the window's end.
    ~ViewerAdapter() override { QObject::disconnect(m_destroyed); }
    QWidget *window() const override { return m_window; }

private:
    QPointer<ContentViewerWindow> m_window;
    QMetaObject::Connection m_destroyed;
};

// The shared content panel lives for the whole run: it is hidden, never closed for good, so onClose is not called.
class ContentPanelAdapter : public ContentPanelPort {
public:
    QWidget *window() const override { return &contentPanel(); }
    void load(const MediaInfo &info) override { contentPanel().load(info); }
    void dismiss() override { contentPanel().dismiss(); }
    void escapePressed() override { contentPanel().cancelOperation(); }
};

// The one quick-preview panel, made at launch and kept for the run; it hides, it never closes.
class PreviewPanelAdapter : public PreviewPanelPort {
public:
    PreviewPanelAdapter()
        : m_panel(PreviewPanel::Actions(
              [this](QList<MediaInfo> items, QList<std::optional<LoadedMedia>> media, int index) {
                  if (onInspectImages)
                      onInspectImages(items, media, index);
              },
              [this](QList<MediaInfo> items, int index) {
                  if (onInspectVideos)
                      onInspectVideos(items, index);
              },
              [this] {
                  if (onDismiss)
                      onDismiss();
              },
              documentActions()))
    {
        NotificationCenter::defaultCenter().addObserver(ContentPanel::didCloseNotification, &m_panel,
                                                        [this](const auto &...) { m_panel.contentPanelDidClose(); });
    }
    ~PreviewPanelAdapter() override { NotificationCenter::defaultCenter().removeObservers(&m_panel); }

    QWidget *window() const override { return const_cast<PreviewPanel *>(&m_panel); }
    void showLoading(const QList<MediaInfo> &infos, const QPointF &anchor) override { m_panel.showLoading(infos, anchor); }
    void drawLoadingOffScreen(const QList<MediaInfo> &infos) override { m_panel.drawLoadingOffScreen(infos); }
    void updateTile(int index, const std::optional<LoadedMedia> &media,
                    const std::optional<QString> &failedMessage) override
    {
        m_panel.updateTile(index, media, failedMessage);
    }
    void applyHint(int index, const std::optional<QString> &hint) override { m_panel.applyHint(index, hint); }
    void forceHidePanel(bool dismissContent) override { m_panel.forceHidePanel(dismissContent); }
    bool contentPanelOpenedByTileClick() const override { return m_panel.contentPanelOpenedByTileClick(); }

private:
    PreviewPanel m_panel;
};

} // namespace

namespace WindowAdapters {

void addMediaWindows(WindowFactory &windows)
{
    windows.whenPlayersReady = [](QObject *context, std::function<void()> ready) {
        GStreamerPreload::whenInitialized(context, std::move(ready));
    };
    windows.imageInspector = [](std::shared_ptr<ImageLoader> loader) -> std::unique_ptr<ImageInspectorPort> {
        return std::make_unique<InspectorAdapter>(std::move(loader));
    };
    windows.videoCompare = [](const QList<MediaInfo> &infos, int focusedIndex,
                               bool startsInCompare) -> std::unique_ptr<VideoComparePort> {
        if (!VideoCompareAdapter::holdsVideo(infos))
            return nullptr;
        return std::make_unique<VideoCompareAdapter>(infos, focusedIndex, startsInCompare);
    };
    windows.viewerWindow = [](const MediaInfo &info) -> std::unique_ptr<WindowPort> {
        ContentViewerWindow *window = ContentViewerWindow::open(info, documentActions());
        if (!window)
            return nullptr;
        return std::make_unique<ViewerAdapter>(window);
    };
    windows.previewPanel = []() -> std::unique_ptr<PreviewPanelPort> { return std::make_unique<PreviewPanelAdapter>(); };
    windows.contentPanel = [](bool create) -> ContentPanelPort * {
        static ContentPanelAdapter adapter;
        if (!create && !ContentPanel::existing())
            return nullptr;
        return &adapter;
    };
    windows.signInPanel = []() -> SignInPresenter * { return &LoginPanel::shared(); };
    windows.shareImageLoader = [](std::shared_ptr<ImageLoader> loader) { ContentPanel::setImageLoader(std::move(loader)); };
    // The page road's first-time work, once the program is idle: the engine started and a markdown page of ours
    // drawn off screen (so its renderer has read the pages' style sheet and fonts and compiled their scripts), then
    // the content panel made, hidden, with that page in its web view. The first document by the hotkey then loads as
    // a later one does.
    windows.prepareWebPages = [] {
        const QString text = QStringLiteral("# Tobrel\n\nReady for the *first* page, with `code`.\n");
        WebViewFactory::prepare(ContentPages::markdownPage(text, QUrl()), [] { contentPanel().prepareWebView(); });
    };
    // Video stills come with the media windows: their decoders (GStreamer, the still helper's pipe) are no part of
    // a launch.
    ImageLoader::setVideoThumbnailSource(std::make_shared<VideoThumbnailer>());
}

WindowFactory factory()
{
    WindowFactory windows = desktopWindows();
    addMediaWindows(windows);
    return windows;
}

} // namespace WindowAdapters
