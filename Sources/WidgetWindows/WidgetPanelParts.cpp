#include "WidgetWindows/WidgetPanelParts.h"

#include "Core/LanguageService.h"
#include "Platform/WorkArea.h"
#include "UI/DesignCanvas.h"
#include "UI/PanelButton.h"
#include "UI/PanelStyle.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>

#include <algorithm>

namespace {

void drawBox(QPainter &painter, const QRectF &bounds, const QColor &fill, const QColor &border, qreal radius)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    if (fill.isValid())
        painter.fillPath(path, fill);
    if (border.isValid())
        painter.strokePath(path, QPen(border, 1));
}

} // namespace

WidgetPanelLabel::WidgetPanelLabel(const QString &text, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WidgetPanelLabel::setText(const QString &text)
{
    m_text = text;
    update();
}

void WidgetPanelLabel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void WidgetPanelLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void WidgetPanelLabel::setElideMode(Qt::TextElideMode mode)
{
    m_elide = mode;
    update();
}

void WidgetPanelLabel::setBackground(const QColor &fill, qreal cornerRadius)
{
    m_fill = fill;
    m_cornerRadius = cornerRadius;
    update();
}

QString WidgetPanelLabel::shownText() const
{
    return QFontMetricsF(font()).elidedText(m_text, m_elide, width());
}

void WidgetPanelLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_fill.isValid())
        drawBox(painter, rect(), m_fill, QColor(), m_cornerRadius * DesignCanvas::scaleOf(this));
    painter.setFont(font());
    painter.setPen(m_color);
    painter.drawText(rect(), int(m_alignment) | Qt::TextSingleLine, shownText());
}

WidgetPanelBox::WidgetPanelBox(const QColor &fill, qreal cornerRadius, const QColor &border, QWidget *parent)
    : QWidget(parent)
    , m_fill(fill)
    , m_border(border)
    , m_cornerRadius(cornerRadius)
{
}

void WidgetPanelBox::setFill(const QColor &fill)
{
    m_fill = fill;
    update();
}

void WidgetPanelBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawBox(painter, rect(), m_fill, m_border, m_cornerRadius * DesignCanvas::scaleOf(this));
}

WidgetImagePreview::WidgetImagePreview(const QColor &fill, qreal cornerRadius, QWidget *parent)
    : WidgetPanelBox(fill, cornerRadius, PanelStyle::inspectLine(), parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WidgetImagePreview::setImage(const QImage &image)
{
    m_image = image;
    // A large source is drawn from a copy near the largest size the view can take, not from its full pixels.
    m_shown = image.width() > 2048 || image.height() > 2048
                  ? image.scaled(2048, 2048, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                  : image;
    update();
}

void WidgetImagePreview::paintEvent(QPaintEvent *event)
{
    WidgetPanelBox::paintEvent(event);
    if (m_shown.isNull() || m_shown.width() <= 0 || m_shown.height() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal radius = 8 * DesignCanvas::scaleOf(this);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius, radius);
    painter.setClipPath(clip);
    const QSizeF fitted = QSizeF(m_shown.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height());
    painter.drawImage(target, m_shown);
}

WidgetWindowDots::WidgetWindowDots(std::function<void()> close, std::function<void()> minimize,
                                   std::function<void()> zoom, QWidget *parent)
    : QWidget(parent)
    , m_actions{std::move(close), std::move(minimize), std::move(zoom)}
{
    setCursor(Qt::ArrowCursor);
}

QList<QColor> WidgetWindowDots::colors()
{
    return {QColor(0xED, 0x6A, 0x5E), QColor(0xF4, 0xBF, 0x4F), QColor(0x61, 0xC5, 0x54)};
}

// Laid out as a 64 × 24 strip: buttons at x 0, 20 and 40 (each 24 wide, overlapping by 4), dots 12 wide at 6, 6.
void WidgetWindowDots::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal s = DesignCanvas::scaleOf(this);
    const QList<QColor> dots = colors();
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(dots[i]);
        painter.drawEllipse(QRectF((20 * i + 6) * s, 6 * s, 12 * s, 12 * s));
    }
}

