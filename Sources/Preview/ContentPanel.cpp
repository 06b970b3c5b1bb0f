#include "Preview/ContentPanel.h"

#include "Core/LanguageService.h"
#include "Core/Logger.h"
#include "Core/Preferences.h"
#include "Core/ScreenManager.h"
#include "Media/ImageLoader.h"
#include "Media/MediaInfo.h"
#include "Platform/Dispatch.h"
#include "Platform/FileReveal.h"
#include "Platform/FrontmostApplication.h"
#include "Platform/NotificationCenter.h"
#include "Platform/WindowHints.h"
#include "Platform/WindowPlacement.h"
#include "Preview/ContentChrome.h"
#include "Preview/ContentPages.h"
#include "Preview/ContentToolbarLayout.h"
#include "Preview/ContentZoom.h"
#include "Preview/GitDiffWindow.h"
#include "Preview/ImageFillView.h"
#include "Preview/PdfPageView.h"
#include "Preview/WebFindBar.h"
#include "UI/ByteCountFormat.h"
#include "UI/ChildConnections.h"
#include "UI/CodeHighlighter.h"
#include "UI/CodeTextView.h"
#include "UI/FocusSweepLoadingView.h"
#include "UI/ImageResources.h"
#include "UI/PanelStyle.h"
#include "Web/ContentSecurityPolicy.h"
#include "Web/WebPageScheme.h"
#include "Web/WebViewFactory.h"

#include <QPointer>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

namespace {

ContentPanel *sharedPanel = nullptr;
std::shared_ptr<ImageLoader> &sharedLoader()
{
    static std::shared_ptr<ImageLoader> loader;
    return loader;
}

void setFill(QWidget *widget, const QColor &color)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

QLabel *makeLabel(QWidget *parent, qreal size, QFont::Weight weight, const QColor &color)
{
    auto *label = new QLabel(parent);
    label->setFont(PanelStyle::systemFont(size, weight));
    ContentChrome::setTextColor(label, color);
    return label;
}

// A label's text cut to its width: the full text is kept in the "fullText" property.
void setFittedText(QLabel *label, const QString &text, Qt::TextElideMode mode)
{
    label->setProperty("fullText", text);
    label->setText(label->fontMetrics().elidedText(text, mode, label->width()));
}

bool belongsTo(QObject *object, QWidget *window)
{
    if (auto *widget = qobject_cast<QWidget *>(object))
        return widget->window() == window;
    return false;
}

} // namespace

ContentPanel &ContentPanel::make(DocumentActions actions)
{
    if (!sharedPanel) {
        sharedPanel = new ContentPanel(std::move(actions));
        // The panel's page goes before the engine's profile, which the application owns and deletes last: a page
        // left to its profile's end makes the engine warn at quit and may take it down.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { delete sharedPanel; });
    }
    return *sharedPanel;
}

ContentPanel &ContentPanel::shared()
{
    if (!sharedPanel)
        qFatal("ContentPanel::shared() called before the program made the panel");
    return *sharedPanel;
}

ContentPanel *ContentPanel::existing()
{
    return sharedPanel;
}

void ContentPanel::setImageLoader(std::shared_ptr<ImageLoader> loader)
{
    sharedLoader() = std::move(loader);
    if (sharedPanel)
        sharedPanel->m_imageLoader = sharedLoader();
}

// Frameless: the toolbar is the window's title bar, and a window manager's decoration would stack a second one
// above it. A tool window, so it stays out of task lists like the other panels.
ContentPanel::ContentPanel(DocumentActions actions)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
    , m_actions(std::move(actions))
{
    m_imageLoader = sharedLoader() ? sharedLoader() : std::make_shared<ImageLoader>();
    setWindowTitle(LanguageService::tr("Tobrel"));
    setFill(this, PanelStyle::surface());

    m_toolbar = PanelStyle::makeBarBlur(this);
    m_toolbarLine = new QWidget(m_toolbar);
    m_toolbarLine->setAutoFillBackground(true);
    m_filenameLabel = makeLabel(m_toolbar, 13, QFont::DemiBold, PanelStyle::textPrimary());
    m_modifiedLabel = makeLabel(m_toolbar, 11, QFont::Normal, PanelStyle::textSecondary());
    m_addressBar = new QLineEdit(m_toolbar);
    m_addressBar->setFont(PanelStyle::systemFont(12, QFont::Medium));
    m_addressBar->setFrame(false);
    m_addressBar->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border-radius: 6px; padding: 0 6px; }")
            .arg(PanelStyle::controlFill().name(QColor::HexArgb), PanelStyle::textSecondary().name()));
    m_addressBar->hide();
    connect(m_addressBar, &QLineEdit::returnPressed, this, &ContentPanel::addressBarSubmitted);

    m_findButton = ContentChrome::makeIconButton(m_toolbar, QStringLiteral("HistorySearch"), LanguageService::tr("Find in page"));
    connect(m_findButton, &QToolButton::clicked, this, &ContentPanel::findTapped);
    m_locateButton = ContentChrome::makeIconButton(m_toolbar, QStringLiteral("HistoryFolder"), LanguageService::tr("Reveal in Finder"));
    m_locateButton->hide();
    connect(m_locateButton, &QToolButton::clicked, this, &ContentPanel::locateTapped);
    m_gitDiffButton = new QPushButton(LanguageService::tr("Diff"), m_toolbar);
    m_gitDiffButton->setFocusPolicy(Qt::NoFocus);
    m_gitDiffButton->setToolTip(LanguageService::tr("Compare with Git"));
    m_gitDiffButton->hide();
    connect(m_gitDiffButton, &QPushButton::clicked, this, &ContentPanel::gitDiffTapped);
    m_saveButton = new QPushButton(LanguageService::tr("Save"), m_toolbar);
    m_saveButton->setFocusPolicy(Qt::NoFocus);
    m_saveButton->setEnabled(false);
    connect(m_saveButton, &QPushButton::clicked, this, &ContentPanel::saveTapped);

    m_content = new QWidget(this);
    m_textView = PanelStyle::makeCodeTextView(m_content);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->hide();
    ContentChrome::watchEdits(m_textView, this, m_settingText, m_isDirty, [this] { refreshSaveButton(); });
    m_imageView = new ImageFillView(m_content);
    m_imageView->hide();

    m_findBar = new WebFindBar(this);
    m_findBar->hide();
    connect(m_findBar, &WebFindBar::closed, this, [this] {
        if (m_webView)
            m_webView->setFocus();
    });

    m_loadingOverlay = new QWidget(this);
    setFill(m_loadingOverlay, PanelStyle::surface());
    m_loadingOverlay->hide();
    m_loadingIndicator = new FocusSweepLoadingView(m_loadingOverlay);
    m_loadingIndicator->hide();
    m_loadFailedView = new LoadFailedAnimationView(m_loadingOverlay);
    m_loadFailedView->hide();

    m_imageInfoBar = PanelStyle::makeBarBlur(this);
    m_imageInfoBar->hide();
    m_imageInfoLine = new QWidget(m_imageInfoBar);
    m_imageInfoLine->setAutoFillBackground(true);
    m_imageInfoNameLabel = makeLabel(m_imageInfoBar, 15, QFont::DemiBold, PanelStyle::textPrimary());
    m_imageInfoMetaLabel = makeLabel(m_imageInfoBar, 11, QFont::Normal, PanelStyle::textSecondary());

    m_noticeLabel = ContentChrome::makeNoticeLabel(this);
    ContentChrome::watchQuitting(this, [this] { return unsavedEdits(); });

    NotificationCenter::defaultCenter().addObserver(Preferences::preferencesDidChange, this,
                                                    [this](const Notification &) { updateAppearance(); });
    qApp->installEventFilter(this);

    const QPoint mouse = QCursor::pos();
    m_placing = true;
    if (QScreen *screen = ScreenManager::screenForMouseLocation(mouse))
        WindowPlacement::place(this, ScreenManager::centerFrame(QSizeF(initialSize), screen).toRect());
    else
        WindowPlacement::place(this, QRect(mouse, initialSize));
    m_placing = false;
    m_placedPosition = geometry().topLeft();
    buildLayout();
    updateAppearance();
    // The native window is made when the panel is first shown, not here: made before the page view joins it,
    // the toolkit makes it again for the view, and that second window mapped where the window manager put it.
}

