#include "Capture/CaptureEditorView.h"

#include "Core/LanguageService.h"
#include "UI/ImageResources.h"
#include "UI/PanelStyle.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

QColor srgb(int r, int g, int b, qreal alpha = 1)
{
    QColor color = QColor::fromRgb(r, g, b);
    color.setAlphaF(float(alpha));
    return color;
}

QColor white(qreal alpha)
{
    return srgb(255, 255, 255, alpha);
}

// The rounded outline every control of the bar is drawn with: the bounds inset by half a point.
QPainterPath outline(const QWidget *view, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(view->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    return path;
}

} // namespace

// A control of the bar that tracks the pointer. Presses are taken, so they never reach the editor.
class CaptureControl : public QWidget {
public:
    explicit CaptureControl(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::ArrowCursor);
    }

    std::function<void()> onClick;
    bool hovering = false;

protected:
    void enterEvent(QEnterEvent *) override
    {
        hovering = true;
        update();
    }
    void leaveEvent(QEvent *) override
    {
        hovering = false;
        left();
        update();
    }
    virtual void left() {}
};

// The ratio dropdown of the bar: "Ratio", the current ratio's title and a chevron.
class CaptureDropdown : public CaptureControl {
public:
    using CaptureControl::CaptureControl;
    QString value;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (onClick)
            onClick();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath path = outline(this, 9);
        p.fillPath(path, hovering ? srgb(0x25, 0x26, 0x2B) : srgb(0x1D, 0x1E, 0x22));
        p.strokePath(path, QPen(white(0.12), 1));
        p.setFont(PanelStyle::systemFont(11, QFont::Normal));
        p.setPen(PanelStyle::textTertiary());
        p.drawText(QRectF(12, 11, 38, 14), Qt::AlignLeft | Qt::AlignVCenter, LanguageService::tr("Ratio"));
        p.setFont(PanelStyle::systemFont(12, QFont::DemiBold));
        p.setPen(PanelStyle::textPrimary());
        p.drawText(QRectF(50, 10, 52, 16), Qt::AlignLeft | Qt::AlignVCenter, value);
        const qreal x0 = width() - 26;
        QPainterPath chevron;
        chevron.moveTo(x0 + 40.0 / 9, 146.0 / 9);
        chevron.lineTo(x0 + 8, 178.0 / 9);
        chevron.lineTo(x0 + 104.0 / 9, 146.0 / 9);
        p.strokePath(chevron, QPen(srgb(0xD8, 0xD3, 0xCE), 4.0 / 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
};

// Cancel and Capture. A press is confirmed only by a release inside the button.
class CaptureBarButton : public CaptureControl {
public:
    CaptureBarButton(const QString &title, bool primary, QWidget *parent)
        : CaptureControl(parent)
        , title(title)
        , primary(primary)
    {
        setAccessibleName(title);
    }

    QString title;
    QString icon;
    const bool primary;
    bool pressed = false;

protected:
    void left() override { pressed = false; }
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        pressed = true;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        pressed = false;
        update();
        if (rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath path = outline(this, 9);
        if (primary) {
            p.fillPath(path, hovering ? PanelStyle::accentHover() : PanelStyle::warmCue());
            if (pressed)
                p.fillPath(path, srgb(0, 0, 0, 0.12));
            const QFont font = PanelStyle::systemFont(12, QFont::DemiBold);
            const qreal textWidth = std::ceil(QFontMetricsF(font).horizontalAdvance(title));
            const qreal iconWidth = icon.isEmpty() ? 0 : 22;
            qreal x = std::round((width() - iconWidth - textWidth) / 2);
            if (!icon.isEmpty()) {
                ImageResources::drawTinted(p, icon, QRectF(x, 10, 16, 16), PanelStyle::accentInk());
                x += 22;
            }
            p.setFont(font);
            p.setPen(PanelStyle::accentInk());
            p.drawText(QRectF(x, 10, textWidth + 2, 16), Qt::AlignLeft | Qt::AlignVCenter, title);
        } else {
            p.fillPath(path, hovering ? srgb(0x25, 0x26, 0x2B) : srgb(0x1D, 0x1E, 0x22));
            p.strokePath(path, QPen(white(0.12), 1));
            p.setFont(PanelStyle::systemFont(12, QFont::Medium));
            p.setPen(PanelStyle::textPrimary());
            p.drawText(QRectF(0, 10, width(), 16), Qt::AlignCenter, title);
        }
    }
};

// The floating bar: the ratio dropdown, Cancel and Capture. A press on its background goes on to the editor.
class CaptureBar : public QWidget {
public:
    explicit CaptureBar(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("captureBar"));
        setCursor(Qt::ArrowCursor);
        resize(CaptureEditorView::barSize);
        dropdown = new CaptureDropdown(this);
        dropdown->setObjectName(QStringLiteral("captureDropdown"));
        dropdown->setGeometry(8, 8, 132, 36);
        cancel = new CaptureBarButton(LanguageService::tr("Cancel"), false, this);
        cancel->setObjectName(QStringLiteral("captureCancel"));
        cancel->setGeometry(156, 8, 78, 36);
        capture = new CaptureBarButton(LanguageService::tr("Capture"), true, this);
        capture->setObjectName(QStringLiteral("captureCapture"));
        capture->icon = QStringLiteral("ToolbarCapture");
        capture->setGeometry(242, 8, 96, 36);
    }

    CaptureDropdown *dropdown = nullptr;
    CaptureBarButton *cancel = nullptr;
    CaptureBarButton *capture = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 15, 15);
        // The backdrop (there is nothing to blur without a compositor) under the bar's own tint.
        p.fillPath(shape, QColor::fromRgb(30, 31, 35, 245));
        p.fillPath(shape, srgb(0x16, 0x17, 0x19, 0.92));
        p.fillRect(QRectF(148, 12, 1, 28), white(0.12));
        p.strokePath(outline(this, 15), QPen(white(0.12), 1));
    }
};

