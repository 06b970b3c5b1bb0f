#include "UI/ActionMenuPanel.h"

#include "Core/LanguageService.h"
#include "Platform/Theme.h"
#include "UI/ActionMenuRow.h"
#include "UI/LayerEffect.h"
#include "UI/PanelStyle.h"
#include "UI/WidgetMenuHeaderView.h"
#include "UI/WidgetMenuMetrics.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

const QColor moreBackground = QColor::fromRgb(28, 29, 33);
const QColor moreSeparator = QColor::fromRgb(69, 71, 77);

// The drawn body of the menu: its fill, border and separator lines.
class MenuContent : public QWidget {
public:
    MenuContent(QWidget *parent, QColor fill, QColor border, QColor separator)
        : QWidget(parent)
        , m_fill(fill)
        , m_border(border)
        , m_separator(separator)
    {
    }
    QList<QRectF> separators;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        p.drawRoundedRect(bounds, 10, 10);
        if (m_border.isValid() && m_border.alpha() > 0) {
            p.setPen(QPen(m_border, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
        }
        p.setRenderHint(QPainter::Antialiasing, false);
        for (const QRectF &line : separators)
            p.fillRect(line, m_separator);
    }

private:
    QColor m_fill;
    QColor m_border;
    QColor m_separator;
};

QScreen *screenAt(const QPointF &point)
{
    if (QScreen *screen = QGuiApplication::screenAt(point.toPoint()))
        return screen;
    return QGuiApplication::primaryScreen();
}

const double responseCurve[51] = {
    0.0,    0.03,   0.1077, 0.2165, 0.342,  0.4728, 0.6001, 0.7175, 0.8208, 0.9077, 0.9776, 1.0307, 1.0684,
    1.0925, 1.1051, 1.1084, 1.1047, 1.096,  1.084,  1.0703, 1.0561, 1.0424, 1.0297, 1.0187, 1.0094, 1.0019,
    0.9963, 0.9923, 0.9898, 0.9885, 0.9882, 0.9887, 0.9897, 0.991,  0.9925, 0.994,  0.9955, 0.9969, 0.9981,
    0.9991, 0.9998, 1.0004, 1.0009, 1.0011, 1.0012, 1.0013, 1.0012, 1.0011, 1.001,  1.0008, 1.0006};

} // namespace

ActionMenuPanel::ActionMenuPanel(const QList<ActionMenuEntry> &entries, Style style,
                                 const std::optional<QString> &widgetMenuHeading)
    : FloatingPanel(true)
    , m_entries(entries)
    , m_style(style)
{
    for (const ActionMenuEntry &entry : entries)
        m_isWidgetMenu = m_isWidgetMenu || entry.creditCost.has_value();
    build(widgetMenuHeading);
}

ActionMenuPanel::~ActionMenuPanel()
{
    m_submenuOpening.cancel();
    m_exitOrderOut.cancel();
    removeMonitors();
    if (m_childPanel)
        delete m_childPanel.data();
}

