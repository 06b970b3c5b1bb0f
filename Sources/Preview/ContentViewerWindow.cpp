#include "Preview/ContentViewerWindow.h"

#include "Core/LanguageService.h"
#include "Core/Logger.h"
#include "Core/Preferences.h"
#include "Core/ScreenManager.h"
#include "Media/MediaInfo.h"
#include "Platform/FileReveal.h"
#include "Platform/NotificationCenter.h"
#include "Platform/WindowPlacement.h"
#include "Preview/ContentChrome.h"
#include "Preview/ContentPages.h"
#include "Preview/ContentToolbarLayout.h"
#include "Preview/ContentZoom.h"
#include "Preview/PdfPageView.h"
#include "Preview/WebFindBar.h"
#include "UI/ChildConnections.h"
#include "UI/CodeHighlighter.h"
#include "UI/CodeTextView.h"
#include "UI/FocusSweepLoadingView.h"
#include "UI/ImageResources.h"
#include "UI/PanelStyle.h"
#include "Web/WebPageScheme.h"
#include "Web/WebViewFactory.h"

#include <QPointer>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

namespace {

constexpr qreal resizeMargin = 8;

bool belongsTo(QObject *object, QWidget *window)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (widget)
        return widget->window() == window;
    auto *handle = qobject_cast<QWindow *>(object);
    return handle && handle == window->windowHandle();
}

} // namespace

ContentViewerWindow::ContentViewerWindow(DocumentActions actions)
    : QWidget(nullptr, Qt::Window)
    , m_actions(std::move(actions))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(LanguageService::tr("Tobrel"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, PanelStyle::canvas());
    setPalette(palette);
    setMouseTracking(true);

    m_toolbar = PanelStyle::makeBarBlur(this);
    m_toolbar->setMouseTracking(true);
    m_toolbarLine = new QWidget(m_toolbar);
    m_toolbarLine->setAutoFillBackground(true);
    m_filenameLabel = new QLabel(m_toolbar);
    m_filenameLabel->setFont(PanelStyle::systemFont(13, QFont::DemiBold));
    ContentChrome::setTextColor(m_filenameLabel, PanelStyle::textPrimary());
    m_modifiedLabel = new QLabel(m_toolbar);
    m_modifiedLabel->setFont(PanelStyle::systemFont(11, QFont::Normal));
    ContentChrome::setTextColor(m_modifiedLabel, PanelStyle::textSecondary());
    m_addressBar = new QLineEdit(m_toolbar);
    m_addressBar->setFont(PanelStyle::systemFont(12, QFont::Medium));
    m_addressBar->setFrame(false);
    m_addressBar->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border-radius: 6px; padding: 0 6px; }")
                                    .arg(PanelStyle::controlFill().name(QColor::HexArgb), PanelStyle::textSecondary().name()));
    m_addressBar->hide();
    connect(m_addressBar, &QLineEdit::returnPressed, this, &ContentViewerWindow::addressBarSubmitted);

    m_findButton = ContentChrome::makeIconButton(m_toolbar, QStringLiteral("HistorySearch"), LanguageService::tr("Find in page"));
    connect(m_findButton, &QToolButton::clicked, this, &ContentViewerWindow::findTapped);
    m_locateButton = ContentChrome::makeIconButton(m_toolbar, QStringLiteral("HistoryFolder"), LanguageService::tr("Reveal in Finder"));
    m_locateButton->hide();
    connect(m_locateButton, &QToolButton::clicked, this, &ContentViewerWindow::locateTapped);
    m_saveButton = new QPushButton(LanguageService::tr("Save"), m_toolbar);
    m_saveButton->setFocusPolicy(Qt::NoFocus);
    m_saveButton->setEnabled(false);
    connect(m_saveButton, &QPushButton::clicked, this, &ContentViewerWindow::saveTapped);

    m_content = new QWidget(this);
    m_content->setMouseTracking(true);
    m_textView = PanelStyle::makeCodeTextView(m_content);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setMouseTracking(true);
    m_textView->hide();
    ContentChrome::watchEdits(m_textView, this, m_settingText, m_isDirty, [this] { refreshSaveButton(); });
    m_noticeLabel = ContentChrome::makeNoticeLabel(m_content);
    ContentChrome::watchQuitting(this, [this] { return unsavedEdits(); });
    m_loadingIndicator = new FocusSweepLoadingView(m_content);
    m_loadingIndicator->hide();
    m_findBar = new WebFindBar(this);
    connect(m_findBar, &WebFindBar::closed, this, [this] {
        if (m_webView)
            m_webView->setFocus();
    });

    NotificationCenter::defaultCenter().addObserver(Preferences::preferencesDidChange, this,
                                                    [this](const Notification &) { updateToolbarAppearance(); });
    qApp->installEventFilter(this);

    WindowPlacement::place(this, ScreenManager::centeredFrame(QSizeF(initialSize), QCursor::pos()).toRect());
    buildLayout();
    updateToolbarAppearance();
}

