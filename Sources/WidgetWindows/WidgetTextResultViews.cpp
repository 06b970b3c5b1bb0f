#include "WidgetWindows/WidgetTextResultViews.h"

#include "Core/LanguageService.h"
#include "UI/ImageResources.h"
#include "UI/PanelStyle.h"
#include "WidgetWindows/WidgetResultURLButton.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include <cmath>

WidgetTextResultRootView::WidgetTextResultRootView(QWidget *parent)
    : QWidget(parent)
{
}

void WidgetTextResultRootView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    if (!window()->testAttribute(Qt::WA_TranslucentBackground))
        painter.fillRect(rect(), PanelStyle::canvas());
    painter.fillPath(path, PanelStyle::withAlpha(PanelStyle::canvas(), 0.58));
    painter.strokePath(path, QPen(PanelStyle::withAlpha(PanelStyle::textPrimary(), 0.14), 1));
}

void WidgetTextResultRootView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (onLayout)
        onLayout(rect());
}

WidgetTextResultTitlebar::WidgetTextResultTitlebar(QWidget *parent)
    : QWidget(parent)
{
}

void WidgetTextResultTitlebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the top corners are round: the bar sits in the panel's rounded top.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 16), 16, 16);
    painter.setClipRect(rect());
    painter.fillPath(path, PanelStyle::withAlpha(QColor(0x17, 0x18, 0x1D), 0.88));
}

void WidgetTextResultTitlebar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_pressedAt = event->position();
    m_dragOffset = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void WidgetTextResultTitlebar::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (m_dragging) {
        window()->move(event->globalPosition().toPoint() - m_dragOffset);
        return;
    }
    // The move starts once the pointer moves: started on the press, the window manager's grab would swallow the
    // second click of a double click. Where the manager cannot move the window, it follows the pointer by hand.
    if (!m_pressed || (event->position() - m_pressedAt).manhattanLength() < 3)
        return;
    m_pressed = false;
    if (QWindow *handle = window()->windowHandle(); handle && handle->startSystemMove())
        return;
    m_dragging = true;
}

void WidgetTextResultTitlebar::mouseReleaseEvent(QMouseEvent *)
{
    m_pressed = false;
    m_dragging = false;
}

void WidgetTextResultTitlebar::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_pressed = false;
    m_dragging = false;
    if (event->button() == Qt::LeftButton && onDoubleClick)
        onDoubleClick();
}

WidgetTextCopyButton::WidgetTextCopyButton(QWidget *parent)
    : HoverWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setAccessibleName(accessibleLabel());
    setCursor(Qt::PointingHandCursor);
}

QString WidgetTextCopyButton::accessibleLabel() const
{
    return LanguageService::tr("Copy result");
}

void WidgetTextCopyButton::setCopied(bool copied)
{
    m_copied = copied;
    update();
}

QString WidgetTextCopyButton::title() const
{
    return m_copied ? LanguageService::tr("Copied") : LanguageService::tr("Copy");
}

QColor WidgetTextCopyButton::background() const
{
    if (!isHovering() || !isEnabled())
        return PanelStyle::inspectToolbar();
    return WidgetResultURLButton::hoverFill();
}

void WidgetTextCopyButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, background());
    painter.strokePath(path, QPen(PanelStyle::inspectLine(), 1));
    const QColor tint = m_copied ? PanelStyle::success() : PanelStyle::accent();
    ImageResources::drawTinted(painter, m_copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"),
                               QRectF(11, 8.5, 15, 15), tint);
    painter.setFont(PanelStyle::inspectFont(11, QFont::DemiBold));
    painter.setPen(tint);
    painter.drawText(QRectF(28, 8, std::max(width() - 36, 0), 16), Qt::AlignCenter | Qt::TextSingleLine, title());
}

void WidgetTextCopyButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && isEnabled() && onPress)
        onPress();
}

void WidgetTextCopyButton::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

WidgetTextInputPreviewView::WidgetTextInputPreviewView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WidgetTextInputPreviewView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void WidgetTextInputPreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 9, 9);
    painter.setClipPath(path);
    painter.fillRect(rect(), PanelStyle::inspectCanvas());
    if (!showsPlaceholder()) {
        const qreal s = std::max(width() / qreal(m_image.width()), height() / qreal(m_image.height()));
        const QSizeF size = QSizeF(m_image.size()) * s;
        painter.drawImage(QRectF((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                                 size.height()),
                          m_image);
    } else {
        painter.setOpacity(0.45);
        ImageResources::drawTinted(painter, QStringLiteral("photo"),
                                   QRectF((width() - 20) / 2.0, (height() - 20) / 2.0, 20, 20),
                                   PanelStyle::textSecondary());
        painter.setOpacity(1);
    }
    painter.setClipping(false);
    QPainterPath border;
    border.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    painter.strokePath(border, QPen(PanelStyle::inspectLine(), 1));
}
