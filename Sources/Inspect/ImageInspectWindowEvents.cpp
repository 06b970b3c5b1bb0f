// The inspector window's layout, auto-hiding chrome, keys and gesture routing (the rest of the window is in
// ImageInspectWindow.cpp).
#include "Inspect/ImageInspectWindow.h"

#include "Capture/CaptureEditorView.h"
#include "Inspect/ImageFilmstripView.h"
#include "Inspect/FilePlaceholderView.h"
#include "Inspect/ImageRevealView.h"
#include "Inspect/InspectDocumentView.h"
#include "Inspect/InspectChrome.h"
#include "Inspect/InspectKeyMap.h"
#include "Inspect/InspectLayout.h"
#include "Inspect/InspectWidgetRunningViews.h"
#include "Platform/Theme.h"
#include "Preview/ContentChrome.h"
#include "UI/InspectToastWindow.h"
#include "UI/MediaDropCanvasView.h"
#include "UI/ResizeEdges.h"
#include "UI/TitlebarMover.h"
#include "UI/TrafficLightButton.h"
#include "WidgetWindows/WidgetResultURLButton.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>

QGraphicsOpacityEffect *ImageInspectWindow::opacityEffect(QWidget *widget)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        effect->setOpacity(1);
        widget->setGraphicsEffect(effect);
    }
    return effect;
}

namespace {

qreal opacity(QWidget *widget)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1;
}

constexpr double chromeFadeSeconds = 0.2;
constexpr double chromeHideDelay = 3.0;
// How far inside the window's edge a press resizes it instead of acting on what lies there.
constexpr int resizeMargin = 6;

} // namespace

// MARK: layout

void ImageInspectWindow::resizeEvent(QResizeEvent *)
{
    m_canvas->setGeometry(rect());
    layoutContent();
}

void ImageInspectWindow::layoutContent()
{
    const QSizeF content = m_canvas->size();
    if (content.width() <= 0 || content.height() <= 0)
        return;
    const bool sideBySide = m_session && m_session->mode == ImageInspectSession::Mode::compare &&
                            m_session->comparisonStyle == ImageInspectSession::ComparisonStyle::sideBySide;
    InspectLayoutInput input;
    input.content = content;
    input.hasSession = m_session.has_value();
    input.sideBySide = sideBySide;
    input.runningIndicatorShown = !m_runningImageIndicator->isHidden();
    input.stripShown = stripRule();
    input.itemCount = m_session ? int(m_session->infos.size()) : 0;
    *m_frames = InspectLayout::compute(input);
    const InspectLayoutFrames &f = *m_frames;
    const qreal s = f.contentScale;
    const qreal t = f.toolbarScale;

    m_frostedBase->setGeometry(m_canvas->rect());
    m_frostedBase->setProperty("radius", 16 * s);
    applyWindowShape();
    if (!testAttribute(Qt::WA_TranslucentBackground)) {
        // Without a compositor the window is opaque: cut it to its rounded shape instead (again only when the
        // shape changed, as every cut goes to the X server).
        const std::pair<QSize, qreal> cut(size(), 16 * s);
        if (m_maskCut != cut) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 16 * s, 16 * s);
            setMask(QRegion(path.toFillPolygon().toPolygon()));
            m_maskCut = cut;
        }
    } else {
        clearMask();
        m_maskCut.reset();
    }

    m_titlebar->setGeometry(f.titlebar.toRect());
    TrafficLightButton *lights[] = {m_closeTrafficButton, m_minimizeTrafficButton, m_zoomTrafficButton};
    for (int i = 0; i < 3; ++i)
        lights[i]->setGeometry(f.trafficLights[size_t(i)].toRect());
    m_toolbarBar->setGeometry(f.toolbar.toRect());
    // The shadow falls 8 below the toolbar and spreads 12 around it.
    m_toolbarShadow->setGeometry(f.toolbar.adjusted(-12, -12 + 8, 12, 12 + 8).toRect());
    m_toolbarShadow->setProperty("radius", 15 * t);
    m_toolbarBar->setProperty("radius", 15 * t);
    const QList<InspectToolbarButton *> buttons = toolbarButtons();
    for (int i = 0; i < buttons.size(); ++i) {
        buttons[i]->setGeometry(f.toolbarButtons[size_t(i)].toRect());
        buttons[i]->setCornerRadius(9 * t);
        buttons[i]->setSymbolPointSize(std::max(18 * t, 8.0));
    }
    m_runningImageBorder->setGeometry(f.canvas.toRect());
    m_runningImageBorder->setCornerRadius(12 * s);
    m_runningImageIndicator->setGeometry(f.indicator.toRect());
    m_copyResultURLButton->setGeometry(f.indicator.toRect());

    m_primaryViewport->setGeometry(f.primary.toRect());
    if (m_session) {
        if (f.secondary) {
            m_secondaryViewport->setGeometry(f.secondary->toRect());
            m_compareDivider->setGeometry(f.divider->toRect());
            m_compareDivider->show();
        } else {
            m_sliderViewport->setGeometry(f.canvas.toRect());
            m_compareDivider->hide();
            m_compareDivider->setGeometry(QRect());
        }
    }
    for (InspectImageViewport *pane : {m_primaryViewport, m_secondaryViewport})
        pane->setCornerRadius(8 * s);
    m_sliderViewport->setCornerRadius(8 * s);
    if (m_fileWebView)
        m_fileWebView->setGeometry(f.document.toRect());
    m_filePlaceholder->setGeometry(f.canvas.toRect());
    m_taskOverlayShade->setGeometry(f.band ? f.band->toRect() : QRect());
    layoutToolViews();

    // Back to front: backdrop, content, band, title bar, toolbar, marks.
    m_taskOverlayShade->raise();
    m_titlebar->raise();
    m_toolbarShadow->raise();
    m_toolbarBar->raise();
    if (m_filmstrip)
        m_filmstrip->raise();
    m_runningImageBorder->raise();
    m_runningImageIndicator->raise();
    m_copyResultURLButton->raise();
    // An open crop editor stays over everything, its frozen image on the live one.
    if (m_captureEditor) {
        m_captureEditor->setGeometry(m_canvas->rect());
        m_captureEditor->setDisplayRect(captureDisplayRect());
        m_captureEditor->raise();
    }
    m_frostedBase->update();
}