ContentViewerWindow::~ContentViewerWindow()
{
    endConnectionsFromChildren(this);
    qApp->removeEventFilter(this);
    if (m_resizeCursorShown)
        QGuiApplication::restoreOverrideCursor();
    if (!m_publishedPage.isEmpty())
        WebPageScheme::withdraw(m_publishedPage);
}

ContentViewerWindow *ContentViewerWindow::open(const MediaInfo &info, DocumentActions actions)
{
    auto *window = new ContentViewerWindow(std::move(actions));
    switch (info.kind()) {
    case MediaInfo::Kind::markdown:
        window->loadMarkdown(info.url());
        break;
    case MediaInfo::Kind::text:
        window->loadText(info.url());
        break;
    case MediaInfo::Kind::pdf:
        window->loadPDF(info.url());
        break;
    case MediaInfo::Kind::webPage:
        window->loadWebPage(info.url());
        break;
    default:
        delete window;
        return nullptr;
    }
    // A web view added to a window already on screen makes Qt create the window anew for its drawing, as another X
    // window: the one the user saw goes away and focus falls back to the window below. Pages get theirs first.
    if (info.kind() == MediaInfo::Kind::markdown || info.kind() == MediaInfo::Kind::webPage)
        window->ensureWebView(info.kind() == MediaInfo::Kind::markdown)->hide();
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QSize ContentViewerWindow::sizeFor(Kind kind)
{
    switch (kind) {
    case Kind::webpage:
    case Kind::text:
        return {970, 990};
    case Kind::markdown:
    case Kind::pdf:
        return {863, 919};
    }
    return {970, 990};
}

ContentViewerWindow::ResizeZone ContentViewerWindow::resizeZone(const QPointF &point, const QSizeF &size)
{
    const qreal x = point.x();
    const qreal y = point.y();
    const qreal w = size.width();
    const qreal h = size.height();
    const bool nearSide = x <= resizeMargin || x >= w - resizeMargin;
    const bool nearTopOrBottom = y <= resizeMargin || y >= h - resizeMargin;
    if (nearSide && nearTopOrBottom)
        return ResizeZone::corner;
    if (nearSide)
        return ResizeZone::leftRightEdge;
    if (nearTopOrBottom)
        return ResizeZone::topBottomEdge;
    return ResizeZone::none;
}

void ContentViewerWindow::buildLayout()
{
    const int w = width();
    const int h = height();
    m_toolbar->setGeometry(0, 0, w, toolbarHeight);
    m_toolbarLine->setGeometry(0, toolbarHeight - 1, w, 1);
    m_content->setGeometry(0, toolbarHeight, w, h - toolbarHeight);
    layoutContent();
    m_findBar->setGeometry(0, toolbarHeight, w, WebFindBar::barHeight);
    m_findBar->raise();
    layoutToolbarButtons();
}

void ContentViewerWindow::layoutContent()
{
    QRect area = m_content->rect();
    const int notice = ContentChrome::noticeHeight(m_noticeLabel, area.width());
    m_noticeLabel->setGeometry(0, 0, area.width(), notice);
    area.setTop(notice);
    m_textView->setGeometry(area);
    if (m_webView)
        m_webView->setGeometry(area);
    if (m_pdfView)
        m_pdfView->setGeometry(area);
    const QSize indicator = FocusSweepLoadingView::designSize;
    m_loadingIndicator->setGeometry(QRectF(area.center().x() + 0.5 - indicator.width() / 2.0,
                                           area.height() / 2.0 - indicator.height() / 2.0, indicator.width(),
                                           indicator.height())
                                        .toRect());
    m_loadingIndicator->raise();
}

void ContentViewerWindow::layoutToolbarButtons()
{
    const ContentToolbarLayout layout = ContentToolbarLayout::place(QSizeF(m_toolbar->size()), false,
                                                                    !m_locateButton->isHidden());
    m_saveButton->setGeometry(layout.save->toRect());
    m_findButton->setGeometry(layout.find->toRect());
    if (layout.locate)
        m_locateButton->setGeometry(layout.locate->toRect());
    m_filenameLabel->setGeometry(layout.filename.toRect());
    m_modifiedLabel->setGeometry(layout.modified.toRect());
    m_addressBar->setGeometry(layout.address.toRect());
    // Long names are cut in the middle, long folders at the head.
    m_filenameLabel->setText(m_filenameLabel->fontMetrics().elidedText(m_filenameLabel->property("fullText").toString(),
                                                                       Qt::ElideMiddle, m_filenameLabel->width()));
    m_modifiedLabel->setText(m_modifiedLabel->fontMetrics().elidedText(m_modifiedLabel->property("fullText").toString(),
                                                                       Qt::ElideLeft, m_modifiedLabel->width()));
}

void ContentViewerWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    buildLayout();
}