void ActionMenuPanel::build(const std::optional<QString> &heading)
{
    const QString title = heading.value_or(LanguageService::tr("Installed"));
    int width = 216;
    if (m_isWidgetMenu) {
        const QScreen *screen = screenAt(QCursor::pos());
        const qreal available = screen ? std::max(screen->availableGeometry().width() - 8, 0) : 352;
        width = int(WidgetMenuMetrics::width(m_entries, title, available));
    } else {
        // Wider where a title or shortcut needs it (longer words, "Ctrl+Shift+X"): no text is ever cut.
        for (const ActionMenuEntry &entry : m_entries)
            if (!entry.isSeparator)
                width = std::max(width, int(std::ceil(ActionMenuRow::plainWidth(entry, m_style == Style::More))) + 12);
    }
    int height = m_isWidgetMenu ? 37 : 12;
    for (const ActionMenuEntry &entry : m_entries) {
        if (entry.isSeparator)
            height += m_isWidgetMenu ? 14 : 9;
        else
            height += m_isWidgetMenu ? (entry.creditCost ? 28 : 24) : 26;
    }
    m_menuSize = QSize(width, height);
    setFixedSize(m_menuSize);
    setCornerRadius(10);

    QColor fill, border, separator;
    if (m_isWidgetMenu) {
        fill = PanelStyle::resolvedCG(PanelStyle::inspectChrome());
        border = QColor::fromRgbF(1, 1, 1, 0.12f);
        separator = QColor::fromRgbF(1, 1, 1, 0.09f);
    } else if (m_style == Style::More) {
        fill = moreBackground;
        separator = moreSeparator;
    } else {
        fill = PanelStyle::surface();
        border = PanelStyle::hairline();
        separator = PanelStyle::hairline();
    }
    // Without a compositor the window is opaque: its own background is the menu's fill, so a fading body
    // never shows black.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(fill.red(), fill.green(), fill.blue()));
    setPalette(palette);
    setAutoFillBackground(!isTranslucent());

    auto *content = new MenuContent(this, fill, border, separator);
    m_content = content;
    content->setGeometry(0, 0, width, height);
    m_contentEffect = LayerEffect::of(content);

    if (m_isWidgetMenu)
        (new WidgetMenuHeaderView(title, content))->setGeometry(0, 0, width, 32);
    if (m_entries.isEmpty())
        return;
    int y = m_isWidgetMenu ? 32 : 6;
    for (const ActionMenuEntry &entry : m_entries) {
        if (entry.isSeparator) {
            const int band = m_isWidgetMenu ? 14 : 9;
            QRectF line;
            if (m_isWidgetMenu)
                line = QRectF(12, y + band - 5 - 1, width - 24, 1);
            else if (m_style == Style::More)
                line = QRectF(13, y + band - 5 - 1, width - 26, 1);
            else
                line = QRectF(12, y + band - 4 - 1, width - 24, 1);
            content->separators.append(line);
            y += band;
            continue;
        }
        const int rowHeight = m_isWidgetMenu ? (entry.creditCost ? 28 : 24) : 26;
        auto *row = new ActionMenuRow(entry, m_style == Style::More, m_isWidgetMenu,
                                      QRect(6, y, width - 12, rowHeight), content);
        QPointer<ActionMenuPanel> self(this);
        row->onHover = [self](ActionMenuRow *hovered) {
            if (self)
                self->hoverRow(hovered);
        };
        row->onActivate = [self](ActionMenuRow *chosen) {
            if (self)
                self->chooseRow(chosen);
        };
        m_rows.append(row);
        y += rowHeight;
    }
}

ActionMenuRow *ActionMenuPanel::rowAt(const QPoint &contentPoint) const
{
    for (ActionMenuRow *row : m_rows)
        if (row->geometry().contains(contentPoint))
            return row;
    return nullptr;
}

void ActionMenuPanel::hoverRow(ActionMenuRow *row)
{
    for (ActionMenuRow *other : m_rows)
        if (other != row)
            other->setHighlighted(false);
    row->setHighlighted(row->entry().enabled);
    m_submenuOpening.cancel();
    if (row->entry().enabled && row->entry().hasSubmenu()) {
        QPointer<ActionMenuRow> target(row);
        m_submenuOpening = Dispatch::mainAfter(submenuDelay, this, [this, target] {
            if (target && target->isHighlighted())
                openSubmenu(target);
        });
        return;
    }
    if (m_childPanel) {
        m_childPanel->dismissChain();
        m_childPanel = nullptr;
    }
}

void ActionMenuPanel::openSubmenu(ActionMenuRow *row)
{
    if (m_isDismissing)
        return;
    if (m_childPanel) {
        m_childPanel->dismissChain();
        m_childPanel = nullptr;
    }
    const ActionMenuEntry &entry = row->entry();
    auto *child = new ActionMenuPanel(*entry.submenu, m_style,
                                      entry.creditCost ? std::optional<QString>(entry.title) : std::nullopt);
    m_childPanel = child;
    // The child's first row lines up with this row: its top edge 6 points above the row's top (a widget row
    // anchors at its bottom edge instead).
    const QPoint rowTopRight = row->mapToGlobal(QPoint(row->width(), 0));
    const qreal anchorY = m_isWidgetMenu ? rowTopRight.y() + row->height() : rowTopRight.y();
    QPointF origin(rowTopRight.x() + 8, anchorY - 6);
    if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRectF visible = screen->availableGeometry();
        if (origin.x() + child->menuSize().width() > visible.x() + visible.width())
            origin.setX(geometry().x() - child->menuSize().width() - 2);
    }
    child->present(origin, this);
}