// The ratio list above the bar: six rows of 30 points, the chosen one in the accent colour with a check mark.
class CaptureRatioList : public QWidget {
public:
    explicit CaptureRatioList(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("captureRatioList"));
        setMouseTracking(true);
        setCursor(Qt::ArrowCursor);
    }

    CaptureRatio selected = CaptureRatio::free;
    std::optional<CaptureRatio> hovered;
    std::function<void(CaptureRatio)> onSelect;

    // Rows are told apart by the vertical position alone.
    static std::optional<CaptureRatio> ratioAt(const QPointF &point)
    {
        const qreal row = std::floor((point.y() - 6) / 30);
        if (row < 0 || row >= qreal(CaptureGeometry::allRatios.size()))
            return std::nullopt;
        return CaptureGeometry::allRatios[size_t(row)];
    }

protected:
    void mouseMoveEvent(QMouseEvent *event) override
    {
        hovered = ratioAt(event->position());
        update();
    }
    void leaveEvent(QEvent *) override
    {
        hovered.reset();
        update();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (const std::optional<CaptureRatio> ratio = ratioAt(event->position()); ratio && onSelect)
            onSelect(*ratio);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath path = outline(this, 10);
        p.fillPath(path, srgb(0x1C, 0x1D, 0x21));
        p.strokePath(path, QPen(white(0.1), 1));
        for (size_t i = 0; i < CaptureGeometry::allRatios.size(); ++i) {
            const CaptureRatio ratio = CaptureGeometry::allRatios[i];
            const QRectF row(6, 6 + 30.0 * i, width() - 12, 30);
            if (hovered == ratio) {
                QPainterPath hover;
                hover.addRoundedRect(row, 7, 7);
                p.fillPath(hover, PanelStyle::rowHover());
            }
            const bool chosen = ratio == selected;
            p.setFont(PanelStyle::systemFont(12, chosen ? QFont::DemiBold : QFont::Normal));
            p.setPen(chosen ? PanelStyle::warmCue() : PanelStyle::textPrimary());
            p.drawText(QRectF(row.left() + 8, row.top() + 7, row.width() - 36, 16), Qt::AlignLeft | Qt::AlignVCenter,
                       CaptureGeometry::title(ratio));
            if (chosen)
                ImageResources::drawTinted(p, QStringLiteral("checkmark"),
                                           QRectF(row.left() + row.width() - 24, row.top() + 8, 14, 14),
                                           PanelStyle::warmCue());
        }
    }
};