void ContentViewerWindow::closeEvent(QCloseEvent *event)
{
    // Unsaved edits are asked about first (Escape and the close button both come here); the window closes once
    // they are settled.
    if (ContentChrome::closeWaitsForEdits(this, hasUnsavedEdits(), [this] { return unsavedEdits(); })) {
        event->ignore();
        return;
    }
    if (m_resizeCursorShown) {
        QGuiApplication::restoreOverrideCursor();
        m_resizeCursorShown = false;
    }
    QWidget::closeEvent(event);
}

void ContentViewerWindow::refreshSaveButton()
{
    m_saveButton->show();
    m_saveButton->setEnabled(m_kind == Kind::text && m_currentURL && m_currentURL->isLocalFile() && m_isDirty
                             && m_textWritable);
}

void ContentViewerWindow::showFileIdentity(const QUrl &url)
{
    m_addressBar->hide();
    m_filenameLabel->show();
    m_modifiedLabel->show();
    m_filenameLabel->setProperty("fullText", url.fileName());
    m_modifiedLabel->setProperty("fullText", ContentPages::subtitleString(url));
    m_modifiedLabel->setToolTip(url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded));
}

void ContentViewerWindow::beginLoad(Kind kind, const QUrl &url)
{
    ContentChrome::closeFindBars(m_findBar, m_textView);
    m_zoomLevel = 1.0;
    applyZoom();
    ++m_loadSequence;
    m_currentURL = url;
    m_kind = kind;
    m_locateButton->setVisible(url.isLocalFile());
    showNotice({});
    if (kind == Kind::webpage) {
        setWindowTitle(url.host().isEmpty() ? url.toString(QUrl::FullyEncoded) : url.host());
        m_filenameLabel->hide();
        m_modifiedLabel->hide();
        m_addressBar->show();
        m_addressBar->setText(url.toString(QUrl::FullyEncoded));
    } else {
        setWindowTitle(url.fileName());
        showFileIdentity(url);
    }
    if (kind == Kind::text) {
        m_isDirty = false;
        m_textWritable = false;
    }
    refreshSaveButton();
    layoutToolbarButtons();
    startLoadingIndicator();
    placeWindow(kind);
}

void ContentViewerWindow::placeWindow(Kind kind)
{
    setFrame(ScreenManager::centeredFrame(QSizeF(sizeFor(kind)), QCursor::pos()).toRect());
}