void ActionMenuPanel::chooseRow(ActionMenuRow *row)
{
    if (!row || !row->entry().enabled)
        return;
    if (row->entry().hasSubmenu()) {
        m_submenuOpening.cancel();
        for (ActionMenuRow *other : m_rows)
            other->setHighlighted(other == row);
        openSubmenu(row);
        return;
    }
    if (!row->entry().action)
        return;
    const std::function<void()> action = row->entry().action;
    root()->dismissChain();
    action();
}

ActionMenuPanel *ActionMenuPanel::root()
{
    ActionMenuPanel *panel = this;
    while (panel->m_parentPanel)
        panel = panel->m_parentPanel;
    return panel;
}

QPointF ActionMenuPanel::placedOrigin(const QPointF &origin, const QSizeF &size,
                                      const std::optional<QRectF> &visibleFrame)
{
    if (!visibleFrame)
        return origin;
    const QRectF v = *visibleFrame;
    qreal x = origin.x(), y = origin.y();
    if (x + size.width() > v.x() + v.width())
        x = v.x() + v.width() - size.width() - 4;
    x = std::max(x, v.x() + 4);
    // Bottom first, then top: a menu taller than the screen keeps its top edge 4 points below the top.
    y = std::min(y, v.y() + v.height() - 4 - size.height());
    y = std::max(y, v.y() + 4);
    return {x, y};
}

void ActionMenuPanel::placeAndShow(QPointF origin)
{
    std::optional<QRectF> visible;
    if (const QScreen *screen = screenAt(origin))
        visible = QRectF(screen->availableGeometry());
    const QPointF placed = placedOrigin(origin, QSizeF(m_menuSize), visible);
    move(placed.toPoint());
    m_wasShown = true;
    QWidget::show();
    raise();
}

void ActionMenuPanel::present(const QPointF &point, ActionMenuPanel *parent)
{
    if (m_isDismissing)
        return;
    m_parentPanel = parent;
    placeAndShow(point);
    if (!parent)
        installMonitors();
}

void ActionMenuPanel::presentBelowToolbar(const QPointF &point)
{
    if (m_isDismissing)
        return;
    m_parentPanel = nullptr;
    placeAndShow(QPointF(point.x() - m_menuSize.width(), point.y() + 8));
    installMonitors();
    if (m_style == Style::More && !Theme::reduceMotion()) {
        KeyframeAnimation opacity;
        opacity.keyPath = QStringLiteral("opacity");
        opacity.values = {0.0, 0.0, 1.0};
        opacity.keyTimes = {0, 0.380952380952381, 1};
        opacity.timingFunctions = {TimingFunction::Linear, TimingFunction::EaseOut};
        opacity.duration = 0.42;
        // The body rises 8 points into place while it grows from 96 %.
        const KeyframeAnimation lift = KeyframeAnimation::fromTo(QStringLiteral("transform.translation.y"), 8.0,
                                                                 0.0, 0.42, TimingFunction::EaseOut);
        const KeyframeAnimation grow = KeyframeAnimation::fromTo(QStringLiteral("transform.scale"), 0.96, 1.0, 0.42,
                                                                 TimingFunction::EaseOut);
        m_contentEffect->addAnimationGroup(QStringLiteral("tobrel.moreMenuEntrance"), {opacity, lift, grow}, 0.42);
    }
}

void ActionMenuPanel::installMonitors()
{
    if (m_monitoring)
        return;
    m_monitoring = true;
    qApp->installEventFilter(this);
    m_stateConnection = connect(qApp, &QGuiApplication::applicationStateChanged, this,
                                [this](Qt::ApplicationState state) {
                                    if (state != Qt::ApplicationActive)
                                        dismissChain();
                                });
}

void ActionMenuPanel::removeMonitors()
{
    if (!m_monitoring)
        return;
    m_monitoring = false;
    if (qApp)
        qApp->removeEventFilter(this);
    disconnect(m_stateConnection);
}