void ContentPanel::showEvent(QShowEvent *event)
{
    // Before the window maps: on every desktop from its first map on.
    WindowHints::setOnAllDesktops(this, true);
    QWidget::showEvent(event);
}

bool ContentPanel::event(QEvent *event)
{
    // A native window made again (a page view joining an image's panel) is on every desktop too.
    if (event->type() == QEvent::WinIdChange && testAttribute(Qt::WA_WState_Created))
        WindowHints::setOnAllDesktops(this, true);
    return QWidget::event(event);
}

ContentPanel::~ContentPanel()
{
    endConnectionsFromChildren(this);
    qApp->removeEventFilter(this);
    if (!m_publishedPage.isEmpty())
        WebPageScheme::withdraw(m_publishedPage);
    if (sharedPanel == this)
        sharedPanel = nullptr;
}

QSize ContentPanel::sizeFor(Kind kind)
{
    switch (kind) {
    case Kind::markdown:
    case Kind::text:
    case Kind::pdf:
        return {720, 960};
    case Kind::webpage:
    case Kind::image:
        return {970, 990};
    }
    return {970, 990};
}

QSizeF ContentPanel::imageWindowSize(const QSizeF &image, const std::optional<QSizeF> &mainVisible)
{
    const QSizeF visible = mainVisible.value_or(QSizeF(1280, 800));
    const qreal maxWidth = std::min<qreal>(visible.width() * 0.8, 1200);
    const qreal maxHeight = std::min<qreal>(visible.height() * 0.8, 900);
    qreal width = image.width();
    qreal height = image.height();
    if (width > maxWidth && width > 0) {
        height *= maxWidth / width;
        width = maxWidth;
    }
    height += 100;
    if (height > maxHeight && image.height() > 0) {
        height = maxHeight;
        width = (maxHeight - 100) / image.height() * image.width();
    }
    return {std::max<qreal>(width, 300), std::max<qreal>(height, 200)};
}

QString ContentPanel::imageMetaLine(const MediaInfo &info)
{
    QStringList parts;
    const QString name = info.url().fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? name.mid(dot + 1).toUpper() : QString();
    const QString trimmed = extension.trimmed().toLower();
    if (!trimmed.isEmpty() && trimmed != QLatin1String("null") && trimmed != QLatin1String("nil")
        && trimmed != QLatin1String("<null>"))
        parts.append(extension);
    if (info.fileSize)
        parts.append(ByteCountFormat::file(*info.fileSize));
    if (info.dimensions && info.dimensions->width() > 0 && info.dimensions->height() > 0)
        parts.append(QStringLiteral("%1 \u00D7 %2").arg(qint64(info.dimensions->width())).arg(qint64(info.dimensions->height())));
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString ContentPanel::imageFallbackPage(const QUrl &url)
{
    // The address goes into the attribute fully encoded and then escaped, so it can neither end the attribute nor
    // smuggle markup.
    const QString source = ContentPages::htmlEscaped(QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded)))
                               .replace(QLatin1Char('"'), QStringLiteral("&quot;"))
                               .replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">") + ContentSecurityPolicy::metaElement()
        + QStringLiteral("<style>body{margin:0;display:flex;align-items:center;justify-content:center;"
                         "background:#101113;height:100vh;overflow:hidden;}"
                         "img{max-width:100%;max-height:100%;object-fit:contain;}</style></head><body><img src=\"")
        + source + QStringLiteral("\"></body></html>");
}