void ContentViewerWindow::setFrame(const QRect &requested)
{
    // Placed with its title bar: the client area alone, centred on a short screen, would put it above the top.
    const QRect frame = WindowPlacement::place(this, requested);
    Logger::info(QStringLiteral("ContentViewerWindow frame changed: x=%1, y=%2, width=%3, height=%4")
                     .arg(ContentChrome::decimal(frame.x()), ContentChrome::decimal(frame.y()), ContentChrome::decimal(frame.width()),
                          ContentChrome::decimal(frame.height())));
}

void ContentViewerWindow::showOnly(QWidget *content)
{
    m_shown = content;
    for (QWidget *widget : {static_cast<QWidget *>(m_webView), static_cast<QWidget *>(m_textView),
                            static_cast<QWidget *>(m_pdfView)}) {
        if (widget)
            widget->setVisible(widget == content);
    }
    m_loadingIndicator->raise();
    // The find bar searches what is shown: a web page, or a PDF's own text.
    m_findBar->setPage(content == m_webView && m_webView ? m_webView->page() : nullptr);
    m_findBar->setPdf(content == m_pdfView ? m_pdfView : nullptr);
}

QWebEngineView *ContentViewerWindow::ensureWebView(bool generatedPage)
{
    if (!m_webView) {
        m_webView = WebViewFactory::makeView(WebViewFactory::PageKind::web, m_content);
        m_webView->page()->setBackgroundColor(Qt::transparent);
        m_webView->setMouseTracking(true);
        layoutContent();
        WebFindBar::install(m_webView->page());
        WebViewFactory::setLinkOpener(m_webView->page(), m_actions.openLink,
                                  [actions = m_actions, view = QPointer<QWidget>(m_webView)](const QString &path) {
                                      actions.openLocalFile(path, view);
                                  });
        // Requests give up after a minute, as the documents' own downloads do.
        auto *timeout = new QTimer(m_webView);
        timeout->setSingleShot(true);
        timeout->setInterval(webLoadTimeoutMs);
        connect(timeout, &QTimer::timeout, m_webView, &QWebEngineView::stop);
        connect(m_webView, &QWebEngineView::loadStarted, this, [this, timeout] {
            timeout->start();
            startLoadingIndicator();
        });
        connect(m_webView, &QWebEngineView::loadFinished, this, [this, timeout](bool ok) {
            timeout->stop();
            stopLoadingIndicator();
            Q_EMIT contentLoaded(ok);
        });
    }
    WebViewFactory::configure(m_webView->page(),
                              generatedPage ? WebViewFactory::PageKind::generated : WebViewFactory::PageKind::web);
    applyZoom();
    return m_webView;
}

void ContentViewerWindow::showWebPage(const QUrl &url)
{
    QWebEngineView *view = ensureWebView(url.scheme() == QLatin1String(WebPageScheme::name));
    view->load(url);
    showOnly(view);
}

void ContentViewerWindow::showNotice(const QString &text, bool quiet)
{
    ContentChrome::setNoticeQuiet(m_noticeLabel, quiet);
    m_noticeLabel->setText(text);
    m_noticeLabel->setVisible(!text.isEmpty());
    layoutContent();
}

void ContentViewerWindow::loadMarkdown(const QUrl &url)
{
    beginLoad(Kind::markdown, url);
    const quint64 sequence = m_loadSequence;
    ContentPages::fetchTextContent(url, this, [this, sequence, url](const TextContent &content) {
        if (sequence != m_loadSequence)
            return;
        showNotice(ContentChrome::readNotice(content));
        const QUrl page = WebPageScheme::publish(ContentPages::markdownPage(content.text, url, content.utf8));
        if (!m_publishedPage.isEmpty())
            WebPageScheme::withdraw(m_publishedPage);
        m_publishedPage = page;
        showWebPage(page);
    });
}

void ContentViewerWindow::loadText(const QUrl &url)
{
    beginLoad(Kind::text, url);
    const quint64 sequence = m_loadSequence;
    ContentChrome::fetchText(url, this, [this, sequence, url](const TextContent &content,
                                                          std::shared_ptr<CodeTextView::Pieces> pieces) {
        if (sequence != m_loadSequence)
            return;
        m_textWritable = ContentChrome::showEditableText(m_textView, content, url, std::move(pieces), m_settingText,
                                                         m_isDirty, m_loaded);
        ContentChrome::followTextNotice(ContentChrome::textNotice(content, m_textView),
                                        ContentPages::hljsLanguage(url), m_textView, this,
                                        [this, sequence](const QString &notice, bool quiet) {
                                            if (sequence == m_loadSequence)
                                                showNotice(notice, quiet);
                                        });
        showOnly(m_textView);
        m_textView->setFocus();
        stopLoadingIndicator();
        refreshSaveButton();
        Q_EMIT textShown();
    });
}