ActionMenuPanel *ActionMenuPanel::panelAt(const QPoint &globalPoint)
{
    // The deepest open child first, then each parent up to the root.
    QList<ActionMenuPanel *> chain;
    for (ActionMenuPanel *panel = this; panel; panel = panel->m_childPanel)
        chain.prepend(panel);
    for (ActionMenuPanel *panel : chain)
        if (panel->isVisible() && panel->frameGeometry().contains(globalPoint))
            return panel;
    return nullptr;
}

bool ActionMenuPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Every object of the application passes here: its kind is asked only for the events looked at below.
    const QEvent::Type type = event->type();
    if (!m_monitoring || m_isDismissing
        || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick
            && type != QEvent::MouseButtonRelease && type != QEvent::KeyPress)
        || !qobject_cast<QWidget *>(watched))
        return FloatingPanel::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton)
            return false;
        const QPoint global = mouse->globalPosition().toPoint();
        ActionMenuPanel *panel = panelAt(global);
        if (!panel) {
            // The click also acts where it lands.
            dismissChain();
            return false;
        }
        if (mouse->button() == Qt::LeftButton && event->type() == QEvent::MouseButtonPress)
            panel->chooseRow(panel->rowAt(panel->m_content->mapFromGlobal(global)));
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        return panelAt(mouse->globalPosition().toPoint()) != nullptr;
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        dismissChain();
        return true;
    }
    return FloatingPanel::eventFilter(watched, event);
}

void ActionMenuPanel::orderOut()
{
    QWidget::hide();
    deleteLater();
}

void ActionMenuPanel::dismissChain()
{
    if (m_isDismissing)
        return;
    m_isDismissing = true;
    const bool wasVisible = isVisible();
    m_submenuOpening.cancel();
    if (m_childPanel) {
        m_childPanel->dismissChain();
        m_childPanel = nullptr;
    }
    removeMonitors();
    if (!wasVisible) {
        orderOut();
        return;
    }
    if (m_style == Style::More && !Theme::reduceMotion()) {
        const double shown = m_contentEffect->layer().presentedOpacity();
        m_contentEffect->addAnimation(
            QStringLiteral("tobrel.moreMenuExitOpacity"),
            KeyframeAnimation::fromTo(QStringLiteral("opacity"), shown, 0.0, exitDuration, TimingFunction::EaseIn));
        // Up 4 points as it fades.
        m_contentEffect->addAnimation(QStringLiteral("tobrel.moreMenuExitLift"),
                                      KeyframeAnimation::fromTo(QStringLiteral("transform.translation.y"), 0.0, -4.0,
                                                                exitDuration, TimingFunction::EaseIn));
        m_contentEffect->layer().opacity = 0;
        m_exitOrderOut = Dispatch::mainAfter(exitDuration, this, [this] {
            QWidget::hide();
            if (onDismiss)
                onDismiss();
            deleteLater();
        });
        return;
    }
    QWidget::hide();
    if (onDismiss)
        onDismiss();
    deleteLater();
}

KeyframeAnimation ActionMenuPanel::moreButtonPressAnimation()
{
    KeyframeAnimation animation;
    animation.keyPath = QStringLiteral("transform.scale");
    animation.duration = 0.38;
    struct Segment {
        double from, to, start, end;
    };
    const Segment segments[] = {{1.0, 0.84, 0, 0.16}, {0.84, 1.0, 0.16, 0.38}};
    for (int s = 0; s < 2; ++s) {
        const Segment &segment = segments[s];
        for (int i = s == 0 ? 0 : 1; i <= 50; ++i) {
            animation.values.append(segment.from + (segment.to - segment.from) * responseCurve[i]);
            animation.keyTimes.append((segment.start + (segment.end - segment.start) * i / 50.0) / 0.38);
        }
    }
    animation.timingFunctions = {TimingFunction::Linear};
    return animation;
}

void ActionMenuPanel::animateMoreButtonPress(QWidget *button)
{
    if (!button || Theme::reduceMotion())
        return;
    LayerEffect::of(button)->addAnimation(QStringLiteral("tobrel.moreButtonPress"), moreButtonPressAnimation());
}
