#include "UI/ToastPanelContent.h"

#include "Core/LanguageService.h"
#include "UI/FloatingPanel.h"
#include "UI/ImageResources.h"
#include "UI/PanelStyle.h"
#include "UI/TextDrawing.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace ToastStyle {
QFont titleFont()
{
    return PanelStyle::inspectFont(14, QFont::DemiBold);
}
QFont detailFont()
{
    return PanelStyle::inspectFont(12, QFont::Normal);
}
QFont headingFont()
{
    return PanelStyle::inspectFont(14, QFont::DemiBold);
}
QFont keysFont()
{
    return PanelStyle::inspectFont(11, QFont::Medium);
}
QFont labelFont()
{
    return PanelStyle::inspectFont(12, QFont::Normal);
}
} // namespace ToastStyle

void drawToastIcon(QPainter &painter, const QString &name, const QColor &color, const QRectF &rect)
{
    ImageResources::drawTinted(painter, name, rect, color);
}

void drawToastBadge(QPainter &painter, ToastKind kind, qreal y)
{
    struct Look {
        QColor color;
        qreal alpha;
        const char *icon;
    };
    const Look look = kind == ToastKind::Success ? Look{PanelStyle::success(), 0.16, "ToastCheck"}
                      : kind == ToastKind::Error ? Look{PanelStyle::failure(), 0.16, "ToastWarning"}
                                                 : Look{PanelStyle::textPrimary(), 0.10, "ToastCopy"};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PanelStyle::withAlpha(look.color, look.alpha));
    painter.drawEllipse(QRectF(14, y, 32, 32));
    painter.restore();
    drawToastIcon(painter, QString::fromLatin1(look.icon), look.color, QRectF(21, y + 7, 18, 18));
}

ToastCardView::ToastCardView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ToastCardView::Layout ToastCardView::layoutFor(const QSizeF &size) const
{
    const qreal w = size.width(), h = size.height();
    const qreal column = w - 78;
    const qreal titleAllowance = detail ? std::max(h - 27, 18.0) : std::max(h - 30, 18.0);
    Layout layout;
    layout.titleHeight = std::min(
        std::ceil(TextDrawing::wrappedHeight(title, ToastStyle::titleFont(), column, TextDrawing::Wrap::Words)),
        titleAllowance);
    qreal block = layout.titleHeight;
    if (detail) {
        const qreal detailAllowance = std::max(titleAllowance - layout.titleHeight - 3, 16.0);
        layout.detailHeight = std::min(std::ceil(TextDrawing::wrappedHeight(*detail, ToastStyle::detailFont(), column,
                                                                            TextDrawing::Wrap::Characters)),
                                       detailAllowance);
        block += 3 + layout.detailHeight;
    }
    layout.badgeY = h > 64 ? 14 : (h - 32) / 2;
    const qreal top = std::max(qreal(std::round((h - block) / 2)), 12.0);
    layout.titleRect = QRectF(58, top, column, layout.titleHeight);
    if (detail)
        layout.detailRect = QRectF(58, top + layout.titleHeight + 3, column, layout.detailHeight);
    return layout;
}

void ToastCardView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Layout layout = layoutFor(size());
    drawToastBadge(p, kind, layout.badgeY);
    TextDrawing::drawWrapped(p, layout.titleRect, title, ToastStyle::titleFont(), PanelStyle::textPrimary(),
                             TextDrawing::Wrap::Words);
    if (detail)
        TextDrawing::drawWrapped(p, layout.detailRect, *detail, ToastStyle::detailFont(),
                                 PanelStyle::textSecondary(), TextDrawing::Wrap::Characters);
}

ToastShortcutsView::ToastShortcutsView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

const QList<ToastShortcutsView::Row> &ToastShortcutsView::rows()
{
    static const QList<Row> table = {
        {"← →", "Previous / next"},  {"0", "Fit to window"},         {"1", "Actual size"},
        {"+  −", "Zoom"},            {"Esc", "Exit compare / close"}, {"⌥ click", "Compare with"},
        {"⌘C", "Copy"},              {"⌘S", "Save"},                  {"⌘L  ⌘R", "Rotate"},
        {"⌘I", "Info"},              {"⌘⇧X", "Capture"},
    };
    return table;
}

QString ToastShortcutsView::keysText(int row)
{
    // The keys read as the desktop names them (Ctrl for the command key); the tables hold that wording.
    return LanguageService::translation(QString::fromUtf8(rows()[row].keys));
}

QRectF ToastShortcutsView::keyCapRect(int row)
{
    const qreal top = 58 + 30 * row;
    const QFontMetricsF metrics(ToastStyle::keysFont());
    const qreal width =
        std::max(std::ceil(metrics.horizontalAdvance(keysText(row))) + 16, 28.0);
    return QRectF(14, top + 2, width, 24);
}

void ToastShortcutsView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    drawToastBadge(p, ToastKind::Info, 14);
    TextDrawing::drawLine(p, QRectF(58, 21, 340, 18), LanguageService::tr("Keyboard Shortcuts"),
                          ToastStyle::headingFont(), PanelStyle::textPrimary());
    for (int i = 0; i < rows().size(); ++i) {
        const qreal top = 58 + 30 * i;
        const QRectF cap = keyCapRect(i);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(1, 1, 1, 0.08f));
        p.drawRoundedRect(cap, 6, 6);
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.08f), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(cap.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        TextDrawing::drawLine(p, QRectF(14, top + 7, cap.width(), 14), keysText(i),
                              ToastStyle::keysFont(), PanelStyle::textPrimary(), Qt::AlignHCenter);
        TextDrawing::drawLine(p, QRectF(128, top + 6, 290, 16), LanguageService::tr(rows()[i].label),
                              ToastStyle::labelFont(), PanelStyle::textSecondary());
    }
}

ToastPanelContent::ToastPanelContent(QWidget *parent)
    : QWidget(parent)
    , m_card(new ToastCardView(this))
    , m_shortcuts(new ToastShortcutsView(this))
{
    m_shortcuts->hide();
}

ToastPanelContent *ToastPanelContent::filling(FloatingPanel *panel)
{
    auto *content = new ToastPanelContent(panel);
    panel->setCornerRadius(16);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    panel->resize(200, 48);
    return content;
}

void ToastPanelContent::showCard()
{
    m_card->show();
    m_shortcuts->hide();
}

void ToastPanelContent::showShortcuts()
{
    m_card->hide();
    m_shortcuts->show();
    m_shortcuts->update();
}

void ToastPanelContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_card->setGeometry(rect());
    m_shortcuts->setGeometry(rect());
}

void ToastPanelContent::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    // The heads-up material under a near-opaque tint; without a compositor the two blend to the same colour.
    p.fillPath(shape, QColor::fromRgb(30, 30, 32, 235));
    p.fillPath(shape, QColor::fromRgb(22, 23, 25, qRound(0.94 * 255)));
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.12f), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15.5, 15.5);
}

// A click on a toast goes nowhere: it must not reach the window underneath.
void ToastPanelContent::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ToastPanelContent::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}