void ContentViewerWindow::loadPDF(const QUrl &url)
{
    beginLoad(Kind::pdf, url);
    if (!m_pdfView) {
        m_pdfView = new PdfPageView(m_content);
        layoutContent();
        m_pdfView->setMouseTracking(true);
        connect(m_pdfView, &PdfPageView::loadFinished, this, [this](bool ok) {
            stopLoadingIndicator();
            Q_EMIT contentLoaded(ok);
        });
    }
    applyZoom();
    showOnly(m_pdfView);
    m_pdfView->load(url);
}

void ContentViewerWindow::loadWebPage(const QUrl &url)
{
    beginLoad(Kind::webpage, url);
    showWebPage(url);
}

void ContentViewerWindow::startLoadingIndicator()
{
    if (m_loadingIndicator->isLoading())
        return;
    m_loadingIndicator->show();
    m_loadingIndicator->raise();
    m_loadingIndicator->setLoading(true);
}

void ContentViewerWindow::stopLoadingIndicator()
{
    if (!m_loadingIndicator->isLoading())
        return;
    m_loadingIndicator->setLoading(false);
    m_loadingIndicator->hide();
}

void ContentViewerWindow::findTapped()
{
    if (m_shown && m_shown == m_textView && m_textView->isVisible())
        m_textView->showFindBar();
    else if (m_shown && m_shown != m_textView)
        m_findBar->showBar();
}

void ContentViewerWindow::locateTapped()
{
    if (m_currentURL && m_currentURL->isLocalFile())
        FileReveal::reveal({m_currentURL->toLocalFile()});
}

void ContentViewerWindow::saveTapped()
{
    save({});
}

void ContentViewerWindow::save(std::function<void(bool saved)> done)
{
    const bool savable
        = m_kind == Kind::text && m_currentURL && m_currentURL->isLocalFile() && m_saveButton->isEnabled();
    ContentChrome::saveEdits(this, savable ? m_currentURL : std::nullopt, m_textView, m_saveButton, m_isDirty, m_loaded,
                             m_savedTitleReset, [this](const QString &error) { Q_EMIT saveFinished(error); },
                             std::move(done));
}

bool ContentViewerWindow::hasUnsavedEdits() const
{
    return m_kind == Kind::text && m_isDirty && m_textWritable && m_currentURL && m_currentURL->isLocalFile();
}

ContentChrome::UnsavedEdits ContentViewerWindow::unsavedEdits()
{
    return ContentChrome::textEdits(this, hasUnsavedEdits(), m_currentURL, m_textView, m_loaded, m_isDirty,
                                    [this](std::function<void(bool)> done) { save(std::move(done)); },
                                    [this] { refreshSaveButton(); });
}

void ContentViewerWindow::addressBarSubmitted()
{
    const std::optional<QUrl> url = ContentPages::addressURL(m_addressBar->text());
    if (!url)
        return;
    m_currentURL = *url;
    setWindowTitle(url->host().isEmpty() ? url->toString(QUrl::FullyEncoded) : url->host());
    ensureWebView(false)->load(*url);
}

void ContentViewerWindow::applyZoom()
{
    if (m_kind == Kind::text) {
        QFont font = PanelStyle::monospacedFont(ContentZoom::textPointSize(m_zoomLevel));
        m_textView->setCodeFont(font);
        // The same language again colours the whole text in the new font.
        m_textView->highlighter()->setLanguage(m_textView->highlighter()->language());
    } else if (m_kind == Kind::pdf) {
        if (m_pdfView)
            m_pdfView->setZoomLevel(m_zoomLevel);
    } else if (m_webView) {
        // The web view ignores factors outside 0.25…5, so the level is applied clamped and kept as it is.
        m_webView->setZoomFactor(ContentZoom::webZoomFactor(m_zoomLevel));
    }
}