bool ImageInspectWindow::stripRule() const
{
    if (!m_session)
        return false;
    if (m_session->infos.size() >= 2)
        return true;
    return m_session->infos.size() == 1 && taskQueries.firstActiveRun &&
           taskQueries.firstActiveRun(m_session->infos.first().url()).has_value();
}

void ImageInspectWindow::updateMediaToolbarVisibility(const MediaInfo &item)
{
    const bool shown = item.kind() == MediaInfo::Kind::image || (m_session && m_session->isCompared());
    for (InspectToolbarButton *button : toolbarButtons())
        button->setVisible(shown);
    m_toolbarBar->update();
    m_toolbarShadow->update();
}

// MARK: chrome

bool ImageInspectWindow::shows(const QWidget *view) const
{
    return view && !view->isHidden() && opacity(const_cast<QWidget *>(view)) >= 0.05;
}

void ImageInspectWindow::setAutoHideChromeEnabled(bool enabled)
{
    m_autoHideChromeEnabled = enabled;
    if (!enabled) {
        m_autoHide.cancel();
        showChrome(true);
        m_pointerPoll->stop();
    } else {
        resetAutoHideTimer();
        if (isVisible())
            m_pointerPoll->start();
    }
}

bool ImageInspectWindow::isActionMenuShown() const
{
    return m_actionsPanel && m_actionsPanel->isVisible() && !m_actionsPanel->isDismissing();
}

bool ImageInspectWindow::isPointOverToolbar(const QPointF &p) const
{
    return shows(m_toolbarBar) && hasShownButton() && QRectF(m_toolbarBar->geometry()).contains(p);
}

bool ImageInspectWindow::hasShownButton() const
{
    const QList<InspectToolbarButton *> buttons = toolbarButtons();
    return std::any_of(buttons.begin(), buttons.end(), [](const QWidget *b) { return !b->isHidden(); });
}

bool ImageInspectWindow::isPointOverActiveImage(const QPointF &p) const
{
    if (isActionMenuShown())
        return true;
    auto inside = [&p](const QWidget *pane) { return !pane->isHidden() && QRectF(pane->geometry()).contains(p); };
    if (m_session && m_session->mode == ImageInspectSession::Mode::compare) {
        if (m_session->comparisonStyle == ImageInspectSession::ComparisonStyle::sideBySide)
            return inside(m_primaryViewport) || inside(m_secondaryViewport);
        return inside(m_sliderViewport);
    }
    return inside(m_primaryViewport);
}

void ImageInspectWindow::handleAutoHideMouse(const QPointF &canvasPoint)
{
    if (!m_autoHideChromeEnabled)
        return;
    if (!isPointOverActiveImage(canvasPoint)) {
        m_autoHide.cancel();
        hideChrome(true);
        return;
    }
    // An open menu, and the pointer resting on the toolbar on its way to a button, hold the chrome in place.
    if (isActionMenuShown() || isPointOverToolbar(canvasPoint)) {
        m_autoHide.cancel();
        showChrome(true);
        return;
    }
    resetAutoHideTimer();
}