void ContentPanel::buildLayout()
{
    const int w = width();
    const int h = height();
    m_toolbar->setGeometry(0, 0, w, toolbarHeight);
    m_toolbarLine->setGeometry(0, toolbarHeight - 1, w, 1);
    // A notice takes its line from the content, so it never covers the text's first lines.
    const int notice = ContentChrome::noticeHeight(m_noticeLabel, w);
    m_noticeLabel->setGeometry(0, toolbarHeight, w, notice);
    const QRect area(0, toolbarHeight + notice, w, h - toolbarHeight - notice);
    m_content->setGeometry(area);
    for (QWidget *view : {static_cast<QWidget *>(m_webView), static_cast<QWidget *>(m_textView),
                          static_cast<QWidget *>(m_imageView), static_cast<QWidget *>(m_pdfView)}) {
        if (view)
            view->setGeometry(m_content->rect());
    }
    m_findBar->setGeometry(0, area.top(), w, WebFindBar::barHeight);
    m_loadingOverlay->setGeometry(area);
    // The indicator sits 10 points and the failure mark 12 points above the overlay's centre.
    const QSize indicator = FocusSweepLoadingView::designSize;
    m_loadingIndicator->setGeometry(QRectF((area.width() - indicator.width()) / 2.0,
                                           (area.height() - indicator.height()) / 2.0 - 10, indicator.width(),
                                           indicator.height())
                                        .toRect());
    m_loadFailedView->setGeometry(QRectF((area.width() - 170) / 2.0, (area.height() - 170) / 2.0 - 12, 170, 170).toRect());
    m_imageInfoBar->setGeometry(0, h - imageInfoBarHeight, w, imageInfoBarHeight);
    m_imageInfoLine->setGeometry(0, 0, w, 1);
    m_imageInfoNameLabel->setGeometry(20, 6, w - 40, 20);
    m_imageInfoMetaLabel->setGeometry(20, 33, w - 40, 14);
    setFittedText(m_imageInfoNameLabel, m_imageInfoNameLabel->property("fullText").toString(), Qt::ElideMiddle);
    setFittedText(m_imageInfoMetaLabel, m_imageInfoMetaLabel->property("fullText").toString(), Qt::ElideRight);
    // Back to front: content, find bar, loading overlay, information bar.
    m_findBar->raise();
    m_loadingOverlay->raise();
    m_imageInfoBar->raise();
    layoutToolbarButtons();
}

void ContentPanel::layoutToolbarButtons()
{
    const ContentToolbarLayout layout = ContentToolbarLayout::place(
        QSizeF(m_toolbar->size()), !m_gitDiffButton->isHidden(), !m_locateButton->isHidden());
    m_saveButton->setGeometry(layout.save->toRect());
    m_findButton->setGeometry(layout.find->toRect());
    if (layout.gitDiff)
        m_gitDiffButton->setGeometry(layout.gitDiff->toRect());
    if (layout.locate)
        m_locateButton->setGeometry(layout.locate->toRect());
    m_filenameLabel->setGeometry(layout.filename.toRect());
    m_modifiedLabel->setGeometry(layout.modified.toRect());
    m_addressBar->setGeometry(layout.address.toRect());
    setFittedText(m_filenameLabel, m_filenameLabel->property("fullText").toString(), Qt::ElideMiddle);
    setFittedText(m_modifiedLabel, m_modifiedLabel->property("fullText").toString(), Qt::ElideLeft);
}

void ContentPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    buildLayout();
}

void ContentPanel::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Title-bar drags go to the window manager, not to us: a position we did not set is the user's. The client
    // area is compared, as it was placed: pos() includes the window manager's frame.
    if (!m_placing && isVisible() && geometry().topLeft() != m_placedPosition)
        m_hasBeenManuallyMoved = true;
}

void ContentPanel::mousePressEvent(QMouseEvent *event)
{
    m_hasBeenManuallyMoved = true;
    QWidget::mousePressEvent(event);
}

void ContentPanel::closeEvent(QCloseEvent *event)
{
    // Unsaved edits are asked about first; the panel closes once they are settled.
    if (ContentChrome::closeWaitsForEdits(this, hasUnsavedEdits(), [this] { return unsavedEdits(); })) {
        event->ignore();
        return;
    }
    // The close button only hides the panel; the next load shows it again.
    releasePage();
    QWidget::closeEvent(event);
    NotificationCenter::defaultCenter().post(didCloseNotification, this);
}

void ContentPanel::releasePage()
{
    // The colouring of the panel's text ends with the panel: a text whose colouring runs long holds nothing after.
    m_textView->highlighter()->stopColouring();
    // Every item loads anew before the panel shows again: what the hidden panel held goes now. A 20 MB text laid out
    // in the text view holds several times its size, a picture its pixels.
    if (m_textView && !m_textView->document()->isEmpty()) {
        m_settingText = true;
        m_textView->showText(QString());
        m_settingText = false;
    }
    m_loaded.reset();
    if (m_imageView)
        m_imageView->clearImage();
    // The page find bar closes with the panel: a PDF's search ends and lets its matches go.
    if (!m_findBar->isHidden())
        m_findBar->hideBar();
    if (!m_webView)
        return;
    // The page leaves with the panel: its sound and video stop, its text (tens of megabytes for a long document)
    // is let go, and the renderer takes the document down now, not when the next item's page arrives behind it.
    // Nothing this navigation reports concerns an item (no load sequence is 0).
    m_webLoadSequence = 0;
    m_webView->load(QUrl(QStringLiteral("about:blank")));
    replacePublishedPage({});
    // A renderer kept for a panel nobody opens holds tens of megabytes in a process of its own: the view goes a
    // while after the panel closed, and its renderer with it. The next page makes a view again.
    m_webViewRelease = Dispatch::mainAfter(webViewKeptSeconds, this, [this] {
        if (isVisible() || !m_webView)
            return;
        if (m_shown == m_webView)
            m_shown = nullptr;
        m_findBar->setPage(nullptr);
        m_webView->deleteLater();
        m_webView = nullptr;
        Logger::info(QStringLiteral("ContentPanel: web view let go, the panel closed %1 s ago").arg(webViewKeptSeconds));
    });
}