CaptureEditorView::CaptureEditorView(const QImage &image, std::optional<QRectF> displayRect, QWidget *parent)
    : QWidget(parent)
    , m_frozen(image)
    , m_displayRect(displayRect)
{
    setObjectName(QStringLiteral("captureEditor"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);

    // A centred square of 70 % of the shorter side, in image pixels.
    const qreal w = m_frozen.width();
    const qreal h = m_frozen.height();
    if (w > 0 && h > 0) {
        const qreal side = 0.7 * std::min(w, h);
        const qreal uw = side / w;
        const qreal uh = side / h;
        m_unitSelection = QRectF((1 - uw) / 2, (1 - uh) / 2, uw, uh);
    }

    QPointer<CaptureEditorView> guard(this);
    m_bar = new CaptureBar(this);
    m_bar->dropdown->value = CaptureGeometry::title(m_ratio);
    m_bar->dropdown->onClick = [guard] {
        if (guard)
            guard->toggleList();
    };
    m_bar->cancel->onClick = [guard] {
        if (guard && guard->onCancel)
            guard->onCancel();
    };
    m_bar->capture->onClick = [guard] {
        if (guard)
            guard->capture();
    };
    m_list = new CaptureRatioList(this);
    m_list->hide();
    m_list->onSelect = [guard](CaptureRatio ratio) {
        if (guard)
            guard->pickRatio(ratio);
    };
    layoutChildren();
}

CaptureEditorView::~CaptureEditorView() = default;

void CaptureEditorView::setDisplayRect(std::optional<QRectF> rect)
{
    m_displayRect = rect;
    update();
}

QRectF CaptureEditorView::imageRect() const
{
    return CaptureGeometry::aspectFit(QSizeF(m_frozen.size()), m_displayRect.value_or(QRectF(rect())));
}

QRectF CaptureEditorView::selection() const
{
    const QRectF img = imageRect();
    const QRectF &u = m_unitSelection;
    return {img.left() + u.left() * img.width(), img.top() + u.top() * img.height(), u.width() * img.width(),
            u.height() * img.height()};
}

void CaptureEditorView::setSelection(const QRectF &selection)
{
    const QRectF img = imageRect();
    if (!(img.width() > 0) || !(img.height() > 0))
        return;
    const QRectF s = selection.normalized();
    m_unitSelection = QRectF((s.left() - img.left()) / img.width(), (s.top() - img.top()) / img.height(),
                             s.width() / img.width(), s.height() / img.height());
    update();
}

QRect CaptureEditorView::pixelCrop() const
{
    return CaptureGeometry::cropRect(selection(), imageRect(), m_frozen.size());
}

void CaptureEditorView::setListOpen(bool open)
{
    m_listOpen = open;
    m_list->selected = m_ratio;
    m_list->setVisible(open);
    m_list->update();
}

void CaptureEditorView::toggleList()
{
    setListOpen(!m_listOpen);
}

void CaptureEditorView::pickRatio(CaptureRatio ratio)
{
    m_ratio = ratio;
    m_bar->dropdown->value = CaptureGeometry::title(ratio);
    m_bar->dropdown->update();
    if (m_listOpen)
        setListOpen(false);
    if (!CaptureGeometry::aspect(ratio))
        return;
    const QRectF img = imageRect();
    const QRectF area = img.adjusted(0.15 * img.width(), 0.15 * img.height(), -0.15 * img.width(),
                                     -0.15 * img.height());
    if (const std::optional<QRectF> fitted = CaptureGeometry::fit(ratio, img.center(), area))
        setSelection(*fitted);
}

void CaptureEditorView::capture()
{
    const QRect crop = pixelCrop();
    if (crop.isEmpty() || !m_frozen.rect().contains(crop))
        return;
    const QImage cut = m_frozen.copy(crop);
    if (!cut.isNull() && onCapture)
        onCapture(cut);
}

void CaptureEditorView::layoutChildren()
{
    const qreal x = std::round((width() - barSize.width()) / 2.0);
    const qreal y = height() - barBottomInset - barSize.height();
    m_bar->setGeometry(int(x), int(y), barSize.width(), barSize.height());
    m_list->setGeometry(m_bar->x() + 8, m_bar->y() - 8 - listSize.height(), listSize.width(), listSize.height());
}

void CaptureEditorView::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

const QImage &CaptureEditorView::scaledForPainting(const QSize &size)
{
    if (m_scaled.size() != size && !size.isEmpty())
        m_scaled = m_frozen.size() == size ? m_frozen
                                           : m_frozen.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return m_scaled;
}

void CaptureEditorView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), PanelStyle::inspectBackground());
    const QRectF img = imageRect();
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(std::max(1, int(std::round(img.width() * dpr))), std::max(1, int(std::round(img.height() * dpr))));
    if (!m_frozen.isNull() && img.width() > 0 && img.height() > 0) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(img, scaledForPainting(pixels));
    }

    const QRectF sel = selection();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath dim;
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(QRectF(rect()));
    dim.addRect(sel);
    p.fillPath(dim, srgb(0, 0, 0, 0.55));

    p.setPen(QPen(white(0.28), 1));
    for (int i = 1; i <= 2; ++i) {
        const qreal x = sel.left() + sel.width() * i / 3;
        const qreal y = sel.top() + sel.height() * i / 3;
        p.drawLine(QPointF(x, sel.top()), QPointF(x, sel.bottom()));
        p.drawLine(QPointF(sel.left(), y), QPointF(sel.right(), y));
    }
    p.setPen(QPen(white(0.95), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(sel);

    p.setPen(Qt::NoPen);
    for (CaptureHandle handle : CaptureGeometry::allHandles) {
        const QPointF point = CaptureGeometry::handlePoint(sel, handle);
        const QRectF square(point.x() - handleSize / 2, point.y() - handleSize / 2, handleSize, handleSize);
        // A soft shadow one point below the handle.
        p.setBrush(srgb(0, 0, 0, 0.12));
        p.drawRoundedRect(square.translated(0, 1).adjusted(-1.5, -1.5, 1.5, 1.5), 3.5, 3.5);
        p.setBrush(srgb(0, 0, 0, 0.2));
        p.drawRoundedRect(square.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5), 2.5, 2.5);
        p.setBrush(Qt::white);
        p.drawRoundedRect(square, 2, 2);
    }

    const QRect crop = pixelCrop();
    const QRectF box(sel.left(), std::max(sel.top() - 30, 8.0), 96, 22);
    p.setBrush(srgb(0x16, 0x17, 0x19, 0.9));
    p.drawRoundedRect(box, 6, 6);
    p.setFont(PanelStyle::systemFont(11, QFont::Medium));
    p.setPen(srgb(0xF3, 0xF3, 0xF3));
    p.drawText(QRectF(box.left(), box.top() + 4, 96, 14), Qt::AlignCenter,
               QStringLiteral("%1 \u00D7 %2").arg(crop.width()).arg(crop.height()));
}