void ImageInspectWindow::resetAutoHideTimer()
{
    if (!m_autoHideChromeEnabled)
        return;
    m_autoHide.cancel();
    showChrome(true);
    if (isActionMenuShown())
        return;
    QPointer<ImageInspectWindow> guard(this);
    m_autoHide = Dispatch::mainAfter(chromeHideDelay, this, [guard] {
        // The toolbar takes no pointer movement of its own: whether the pointer came to rest on it is asked now.
        if (guard && guard->m_autoHideChromeEnabled &&
            !guard->isPointOverToolbar(guard->m_canvas->mapFromGlobal(QCursor::pos())))
            guard->hideChrome(true);
    });
}

void ImageInspectWindow::setChromeAlpha(qreal toolbar, qreal strip)
{
    m_toolbarAlpha = toolbar;
    opacityEffect(m_toolbarBar)->setOpacity(toolbar);
    opacityEffect(m_toolbarShadow)->setOpacity(toolbar);
    opacityEffect(m_taskOverlayShade)->setOpacity(strip);
}

void ImageInspectWindow::hideChrome(bool animated)
{
    if (!m_autoHideChromeEnabled || m_chromeIsHidden || isActionMenuShown())
        return;
    m_chromeIsHidden = true;
    const bool keepStrip = m_session && taskQueries.isWidgetResult &&
                           taskQueries.isWidgetResult(m_session->infos[m_session->focusedIndex].url());
    const quint64 run = ++m_chromeAnimation;
    auto finish = [this, keepStrip, run] {
        if (run != m_chromeAnimation || !m_chromeIsHidden)
            return;
        setChromeAlpha(0, keepStrip ? 1 : 0);
        m_toolbarBar->hide();
        m_toolbarShadow->hide();
        if (!keepStrip)
            m_taskOverlayShade->hide();
    };
    if (!animated || Theme::reduceMotion()) {
        finish();
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(int(chromeFadeSeconds * 1000));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(m_toolbarAlpha);
    animation->setEndValue(0.0);
    const qreal stripStart = opacity(m_taskOverlayShade);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, run, keepStrip, stripStart](const QVariant &v) {
        if (run != m_chromeAnimation)
            return;
        const qreal toolbar = v.toReal();
        setChromeAlpha(toolbar, keepStrip ? 1 : std::min(stripStart, toolbar));
    });
    connect(animation, &QVariantAnimation::finished, this, finish);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ImageInspectWindow::showChrome(bool animated)
{
    if (!m_chromeIsHidden && m_toolbarAlpha >= 1)
        return;
    m_chromeIsHidden = false;
    const bool strip = stripRule();
    const quint64 run = ++m_chromeAnimation;
    m_toolbarBar->show();
    m_toolbarShadow->show();
    m_taskOverlayShade->setVisible(strip);
    layoutContent();
    if (!animated || Theme::reduceMotion()) {
        setChromeAlpha(1, strip ? 1 : 0);
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(int(chromeFadeSeconds * 1000));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(m_toolbarAlpha);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, run, strip](const QVariant &v) {
        if (run == m_chromeAnimation)
            setChromeAlpha(v.toReal(), strip ? std::max(opacity(m_taskOverlayShade), v.toReal()) : 0);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ImageInspectWindow::pollPointer()
{
    // Pointer movement over other applications reaches no window here, so it is read while the window shows.
    const QPoint position = QCursor::pos();
    if (position == m_lastPolledPointer)
        return;
    m_lastPolledPointer = position;
    if (m_autoHideChromeEnabled && isVisible() && !QRect(mapToGlobal(QPoint()), size()).contains(position))
        handleAutoHideMouse(m_canvas->mapFromGlobal(position));
}

void ImageInspectWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_lastPolledPointer = QCursor::pos();
    if (m_autoHideChromeEnabled)
        m_pointerPoll->start();
    if (m_session && !m_aspectRatio.isEmpty())
        setAspectRatioHint(m_aspectRatio);
}

void ImageInspectWindow::hideEvent(QHideEvent *event)
{
    m_pointerPoll->stop();
    // Our own hide is the window closing (minimizing hides spontaneously): a recognition still running is dropped.
    if (!event->spontaneous()) {
        dismissOCRWindow();
        closeWidgetWindows();
    }
    QWidget::hideEvent(event);
}

void ImageInspectWindow::enterEvent(QEnterEvent *event)
{
    if (m_autoHideChromeEnabled && isVisible())
        handleAutoHideMouse(m_canvas->mapFromGlobal(QCursor::pos()));
    QWidget::enterEvent(event);
}

void ImageInspectWindow::leaveEvent(QEvent *event)
{
    m_autoHide.cancel();
    hideChrome(true);
    QWidget::leaveEvent(event);
}

void ImageInspectWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        localizationDidChange();
    QWidget::changeEvent(event);
}