void ContentPanel::dismiss()
{
    ContentChrome::settleUnsavedEdits(unsavedEdits(), [this] {
        releasePage();
        hide();
    });
}

void ContentPanel::cancelOperation()
{
    if (!isVisible())
        return;
    ContentChrome::settleUnsavedEdits(unsavedEdits(), [this] {
        releasePage();
        hide();
        NotificationCenter::defaultCenter().post(didCloseNotification, this);
    });
}

bool ContentPanel::hasUnsavedEdits() const
{
    return m_kind == Kind::text && m_isDirty && m_textWritable && m_currentURL && m_currentURL->isLocalFile();
}

ContentChrome::UnsavedEdits ContentPanel::unsavedEdits()
{
    return ContentChrome::textEdits(this, hasUnsavedEdits(), m_currentURL, m_textView, m_loaded, m_isDirty,
                                    [this](std::function<void(bool)> done) { save(std::move(done)); },
                                    [this] { refreshSaveButton(); });
}

QList<GitDiffWindow *> ContentPanel::gitDiffWindows() const
{
    QList<GitDiffWindow *> windows;
    for (const QPointer<GitDiffWindow> &window : m_gitDiffWindows) {
        if (window)
            windows.append(window);
    }
    return windows;
}

void ContentPanel::load(const MediaInfo &info)
{
    // A new item waits until unsaved edits of the shown text are saved or let go; Cancel keeps the text and drops
    // the item.
    if (hasUnsavedEdits()) {
        ContentChrome::settleUnsavedEdits(unsavedEdits(), [this, info] { load(info); });
        return;
    }
    resetGitDiffAvailability();
    ContentChrome::closeFindBars(m_findBar, m_textView);
    showLoading();
    ++m_loadSequence;
    m_loadClock.start();
    // A page still being made for the item before is wanted no more.
    if (!m_publishedPage.isEmpty() && !WebPageScheme::isPublished(m_publishedPage)) {
        WebPageScheme::withdraw(m_publishedPage);
        m_publishedPage.clear();
    }
    m_showingImageFallback = false;
    if (!m_noticeLabel->isHidden()) {
        m_noticeLabel->hide();
        buildLayout();
    }
    const QUrl url = info.url();
    const MediaInfo::Kind mediaKind = info.kind();
    switch (mediaKind) {
    case MediaInfo::Kind::markdown:
    case MediaInfo::Kind::text:
    case MediaInfo::Kind::pdf:
        placeWindow(sizeFor(Kind::text));
        break;
    case MediaInfo::Kind::webPage:
    case MediaInfo::Kind::other:
    case MediaInfo::Kind::folder:
        placeWindow(sizeFor(Kind::webpage));
        break;
    case MediaInfo::Kind::image:
    case MediaInfo::Kind::video:
        break;
    }
    m_currentURL = url;
    m_locateButton->setVisible(url.isLocalFile());
    switch (mediaKind) {
    case MediaInfo::Kind::image:
        m_kind = Kind::image;
        m_zoomLevel = 1.0;
        m_imageView->setCurrentZoom(1.0);
        m_imageView->setPanOffset({});
        applyZoom();
        m_imageInfoBar->show();
        showFileIdentity(url);
        refreshSaveButton();
        updateImageInfoBar(info);
        loadImage(url);
        break;
    case MediaInfo::Kind::markdown:
        m_kind = Kind::markdown;
        m_imageInfoBar->hide();
        showFileIdentity(url);
        refreshSaveButton();
        refreshGitDiffAvailability(url);
        renderMarkdown(url);
        break;
    case MediaInfo::Kind::text:
        m_kind = Kind::text;
        m_imageInfoBar->hide();
        showFileIdentity(url);
        refreshGitDiffAvailability(url);
        // Until the new text is in, nothing may be saved: not the old text into the new file, nor the reverse.
        m_isDirty = false;
        m_textWritable = false;
        refreshSaveButton();
        loadEditableText(url);
        break;
    case MediaInfo::Kind::pdf:
        m_kind = Kind::pdf;
        m_imageInfoBar->hide();
        showFileIdentity(url);
        refreshSaveButton();
        m_webLoadSequence = m_loadSequence;
        showOnly(ensurePdfView());
        applyZoom();
        m_pdfView->load(url);
        break;
    default:
        m_kind = Kind::webpage;
        m_imageInfoBar->hide();
        showAddressBarIdentity(url);
        refreshSaveButton();
        loadWebURL(url);
        break;
    }
    layoutToolbarButtons();
}

void ContentPanel::placeWindow(const QSize &size)
{
    m_hasBeenManuallyMoved = true;
    const QPoint mouse = QCursor::pos();
    if (QScreen *screen = ScreenManager::screenForMouseLocation(mouse))
        setFrame(ScreenManager::centerFrame(QSizeF(size), screen).toRect());
    else
        setFrame(QRect(mouse, size));
}

void ContentPanel::setFrame(const QRect &requested)
{
    m_placing = true;
    const QRect frame = WindowPlacement::place(this, requested);
    m_placing = false;
    m_placedPosition = frame.topLeft();
    Logger::info(QStringLiteral("ContentPanel frame changed: x=%1, y=%2, width=%3, height=%4")
                     .arg(ContentChrome::decimal(frame.x()), ContentChrome::decimal(frame.y()), ContentChrome::decimal(frame.width()),
                          ContentChrome::decimal(frame.height())));
}