void ContentViewerWindow::zoomIn()
{
    m_zoomLevel = ContentZoom::zoomIn(m_zoomLevel);
    applyZoom();
}

void ContentViewerWindow::zoomOut()
{
    m_zoomLevel = ContentZoom::zoomOut(m_zoomLevel);
    applyZoom();
}

void ContentViewerWindow::resetZoom()
{
    m_zoomLevel = 1.0;
    applyZoom();
}

void ContentViewerWindow::pinch(double magnification)
{
    m_zoomLevel = ContentZoom::pinch(m_zoomLevel, magnification);
    applyZoom();
}

void ContentViewerWindow::updateToolbarAppearance()
{
    for (QWidget *line : {m_toolbarLine, m_findBar->line()}) {
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, PanelStyle::resolvedCG(PanelStyle::hairline()));
        line->setPalette(palette);
    }
}

bool ContentViewerWindow::handleKey(QKeyEvent *event, bool shortcutOverride)
{
    if (event->key() == Qt::Key_Escape) {
        if (!shortcutOverride)
            close();
        return true;
    }
    ContentChrome::KeyTargets targets = ContentChrome::keyTargets(this, m_findBar, m_textView);
    targets.webShown = m_shown && m_shown != m_textView && m_shown->isVisible();
    targets.textShown = m_shown == m_textView && m_textView->isVisible();
    targets.saveEnabled = m_saveButton->isEnabled();
    return ContentChrome::handleKey(event, shortcutOverride, targets);
}

bool ContentViewerWindow::updateResizeCursor(const QPoint &globalPosition, bool press)
{
    const QPointF local = mapFromGlobal(globalPosition);
    const ResizeZone zone = resizeZone(local, QSizeF(size()));
    if (zone == ResizeZone::none) {
        if (m_resizeCursorShown) {
            QGuiApplication::restoreOverrideCursor();
            m_resizeCursorShown = false;
        }
        return false;
    }
    const Qt::CursorShape shape = zone == ResizeZone::corner ? Qt::CrossCursor
        : zone == ResizeZone::leftRightEdge                  ? Qt::SizeHorCursor
                                                             : Qt::SizeVerCursor;
    if (m_resizeCursorShown) {
        QGuiApplication::changeOverrideCursor(shape);
    } else {
        QGuiApplication::setOverrideCursor(shape);
        m_resizeCursorShown = true;
    }
    if (press && windowHandle()) {
        Qt::Edges edges;
        if (local.x() <= resizeMargin)
            edges |= Qt::LeftEdge;
        if (local.x() >= width() - resizeMargin)
            edges |= Qt::RightEdge;
        if (local.y() <= resizeMargin)
            edges |= Qt::TopEdge;
        if (local.y() >= height() - resizeMargin)
            edges |= Qt::BottomEdge;
        // On X11 the window manager then resizes the frame.
        return windowHandle()->startSystemResize(edges);
    }
    return false;
}

bool ContentViewerWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride && type != QEvent::Wheel
        && type != QEvent::NativeGesture && type != QEvent::MouseMove && type != QEvent::MouseButtonPress)
        return false;
    if (!isVisible() || !belongsTo(watched, this) || qobject_cast<QWindow *>(watched))
        return false;
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: {
        auto *key = static_cast<QKeyEvent *>(event);
        // A window-modal alert keeps its own keys.
        if (QApplication::activeModalWidget() && QApplication::activeModalWidget() != this)
            return false;
        if (!handleKey(key, type == QEvent::ShortcutOverride))
            return false;
        event->accept();
        return type == QEvent::KeyPress;
    }
    case QEvent::Wheel:
    case QEvent::NativeGesture:
        return ContentChrome::handleZoomEvent(
            event, [this] { zoomIn(); }, [this] { zoomOut(); }, [this](double value) { pinch(value); });
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const bool press = type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton;
        return updateResizeCursor(mouse->globalPosition().toPoint(), press);
    }
    default:
        return false;
    }
}