// MARK: keys and events

bool ImageInspectWindow::handleKey(QKeyEvent *event, bool override)
{
    // Find in a shown PDF or page: Ctrl+F, and Ctrl+G through its matches.
    if (m_fileWebView && m_captureEditor == nullptr && m_fileWebView->handleFindKey(event, override)) {
        event->accept();
        return true;
    }
    InspectKeyContext context;
    context.capturing = m_captureEditor != nullptr;
    context.sheetAttached = false;
    context.hasSession = m_session.has_value();
    context.activeItemIsImage = activeItemIsImage();
    const std::optional<InspectKeyCommand> command =
        InspectKeyMap::command(event->key(), InspectKeyMap::characters(*event), event->modifiers(), context);
    if (!command)
        return false;
    if (override) {
        // The paste is tried now: when it takes nothing the key stays the menu's and the text field's.
        if (*command == InspectKeyCommand::paste) {
            if (!pasteRemoteImageFromClipboard())
                return false;
            m_swallowNextKey = true;
        }
        event->accept();
        return true;
    }
    switch (*command) {
    case InspectKeyCommand::fit:
        for (InspectImageViewport *pane : activeViewports())
            pane->fitToView();
        break;
    case InspectKeyCommand::actualSize:
        for (InspectImageViewport *pane : activeViewports())
            pane->setActualSize();
        break;
    case InspectKeyCommand::zoomIn:
        for (InspectImageViewport *pane : activeViewports())
            pane->zoomIn();
        break;
    case InspectKeyCommand::zoomOut:
        for (InspectImageViewport *pane : activeViewports())
            pane->zoomOut();
        break;
    case InspectKeyCommand::showShortcuts:
        toastWindow()->showShortcuts(this);
        break;
    case InspectKeyCommand::close:
        closeFromCommand();
        break;
    case InspectKeyCommand::toggleInfo:
        toggleInfo();
        break;
    case InspectKeyCommand::rotateLeft:
        rotateActive(-1);
        break;
    case InspectKeyCommand::rotateRight:
        rotateActive(1);
        break;
    case InspectKeyCommand::paste:
        if (!pasteRemoteImageFromClipboard())
            return false;
        break;
    case InspectKeyCommand::next:
        navigate(1);
        break;
    case InspectKeyCommand::previous:
        navigate(-1);
        break;
    case InspectKeyCommand::escape:
        handleEscape();
        break;
    case InspectKeyCommand::endCapture:
        // Escape over the open ratio list closes only the list, as it does in the editor itself.
        if (event->key() == Qt::Key_Escape && m_captureEditor && m_captureEditor->isListOpen())
            m_captureEditor->toggleList();
        else
            endCapture();
        break;
    case InspectKeyCommand::cropCapture:
        if (m_captureEditor)
            m_captureEditor->capture();
        break;
    case InspectKeyCommand::beginCapture:
        beginCapture();
        break;
    case InspectKeyCommand::copy:
        copyActiveImage();
        break;
    case InspectKeyCommand::quickSave:
        quickSaveActiveImage();
        break;
    }
    return true;
}