void ContentPanel::present()
{
    show();
    raise();
    activateWindow();
    // Qt's own request carries the time of the last event Qt saw, which predates the hotkey (read on another
    // connection), so a window manager that prevents focus stealing may leave the panel behind the active window.
    // Asked as the user's agent, on the next turn, when the map request has reached the server.
    QPointer<ContentPanel> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible())
            FrontmostApplication::activate(quint64(self->winId()));
    });
}

void ContentPanel::prepareWebView()
{
    if (m_webView)
        return;
    ensureWebView();
    Logger::info(QStringLiteral("ContentPanel: web view made ahead of the first page"));
}

void ContentPanel::showOnly(QWidget *content)
{
    m_shown = content;
    for (QWidget *widget : {static_cast<QWidget *>(m_webView), static_cast<QWidget *>(m_textView),
                            static_cast<QWidget *>(m_imageView), static_cast<QWidget *>(m_pdfView)}) {
        if (widget)
            widget->setVisible(widget == content);
    }
    // The find bar searches what is shown: a web page, or a PDF's own text.
    m_findBar->setPage(content == m_webView && m_webView ? m_webView->page() : nullptr);
    m_findBar->setPdf(content == m_pdfView ? m_pdfView : nullptr);
}

bool ContentPanel::isCurrentItemsLoad() const
{
    return m_webLoadSequence != 0 && m_webLoadSequence == m_loadSequence;
}

QWebEngineView *ContentPanel::ensureWebView()
{
    m_webViewRelease.cancel();
    if (m_webView)
        return m_webView;
    m_webView = WebViewFactory::makeView(WebViewFactory::PageKind::web, m_content);
    // Opaque, in the panel's own colour: a view with a see-through background is drawn above every widget over it,
    // so the page's first frames would show through the loading cover and go again at the cover's next repaint.
    m_webView->page()->setBackgroundColor(PanelStyle::surface());
    m_webView->setGeometry(m_content->rect());
    m_loadingIndicator->setFrameInterval(composedWindowFrameMs);
    m_webView->hide();
    WebFindBar::install(m_webView->page());
    WebViewFactory::setLinkOpener(m_webView->page(), m_actions.openLink,
                                  [actions = m_actions, view = QPointer<QWidget>(m_webView)](const QString &path) {
                                      actions.openLocalFile(path, view);
                                  });
    // Requests give up after a minute.
    auto *timeout = new QTimer(m_webView);
    timeout->setSingleShot(true);
    timeout->setInterval(webLoadTimeoutMs);
    connect(timeout, &QTimer::timeout, m_webView, &QWebEngineView::stop);
    connect(m_webView, &QWebEngineView::loadStarted, timeout, qOverload<>(&QTimer::start));
    connect(m_webView, &QWebEngineView::loadFinished, this, [this, timeout](bool ok) {
        timeout->stop();
        if (!isCurrentItemsLoad())
            return;
        // A navigation the page started itself that loaded nothing (a link handed to the browser, a refused one)
        // leaves the item's page shown as it was.
        if (!ok && m_webShownSequence == m_loadSequence)
            return;
        if (ok)
            m_webShownSequence = m_loadSequence;
        Logger::info(QStringLiteral("ContentPanel: page loaded (%1) %2 ms after the load began")
                         .arg(ok ? QStringLiteral("ok") : QStringLiteral("failed"))
                         .arg(m_loadClock.elapsed()));
        if (ok && m_showingImageFallback) {
            // The page loads even when its picture does not: a picture that came to nothing is a failure.
            const quint64 sequence = m_loadSequence;
            QPointer<ContentPanel> self(this);
            m_webView->page()->runJavaScript(
                QStringLiteral("(function(){var i=document.images[0];return !!(i&&i.complete&&i.naturalWidth>0);})()"),
                [self, sequence](const QVariant &shown) {
                    if (!self || self->m_loadSequence != sequence)
                        return;
                    shown.toBool() ? self->hideLoading() : self->showLoadFailed();
                    Q_EMIT self->contentLoaded(shown.toBool());
                });
            return;
        }
        ok ? hideLoading() : showLoadFailed();
        Q_EMIT contentLoaded(ok);
    });
    applyZoom();
    return m_webView;
}

PdfPageView *ContentPanel::ensurePdfView()
{
    if (m_pdfView)
        return m_pdfView;
    m_pdfView = new PdfPageView(m_content);
    m_pdfView->setGeometry(m_content->rect());
    m_pdfView->hide();
    connect(m_pdfView, &PdfPageView::loadFinished, this, [this](bool ok) {
        if (!isCurrentItemsLoad())
            return;
        ok ? hideLoading() : showLoadFailed();
        Q_EMIT contentLoaded(ok);
    });
    return m_pdfView;
}

void ContentPanel::loadWebURL(const QUrl &url)
{
    QWebEngineView *view = ensureWebView();
    const bool generated = url.scheme() == QLatin1String(WebPageScheme::name);
    WebViewFactory::configure(view->page(), generated ? WebViewFactory::PageKind::generated : WebViewFactory::PageKind::web);
    m_webLoadSequence = m_loadSequence;
    view->load(url);
    showOnly(view);
    applyZoom();
}

void ContentPanel::publishPage(WebPageScheme::Page html)
{
    const QUrl page = WebPageScheme::publish(std::move(html));
    replacePublishedPage(page);
    loadWebURL(page);
}

void ContentPanel::replacePublishedPage(const QUrl &page)
{
    if (!m_publishedPage.isEmpty() && m_publishedPage != page)
        WebPageScheme::withdraw(m_publishedPage);
    m_publishedPage = page;
}

void ContentPanel::loadImage(const QUrl &url)
{
    const quint64 sequence = m_loadSequence;
    QPointer<ContentPanel> self(this);
    // Local files too decode off the main thread; a result for an item no longer shown is dropped.
    m_imageLoader->loadFullResolutionImage(url, [self, sequence, url](std::optional<QImage> image) {
        if (!self || self->m_loadSequence != sequence || self->m_currentURL != url)
            return;
        self->applyLoadedImage(image, url);
    });
}