void CaptureEditorView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    setFocus(Qt::MouseFocusReason);
    const QPointF p = event->position();
    if (m_listOpen)
        setListOpen(false);
    const QRectF sel = selection();
    m_drag = Drag();
    if (event->button() != Qt::LeftButton)
        return;
    if (const std::optional<CaptureHandle> handle = CaptureGeometry::handleAt(sel, p)) {
        m_drag.kind = Drag::Kind::handle;
        m_drag.handle = *handle;
        m_drag.start = sel;
    } else if (sel.contains(p)) {
        m_drag.kind = Drag::Kind::move;
        m_drag.start = sel;
        m_drag.origin = p;
    } else if (imageRect().contains(p)) {
        m_drag.kind = Drag::Kind::fresh;
        m_drag.origin = p;
    }
}

void CaptureEditorView::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    const QPointF p = event->position();
    if (!(event->buttons() & Qt::LeftButton) || m_drag.kind == Drag::Kind::none) {
        updateCursor(p);
        return;
    }
    const QRectF img = imageRect();
    const std::optional<double> a = CaptureGeometry::aspect(m_ratio);
    switch (m_drag.kind) {
    case Drag::Kind::handle:
        setSelection(CaptureGeometry::resize(m_drag.start, m_drag.handle, p, a, img));
        break;
    case Drag::Kind::move: {
        QRectF moved = m_drag.start.translated(p - m_drag.origin);
        moved.moveLeft(std::min(std::max(moved.left(), img.left()), img.right() - moved.width()));
        moved.moveTop(std::min(std::max(moved.top(), img.top()), img.bottom() - moved.height()));
        setSelection(moved);
        break;
    }
    case Drag::Kind::fresh: {
        const QPointF o = m_drag.origin;
        CaptureHandle handle = CaptureHandle::topLeft;
        if (p.x() >= o.x() && p.y() >= o.y())
            handle = CaptureHandle::bottomRight;
        else if (p.x() >= o.x())
            handle = CaptureHandle::topRight;
        else if (p.y() >= o.y())
            handle = CaptureHandle::bottomLeft;
        setSelection(CaptureGeometry::resize(QRectF(o, QSizeF(0, 0)), handle, p, a, img));
        break;
    }
    case Drag::Kind::none:
        break;
    }
}

void CaptureEditorView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    m_drag = Drag();
    updateCursor(event->position());
}

void CaptureEditorView::updateCursor(const QPointF &point)
{
    const QRectF sel = selection();
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (const std::optional<CaptureHandle> handle = CaptureGeometry::handleAt(sel, point)) {
        switch (*handle) {
        case CaptureHandle::top:
        case CaptureHandle::bottom:
            shape = Qt::SizeVerCursor;
            break;
        case CaptureHandle::left:
        case CaptureHandle::right:
            shape = Qt::SizeHorCursor;
            break;
        default:
            shape = Qt::CrossCursor;
            break;
        }
    } else if (sel.contains(point)) {
        shape = Qt::OpenHandCursor;
    }
    if (cursor().shape() != shape)
        setCursor(shape);
}

void CaptureEditorView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        capture();
        return;
    case Qt::Key_Escape:
        event->accept();
        if (m_listOpen)
            setListOpen(false);
        else if (onCancel)
            onCancel();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