bool ImageInspectWindow::routeGesture(QWidget *, QEvent *event)
{
    // The frozen image does not follow the panes, so they stay as they are while a capture is open.
    if (!m_session || m_captureEditor)
        return false;
    const bool compare = m_session->mode == ImageInspectSession::Mode::compare;
    const bool slider = m_session->comparisonStyle == ImageInspectSession::ComparisonStyle::slider;
    auto inside = [](const QWidget *view, const QPointF &p) { return QRectF(view->geometry()).contains(p); };
    const QRectF strip = m_frames->filmstrip.value_or(QRectF());
    const bool stripShows = !m_taskOverlayShade->isHidden() && opacity(m_taskOverlayShade) >= 0.05;

    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() != Qt::ZoomNativeGesture)
            return false;
        const QPointF p = m_canvas->mapFromGlobal(gesture->globalPosition());
        if (stripShows && strip.contains(p))
            return true;
        if (compare && slider) {
            m_sliderViewport->handlePinch(gesture->value());
            return true;
        }
        if (compare) {
            if (inside(m_primaryViewport, p))
                m_primaryViewport->pinch(gesture->value());
            else if (inside(m_secondaryViewport, p))
                m_secondaryViewport->pinch(gesture->value());
            return true;
        }
        if (m_primaryViewport->isHidden())
            return false;
        m_primaryViewport->pinch(gesture->value());
        return true;
    }
    auto *wheel = static_cast<QWheelEvent *>(event);
    const QPointF p = m_canvas->mapFromGlobal(wheel->globalPosition());
    if (stripShows && strip.contains(p)) {
        m_filmstrip->scrollBy(*wheel);
        return true;
    }
    if (compare && slider && inside(m_sliderViewport, p)) {
        m_sliderViewport->handleWheel(wheel);
        return true;
    }
    if (compare && !slider) {
        for (InspectImageViewport *pane : {m_primaryViewport, m_secondaryViewport}) {
            if (inside(pane, p)) {
                pane->scroll(*wheel, pane->mapFrom(m_canvas, p));
                return true;
            }
        }
        return false;
    }
    if (!m_primaryViewport->isHidden() && inside(m_primaryViewport, p)) {
        m_primaryViewport->scroll(*wheel, m_primaryViewport->mapFrom(m_canvas, p));
        return true;
    }
    return false;
}

bool ImageInspectWindow::startEdgeResize(const QPointF &p)
{
    if (isMaximized() || !windowHandle())
        return false;
    const Qt::Edges edges = ResizeEdges::at(size(), p, resizeMargin);
    return edges && windowHandle()->startSystemResize(edges);
}

bool ImageInspectWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride && type != QEvent::Wheel &&
        type != QEvent::NativeGesture && type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    // A key typed into an open find field (a code file's view's, or the bar over a PDF or a page) is the field's
    // alone: its arrows move in it and Escape closes its bar, never the window's commands.
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && m_fileWebView
        && ContentChrome::isInOpenFindBar(widget, m_fileWebView->findBar(), m_fileWebView->textView()))
        return false;

    switch (type) {
    case QEvent::ShortcutOverride:
        return handleKey(static_cast<QKeyEvent *>(event), true);
    case QEvent::KeyPress:
        if (m_swallowNextKey) {
            m_swallowNextKey = false;
            return true;
        }
        return handleKey(static_cast<QKeyEvent *>(event), false);
    case QEvent::Wheel:
    case QEvent::NativeGesture:
        // A taken event is marked accepted, or Qt would offer it to the parent views (and this filter) again.
        if (!routeGesture(widget, event))
            return false;
        event->accept();
        return true;
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // Every press over the crop editor is the editor's: no window move, resize or slot change.
        if (m_captureEditor && (widget == m_captureEditor || m_captureEditor->isAncestorOf(widget)))
            return false;
        if (startEdgeResize(mapFromGlobal(mouse->globalPosition())))
            return true;
        if (widget == m_canvas) {
            // The backdrop around the panes moves the window, once the pointer moves (as the title strip does).
            m_backdropPressedAt = mouse->globalPosition();
            return true;
        }
        if (m_session && m_session->mode == ImageInspectSession::Mode::compare &&
            m_session->comparisonStyle == ImageInspectSession::ComparisonStyle::sideBySide) {
            const QPointF p = m_canvas->mapFromGlobal(mouse->globalPosition());
            const bool onChrome = (shows(m_titlebar) && QRectF(m_titlebar->geometry()).contains(p)) ||
                                  (shows(m_toolbarBar) && QRectF(m_toolbarBar->geometry()).contains(p)) ||
                                  (shows(m_taskOverlayShade) && m_frames->filmstrip &&
                                   m_frames->filmstrip->contains(p));
            if (!onChrome) {
                if (QRectF(m_primaryViewport->geometry()).contains(p))
                    selectCompareSlot(0);
                else if (QRectF(m_secondaryViewport->geometry()).contains(p))
                    selectCompareSlot(1);
            }
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_backdropPressedAt && (mouse->buttons() & Qt::LeftButton)) {
            const qreal moved = (mouse->globalPosition() - *m_backdropPressedAt).manhattanLength();
            if (moved < TitlebarMover::dragThreshold)
                return true;
            m_backdropPressedAt.reset();
            if (windowHandle())
                windowHandle()->startSystemMove();
            return true;
        }
        m_backdropPressedAt.reset();
        const QPointF p = m_canvas->mapFromGlobal(mouse->globalPosition());
        updateInfoHighlight(p);
        handleAutoHideMouse(p);
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            m_backdropPressedAt.reset();
        return false;
    default:
        return false;
    }
}