void ContentPanel::applyLoadedImage(const std::optional<QImage> &image, const QUrl &url)
{
    if (!image || image->isNull()) {
        // A local file the decoder refused is not a picture the page could show either (generated pages may not
        // read files): the failure mark at once.
        if (url.isLocalFile()) {
            Logger::info(QStringLiteral("ContentPanel: could not decode ") + Logger::redact(url.fileName()));
            showLoadFailed();
            Q_EMIT contentLoaded(false);
            return;
        }
        // Let the web view try a remote one; its navigation and the picture's own load end the loading display.
        m_showingImageFallback = true;
        publishPage({imageFallbackPage(url).toUtf8(), {}});
        return;
    }
    const QSizeF points = image->deviceIndependentSize();
    m_imageView->setImage(*image, points);
    showOnly(m_imageView);
    std::optional<QSizeF> mainVisible;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        mainVisible = QSizeF(screen->availableGeometry().size());
    const QSize size = imageWindowSize(points, mainVisible).toSize();
    const QPoint mouse = QCursor::pos();
    if (QScreen *screen = ScreenManager::screenForMouseLocation(mouse))
        setFrame(ScreenManager::centerFrame(QSizeF(size), screen).toRect());
    else
        setFrame(QRect(mouse, size));
    hideLoading();
    Q_EMIT contentLoaded(true);
}

void ContentPanel::renderMarkdown(const QUrl &url)
{
    const quint64 sequence = m_loadSequence;
    QPointer<ContentPanel> self(this);
    // The page goes out once it is made; it is shown once its first screen is painted (the load event waits for
    // the whole text).
    const auto show = [self, sequence, url](const TextContent &content, WebPageScheme::Page page, bool reserved) {
        // Nothing for an item no longer shown, nor for an address the panel has let go of.
        if (!self || sequence != self->m_loadSequence || self->m_currentURL != url
            || (reserved && self->m_publishedPage != page.address))
            return;
        if (const QString notice = ContentChrome::readNotice(content); !notice.isEmpty()) {
            self->showNotice(notice);
        } else if (!self->m_noticeLabel->isHidden()) {
            self->m_noticeLabel->hide();
            self->buildLayout();
        }
        page.painted = self->paintedCallback(sequence);
        if (reserved)
            WebPageScheme::publish(std::move(page));
        else
            self->publishPage(std::move(page));
    };
    if (!url.isLocalFile()) {
        // A download may outlast the view's own time-out, so a remote document's page is loaded once it is there.
        ContentPages::fetchTextContent(url, this, [url, show](const TextContent &content) {
            show(content, ContentPages::markdownPage(content.text, url, content.utf8), false);
        }, false);
        return;
    }
    // A local document's page is asked for now, while its text is read: the engine brings up the page's renderer
    // meanwhile, and the request gets the page once it is made. The web view so joins the panel before the caller
    // shows it: a window that gains its first web view while mapped is made again by the toolkit (unmapped, mapped
    // anew, blank meanwhile). The text is read, and its page made, on a worker: the main thread meanwhile draws the
    // panel and runs the engine's side of the page's load.
    // A file past the text limit says so before its page is asked for: the view takes its final size now, while
    // the text is read, and the page is laid out once.
    if (const qint64 size = QFileInfo(url.toLocalFile()).size(); size > ContentPages::textSizeLimit) {
        TextContent cut;
        cut.outcome = TextContent::Outcome::truncated;
        cut.fileSize = size;
        showNotice(ContentChrome::cutNotice(cut));
    }
    const QUrl address = WebPageScheme::newAddress();
    WebPageScheme::reserve(address);
    replacePublishedPage(address);
    loadWebURL(address);
    // A long file's page goes out in two: its start (the head and first screen, made from the file's first bytes)
    // at once, so the first screen paints while the rest of the text is read and cut into parts.
    const auto start = [self, sequence, url, address](WebPageScheme::Page page) {
        if (!self || sequence != self->m_loadSequence || self->m_currentURL != url || self->m_publishedPage != address)
            return;
        page.painted = self->paintedCallback(sequence);
        WebPageScheme::publishStart(std::move(page));
    };
    Dispatch::background([self, url, address, show, start] {
        if (std::optional<WebPageScheme::Page> page = ContentPages::markdownPageStart(url.toLocalFile(), address)) {
            Dispatch::main([start, page = std::move(*page)] { start(page); });
        }
        TextContent content = ContentPages::readTextFile(url.toLocalFile(), false);
        WebPageScheme::Page page = ContentPages::markdownPage(content.text, url, content.utf8, address);
        Dispatch::main([self, show, content = std::move(content), page = std::move(page)] {
            if (self)
                show(content, page, true);
        });
    });
}

std::function<void()> ContentPanel::paintedCallback(quint64 sequence)
{
    QPointer<ContentPanel> self(this);
    return [self, sequence] {
        if (!self || self->m_loadSequence != sequence || self->m_webLoadSequence != sequence)
            return;
        Logger::info(QStringLiteral("ContentPanel: first screen painted %1 ms after the load began")
                         .arg(self->m_loadClock.elapsed()));
        self->hideLoading();
    };
}

void ContentPanel::loadEditableText(const QUrl &url)
{
    const quint64 sequence = m_loadSequence;
    ContentChrome::fetchText(url, this, [this, sequence, url](const TextContent &content,
                                                          std::shared_ptr<CodeTextView::Pieces> pieces) {
        if (sequence != m_loadSequence || m_currentURL != url)
            return;
        // The zoom's font first: the text is laid out once, in it, and its colouring asked for once, with it.
        m_textView->setCodeFont(PanelStyle::monospacedFont(ContentZoom::textPointSize(m_zoomLevel)));
        m_textWritable = ContentChrome::showEditableText(m_textView, content, url, std::move(pieces), m_settingText,
                                                         m_isDirty, m_loaded);
        ContentChrome::followTextNotice(ContentChrome::textNotice(content, m_textView),
                                        ContentPages::hljsLanguage(url), m_textView, this,
                                        [this, sequence](const QString &notice, bool quiet) {
            if (sequence != m_loadSequence)
                return;
            if (!notice.isEmpty()) {
                showNotice(notice, quiet);
            } else if (!m_noticeLabel->isHidden()) {
                m_noticeLabel->hide();
                buildLayout();
            }
        });
        showOnly(m_textView);
        m_textView->setFocus();
        hideLoading();
        refreshSaveButton();
        Q_EMIT textShown();
        Q_EMIT contentLoaded(true);
    });
}