void WidgetWindowDots::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const qreal s = DesignCanvas::scaleOf(this);
    const qreal x = event->position().x() / s;
    // The later button lies above the earlier one where they overlap, as the buttons are stacked.
    for (int i = 2; i >= 0; --i) {
        if (x >= 20 * i && x < 20 * i + 24) {
            if (m_actions[i])
                m_actions[i]();
            return;
        }
    }
}

WidgetPromptField::WidgetPromptField(DesignCanvas *canvas, bool acceptsPrompt, const QSizeF &inset,
                                     const QRectF &placeholder, QWidget *parent)
    : WidgetPanelBox(acceptsPrompt ? PanelStyle::inspectCanvas() : PanelStyle::inspectChrome(), 9,
                     PanelStyle::inspectLine(), parent)
    , m_acceptsPrompt(acceptsPrompt)
    , m_inset(inset)
{
    m_editor = new QPlainTextEdit(this);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    m_editor->document()->setDocumentMargin(0);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_editor->setTabChangesFocus(true);
    canvas->setDesignFont(m_editor, PanelStyle::inspectFont(13, QFont::Normal));

    m_placeholder = new WidgetPanelLabel(LanguageService::tr("Describe what the Widget should do…"),
                                         PanelStyle::textTertiary(), this);
    canvas->place(m_placeholder, placeholder);
    canvas->setDesignFont(m_placeholder, PanelStyle::inspectFont(13, QFont::Normal));

    QPalette palette = m_editor->palette();
    if (acceptsPrompt) {
        palette.setColor(QPalette::Text, PanelStyle::textPrimary());
        connect(m_editor, &QPlainTextEdit::textChanged, this,
                [this] { m_placeholder->setVisible(m_editor->document()->isEmpty()); });
    } else {
        palette.setColor(QPalette::Text, PanelStyle::textTertiary());
        m_editor->setPlainText(LanguageService::tr("Prompt unavailable for this Widget"));
        m_editor->setReadOnly(true);
        m_editor->setTextInteractionFlags(Qt::NoTextInteraction);
        m_editor->setFocusPolicy(Qt::NoFocus);
        m_placeholder->hide();
    }
    m_editor->setPalette(palette);
}

QString WidgetPromptField::text() const
{
    return m_editor->toPlainText();
}

std::optional<QString> WidgetPromptField::promptValue() const
{
    if (!m_acceptsPrompt)
        return std::nullopt;
    return text().trimmed();
}

void WidgetPromptField::resizeEvent(QResizeEvent *event)
{
    WidgetPanelBox::resizeEvent(event);
    const qreal s = DesignCanvas::scaleOf(this);
    const int dx = qRound(m_inset.width() * s), dy = qRound(m_inset.height() * s);
    m_editor->setGeometry(rect().adjusted(dx, dy, -dx, -dy));
}

namespace WidgetPanelLook {

PanelButton *toolButton(const QString &title, std::function<void()> action, QWidget *parent)
{
    auto *button = new PanelButton(title, std::move(action), parent);
    button->normalBackground = PanelStyle::inspectToolbar();
    button->hoverBackground = PanelStyle::inspectLine();
    button->titleColor = PanelStyle::textPrimary();
    button->titleFont = PanelStyle::inspectFont(12, QFont::Medium);
    button->setBorder(PanelStyle::inspectLine(), 1);
    button->refresh();
    return button;
}

void applyRunLook(PanelButton *button, bool semibold)
{
    button->normalBackground = PanelStyle::accent();
    button->hoverBackground = PanelStyle::accentHover();
    button->titleColor = PanelStyle::accentInk();
    if (semibold)
        button->titleFont = PanelStyle::inspectFont(12, QFont::DemiBold);
    button->setBorder(button->borderColor(), 0);
    button->refresh();
}

PanelButton *runButton(const QString &title, std::function<void()> action, QWidget *parent)
{
    auto *button = toolButton(title, std::move(action), parent);
    applyRunLook(button);
    return button;
}

void toggleZoom(QWidget *window, std::optional<QRect> &restoredFrame)
{
    if (restoredFrame) {
        window->setGeometry(*restoredFrame);
        restoredFrame.reset();
    } else if (QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        restoredFrame = window->geometry();
        window->setGeometry(WorkArea::of(screen));
    }
}

} // namespace WidgetPanelLook