void ContentPanel::showLoading()
{
    m_loadingOverlay->show();
    m_loadingOverlay->raise();
    m_imageInfoBar->raise();
    m_loadFailedView->hide();
    if (!m_loadingIndicator->isLoading()) {
        m_loadingIndicator->setLoading(true);
        m_loadingIndicator->show();
    }
}

void ContentPanel::hideLoading()
{
    m_loadingOverlay->hide();
    if (m_loadingIndicator->isLoading()) {
        m_loadingIndicator->setLoading(false);
        m_loadingIndicator->hide();
    }
    m_loadFailedView->hide();
}

void ContentPanel::showLoadFailed()
{
    if (m_loadingIndicator->isLoading()) {
        m_loadingIndicator->setLoading(false);
        m_loadingIndicator->hide();
    }
    m_loadingOverlay->show();
    m_loadFailedView->show();
}

void ContentPanel::showNotice(const QString &text, bool quiet)
{
    ContentChrome::setNoticeQuiet(m_noticeLabel, quiet);
    m_noticeLabel->setText(text);
    m_noticeLabel->show();
    buildLayout();
}

void ContentPanel::refreshSaveButton()
{
    m_saveButton->show();
    m_saveButton->setEnabled(m_kind == Kind::text && m_currentURL && m_currentURL->isLocalFile() && m_isDirty
                             && m_textWritable);
}

void ContentPanel::showFileIdentity(const QUrl &url)
{
    m_addressBar->hide();
    m_filenameLabel->show();
    m_modifiedLabel->show();
    setFittedText(m_filenameLabel, url.fileName(), Qt::ElideMiddle);
    setFittedText(m_modifiedLabel, ContentPages::subtitleString(url), Qt::ElideLeft);
    m_modifiedLabel->setToolTip(url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded));
}

void ContentPanel::showAddressBarIdentity(const QUrl &url)
{
    m_filenameLabel->hide();
    m_modifiedLabel->hide();
    m_addressBar->show();
    m_addressBar->setReadOnly(false);
    m_addressBar->setText(url.toString(QUrl::FullyEncoded));
}

void ContentPanel::updateImageInfoBar(const MediaInfo &info)
{
    setFittedText(m_imageInfoNameLabel, info.url().fileName(), Qt::ElideMiddle);
    setFittedText(m_imageInfoMetaLabel, imageMetaLine(info), Qt::ElideRight);
}

void ContentPanel::saveTapped()
{
    save({});
}

void ContentPanel::save(std::function<void(bool saved)> done)
{
    const bool savable
        = m_kind == Kind::text && m_currentURL && m_currentURL->isLocalFile() && m_saveButton->isEnabled();
    ContentChrome::saveEdits(this, savable ? m_currentURL : std::nullopt, m_textView, m_saveButton, m_isDirty, m_loaded,
                             m_savedTitleReset, [this](const QString &error) { Q_EMIT saveFinished(error); },
                             std::move(done));
}

void ContentPanel::addressBarSubmitted()
{
    const std::optional<QUrl> url = ContentPages::addressURL(m_addressBar->text());
    if (!url)
        return;
    m_currentURL = *url;
    QWebEngineView *view = ensureWebView();
    WebViewFactory::configure(view->page(), WebViewFactory::PageKind::web);
    m_webLoadSequence = m_loadSequence;
    view->load(*url);
}

void ContentPanel::locateTapped()
{
    if (m_currentURL && m_currentURL->isLocalFile())
        FileReveal::reveal({m_currentURL->toLocalFile()});
}

void ContentPanel::findTapped()
{
    if (m_shown == m_textView && m_textView->isVisible())
        m_textView->showFindBar();
    else if (m_shown && (m_shown == m_webView || m_shown == m_pdfView))
        m_findBar->showBar();
}

void ContentPanel::applyZoom()
{
    switch (m_kind) {
    case Kind::text:
        m_textView->setCodeFont(PanelStyle::monospacedFont(ContentZoom::textPointSize(m_zoomLevel)));
        // The same language again colours the whole text in the new font.
        m_textView->highlighter()->setLanguage(m_textView->highlighter()->language());
        break;
    case Kind::pdf:
        if (m_pdfView)
            m_pdfView->setZoomLevel(m_zoomLevel);
        break;
    case Kind::image:
        if (m_shown != m_webView) {
            m_imageView->setCurrentZoom(m_zoomLevel);
            break;
        }
        [[fallthrough]];
    case Kind::webpage:
    case Kind::markdown:
        // The web view ignores factors outside 0.25…5, so the level is applied clamped and kept as it is.
        if (m_webView)
            m_webView->setZoomFactor(ContentZoom::webZoomFactor(m_zoomLevel));
        break;
    }
}

void ContentPanel::zoomIn()
{
    m_zoomLevel = ContentZoom::zoomIn(m_zoomLevel);
    applyZoom();
}

void ContentPanel::zoomOut()
{
    m_zoomLevel = ContentZoom::zoomOut(m_zoomLevel);
    applyZoom();
}

void ContentPanel::resetZoom()
{
    m_zoomLevel = 1.0;
    m_imageView->setPanOffset({});
    applyZoom();
}

void ContentPanel::pinch(double magnification)
{
    m_zoomLevel = ContentZoom::pinch(m_zoomLevel, magnification);
    applyZoom();
}

void ContentPanel::updateAppearance()
{
    setFill(this, PanelStyle::surface());
    setFill(m_loadingOverlay, PanelStyle::surface());
    if (m_webView)
        m_webView->page()->setBackgroundColor(PanelStyle::surface());
    for (QWidget *line : {m_toolbarLine, m_findBar->line(), m_imageInfoLine})
        setFill(line, PanelStyle::resolvedCG(PanelStyle::hairline()));
}

void ContentPanel::resetGitDiffAvailability()
{
    m_gitDiffLookupID = QUuid::createUuid();
    m_currentGitContext.reset();
    m_gitDiffButton->hide();
    m_gitDiffButton->setEnabled(true);
    m_gitDiffButton->setText(LanguageService::tr("Diff"));
    layoutToolbarButtons();
}

void ContentPanel::refreshGitDiffAvailability(const QUrl &url)
{
    if (!url.isLocalFile())
        return;
    const QUuid lookup = QUuid::createUuid();
    m_gitDiffLookupID = lookup;
    QPointer<ContentPanel> self(this);
    Dispatch::background([self, lookup, url] {
        std::optional<GitDiffService::Context> context = GitDiffService::context(url);
        Dispatch::main([self, lookup, context = std::move(context)] {
            if (!self || self->m_gitDiffLookupID != lookup)
                return;
            self->m_currentGitContext = context;
            self->m_gitDiffButton->setVisible(context.has_value());
            self->layoutToolbarButtons();
            Q_EMIT self->gitCheckFinished();
        });
    });
}

void ContentPanel::gitDiffTapped()
{
    if (!m_currentGitContext || !m_gitDiffButton->isEnabled())
        return;
    const GitDiffService::Context context = *m_currentGitContext;
    m_gitDiffButton->setEnabled(false);
    m_gitDiffButton->setText(QStringLiteral("..."));
    QPointer<ContentPanel> self(this);
    // The snapshot and its rows are made on a worker; the columns are drawn on the main thread.
    Dispatch::background([self, context] {
        const GitDiffService::Snapshot snapshot = GitDiffService::makeSnapshot(context);
        const QList<DiffRow> rows = GitDiffWindow::rowsFor(snapshot);
        Dispatch::main([self, snapshot, rows] {
            if (!self)
                return;
            self->m_gitDiffButton->setEnabled(true);
            self->m_gitDiffButton->setText(LanguageService::tr("Diff"));
            auto *window = new GitDiffWindow(snapshot, rows);
            self->m_gitDiffWindows.emplace_back(window);
            connect(window, &QObject::destroyed, self, [panel = self.data()] {
                auto &windows = panel->m_gitDiffWindows;
                windows.erase(std::remove_if(windows.begin(), windows.end(),
                                             [](const QPointer<GitDiffWindow> &entry) { return entry.isNull(); }),
                              windows.end());
            });
            window->show();
            window->raise();
            window->activateWindow();
        });
    });
}

bool ContentPanel::handleKey(QKeyEvent *event, bool shortcutOverride)
{
    ContentChrome::KeyTargets targets = ContentChrome::keyTargets(this, m_findBar, m_textView);
    targets.webShown = m_shown && (m_shown == m_webView || m_shown == m_pdfView) && m_shown->isVisible();
    targets.textShown = m_shown == m_textView && m_textView->isVisible();
    targets.saveEnabled = m_saveButton->isEnabled();
    return ContentChrome::handleKey(event, shortcutOverride, targets);
}

bool ContentPanel::startUserMoveOrResize(QObject *watched, QMouseEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (event->button() != Qt::LeftButton || !widget || widget->window() != this || !windowHandle())
        return false;
    const QPoint p = mapFromGlobal(event->globalPosition().toPoint());
    Qt::Edges edges;
    if (p.x() < resizeGrip)
        edges |= Qt::LeftEdge;
    if (p.x() >= width() - resizeGrip)
        edges |= Qt::RightEdge;
    if (p.y() < resizeGrip)
        edges |= Qt::TopEdge;
    if (p.y() >= height() - resizeGrip)
        edges |= Qt::BottomEdge;
    if (edges && windowHandle()->startSystemResize(edges)) {
        m_hasBeenManuallyMoved = true;
        return true;
    }
    // The toolbar's background and its labels are the title bar; its buttons and the address keep their presses.
    for (QWidget *w = widget; w && w != this; w = w->parentWidget()) {
        if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w))
            return false;
        if (w == m_toolbar) {
            if (!windowHandle()->startSystemMove())
                return false;
            m_hasBeenManuallyMoved = true;
            return true;
        }
    }
    return false;
}

bool ContentPanel::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress && isVisible())
        return startUserMoveOrResize(watched, static_cast<QMouseEvent *>(event));
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride && type != QEvent::Wheel
        && type != QEvent::NativeGesture)
        return false;
    if (!isVisible() || !qobject_cast<QWidget *>(watched))
        return false;
    if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // A window-modal question or alert keeps its own keys: its Escape answers it and leaves the panel.
        if (QApplication::activeModalWidget() && QApplication::activeModalWidget() != this)
            return false;
        // Escape in any of our windows dismisses the panel while it is visible; in an open find bar's field it is
        // the bar's own and closes only the bar.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            if (ContentChrome::isInOpenFindBar(watched, m_findBar, m_textView))
                return false;
            event->accept();
            if (type == QEvent::KeyPress)
                cancelOperation();
            return true;
        }
        if (!belongsTo(watched, this))
            return false;
        if (!handleKey(key, type == QEvent::ShortcutOverride))
            return false;
        event->accept();
        return type == QEvent::KeyPress;
    }
    if (!belongsTo(watched, this))
        return false;
    // Ctrl+wheel over the panel only zooms.
    return ContentChrome::handleZoomEvent(
        event, [this] { zoomIn(); }, [this] { zoomOut(); }, [this](double value) { pinch(value); });
}
