#include "WidgetWindows/WidgetMarketDetailView.h"

#include "Core/LanguageService.h"
#include "UI/HistoryStyle.h"
#include "UI/PanelStyle.h"
#include "WidgetWindows/WidgetMarketActionButton.h"
#include "WidgetWindows/WidgetMarketBackButton.h"
#include "WidgetWindows/WidgetMarketIconTile.h"
#include "WidgetWindows/WidgetMarketRowView.h"
#include "WidgetWindows/WidgetMarketTextView.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kDesignWidth = 400;
}

// A flipped plain view laid out for a design width: each child keeps its designed frame, and the ones that
// stretch grow by as much as the view is wider than designed. Cards draw their rounded fill.
class WidgetMarketDetailColumn : public QWidget {
public:
    explicit WidgetMarketDetailColumn(int designWidth, bool isCard, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_designWidth(designWidth)
        , m_isCard(isCard)
    {
    }

    void place(QWidget *child, const QRect &design, bool stretches = true)
    {
        m_children.append({child, design, stretches});
        apply(m_children.last());
    }
    QList<WidgetMarketTextView *> texts;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        for (const Placed &placed : m_children)
            apply(placed);
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!m_isCard)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(path, PanelStyle::inspectChrome());
        painter.strokePath(path, QPen(PanelStyle::inspectLine(), 1));
    }

private:
    struct Placed {
        QWidget *child;
        QRect design;
        bool stretches;
    };
    void apply(const Placed &placed)
    {
        const int extra = placed.stretches ? width() - m_designWidth : 0;
        placed.child->setGeometry(placed.design.x(), placed.design.y(),
                                  std::max(0, placed.design.width() + extra), placed.design.height());
    }

    int m_designWidth;
    bool m_isCard;
    QList<Placed> m_children;
};

namespace {

enum class Lines { one, wrapping };

WidgetMarketTextView *addText(WidgetMarketDetailColumn *column, QList<WidgetMarketTextView *> &all,
                              const QString &text, const QRect &design, qreal size, QFont::Weight weight,
                              const QColor &color, Lines lines, Qt::Alignment alignment = Qt::AlignLeft)
{
    auto *view = new WidgetMarketTextView(text, column);
    view->setFont(PanelStyle::inspectFont(size, weight));
    view->setTextColor(color);
    view->setAlignment(alignment);
    view->setPlainToolTip(text);
    // Tool tips need the pointer; the page's clicks have nothing to reach below a text.
    view->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    if (lines == Lines::wrapping) {
        view->setMaximumNumberOfLines(0);
        view->setMaximumTextHeight(design.height());
    }
    column->place(view, design);
    all.append(view);
    return view;
}

QString capitalized(const QString &word)
{
    QStringList parts = word.split(QLatin1Char(' '));
    for (QString &part : parts) {
        if (!part.isEmpty())
            part = part.left(1).toUpper() + part.mid(1).toLower();
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

WidgetMarketDetailView::WidgetMarketDetailView(const WidgetManifest &manifest, bool isInstalled, bool hasUpdate,
                                               bool isAvailable, QWidget *parent)
    : QWidget(parent)
    , m_backButton(new WidgetMarketBackButton(this))
    , m_scrollView(new QScrollArea(this))
    , m_document(new WidgetMarketDetailColumn(kDesignWidth, false))
    , m_actionEdge(new QWidget(this))
    , m_primaryAction(new WidgetMarketActionButton(this))
    , m_removeAction(new WidgetMarketActionButton(this))
    , m_isInstalled(isInstalled)
    , m_hasUpdate(hasUpdate)
    , m_isAvailable(isAvailable)
{
    connect(m_backButton, &QAbstractButton::clicked, this, [this] {
        if (onBack)
            onBack();
    });

    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,0.22); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    for (QWidget *surface : {static_cast<QWidget *>(m_scrollView->viewport()), static_cast<QWidget *>(m_document)}) {
        QPalette palette = surface->palette();
        palette.setColor(QPalette::Window, HistoryStyle::background());
        surface->setPalette(palette);
        surface->setAutoFillBackground(true);
    }
    m_document->resize(kDesignWidth, 600);
    m_scrollView->setWidget(m_document);
    buildColumn(manifest);

    m_actionEdge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_actionEdge->setAutoFillBackground(true);
    QPalette palette = m_actionEdge->palette();
    palette.setColor(QPalette::Window, HistoryStyle::hairline());
    m_actionEdge->setPalette(palette);

    using Style = WidgetMarketActionButton::Style;
    m_primaryAction->setStyle(hasUpdate ? Style::update : Style::install);
    m_primaryAction->applyAppearance();
    connect(m_primaryAction, &QAbstractButton::clicked, this, [this] {
        if (onInstall)
            onInstall();
    });
    m_removeAction->setStyle(Style::remove);
    m_removeAction->applyAppearance();
    connect(m_removeAction, &QAbstractButton::clicked, this, [this] {
        if (onRemove)
            onRemove();
    });
    layoutPage();
}

WidgetMarketDetailView::~WidgetMarketDetailView() = default;

QWidget *WidgetMarketDetailView::column() const
{
    return m_document;
}

QList<WidgetMarketTextView *> WidgetMarketDetailView::texts() const
{
    return m_document->texts;
}

QString WidgetMarketDetailView::kindList(QStringList kinds)
{
    kinds.removeDuplicates();
    std::sort(kinds.begin(), kinds.end());
    QStringList shown;
    for (const QString &kind : kinds)
        shown.append(LanguageService::translation(capitalized(kind)));
    return shown.join(QStringLiteral(", "));
}

void WidgetMarketDetailView::buildColumn(const WidgetManifest &manifest)
{
    WidgetMarketDetailColumn *column = m_document;
    QList<WidgetMarketTextView *> &all = column->texts;

    auto *tile = new WidgetMarketIconTile(column);
    tile->configure(WidgetMarketRowView::monogram(manifest), WidgetMarketRowView::tint(manifest), manifest.iconURL);
    column->place(tile, QRect(0, 8, 64, 64), false);

    addText(column, all, manifest.displayName(), QRect(84, 8, 316, 22), 18, QFont::DemiBold,
            PanelStyle::textPrimary(), Lines::one);
    addText(column, all, m_isInstalled ? LanguageService::tr("Installed") : LanguageService::tr("Not installed"),
            QRect(84, 40, 316, 13), 11, QFont::Normal,
            m_isInstalled ? PanelStyle::success() : PanelStyle::textTertiary(), Lines::one);
    addText(column, all, manifest.displaySummary(), QRect(0, 98, 400, 48), 13, QFont::Normal,
            PanelStyle::textSecondary(), Lines::wrapping);

    auto *costCard = new WidgetMarketDetailColumn(kDesignWidth, true, column);
    column->place(costCard, QRect(0, 162, 400, 64));
    addText(costCard, all, LanguageService::tr("Cost per task"), QRect(16, 23, 180, 15), 12, QFont::Normal,
            PanelStyle::textSecondary(), Lines::one);
    const bool free = manifest.creditCost && *manifest.creditCost <= 0;
    addText(costCard, all, free ? LanguageService::tr("Free of charge") : manifest.creditCostLabel(),
            QRect(196, 22, 188, 16), 13, QFont::DemiBold, PanelStyle::textPrimary(), Lines::one, Qt::AlignRight);

    addText(column, all, LanguageService::tr("Commands"), QRect(0, 254, 400, 15), 12, QFont::DemiBold,
            PanelStyle::textPrimary(), Lines::one);
    const QList<WidgetCommand> commands = manifest.localizedCommands();
    for (int i = 0; i < commands.size(); ++i) {
        auto *card = new WidgetMarketDetailColumn(kDesignWidth, true, column);
        column->place(card, QRect(0, 278 + 108 * i, 400, 96));
        addText(card, all, commands[i].name, QRect(16, 14, 368, 16), 13, QFont::DemiBold, PanelStyle::textPrimary(),
                Lines::one);
        addText(card, all, commands[i].description, QRect(16, 40, 368, 42), 12, QFont::Normal,
                PanelStyle::textSecondary(), Lines::wrapping);
    }

    const int y = 278 + 108 * int(commands.size());
    QStringList inputs, outputs;
    for (const WidgetCommand &command : manifest.commands) {
        inputs += command.inputTypes;
        outputs += command.outputs;
    }
    addText(column, all, LanguageService::tr("Input") + QStringLiteral(": ") + kindList(inputs),
            QRect(0, y + 6, 400, 15), 12, QFont::Normal, PanelStyle::textSecondary(), Lines::one);
    addText(column, all, LanguageService::tr("Output") + QStringLiteral(": ") + kindList(outputs),
            QRect(0, y + 30, 400, 15), 12, QFont::Normal, PanelStyle::textSecondary(), Lines::one);
    addText(column, all, LanguageService::tr("Privacy"), QRect(0, y + 80, 400, 15), 12, QFont::DemiBold,
            PanelStyle::textPrimary(), Lines::one);
    addText(column, all, manifest.privacy.notice, QRect(0, y + 106, 400, 72), 12, QFont::Normal,
            PanelStyle::textSecondary(), Lines::wrapping);
    m_contentHeight = y + 196;
}

std::pair<std::optional<QRectF>, std::optional<QRectF>>
WidgetMarketDetailView::actionFrames(const QSizeF &pageSize, bool isInstalled, bool hasUpdate, bool isAvailable)
{
    const qreal w = pageSize.width(), h = pageSize.height();
    const qreal c = std::max(qreal(0), w - 48);
    const bool showsPrimary = isAvailable && (!isInstalled || hasUpdate);
    const bool showsRemove = isInstalled;
    std::optional<QRectF> primary, remove;
    if (showsPrimary && showsRemove) {
        primary = QRectF(24, h - 76, std::max(qreal(0), c - 132), 40);
        remove = QRectF(w - 144, h - 76, 120, 40);
    } else if (showsPrimary) {
        primary = QRectF(24, h - 76, c, 40);
    } else if (showsRemove) {
        remove = QRectF(24, h - 76, c, 40);
    }
    return {primary, remove};
}

void WidgetMarketDetailView::layoutPage()
{
    const int w = width(), h = height();
    const int c = std::max(0, w - 48);
    m_backButton->setGeometry(24, 16, c, 32);
    m_scrollView->setGeometry(24, 58, c, std::max(0, h - 158));
    // Qt's scroll bar takes room beside the column instead of floating over it: the column is as wide as what
    // stays visible.
    const int visibleHeight = std::max(0, h - 158);
    const bool scrolls = m_contentHeight > visibleHeight;
    const int columnWidth = std::max(0, c - (scrolls ? m_scrollView->verticalScrollBar()->sizeHint().width() : 0));
    m_document->resize(columnWidth, std::max(int(std::ceil(m_contentHeight)), visibleHeight));
    m_actionEdge->setGeometry(24, h - 100, c, 1);
    const auto [primary, remove] = actionFrames(QSizeF(w, h), m_isInstalled, m_hasUpdate, m_isAvailable);
    m_primaryAction->setVisible(primary.has_value());
    if (primary)
        m_primaryAction->setGeometry(primary->toRect());
    m_removeAction->setVisible(remove.has_value());
    if (remove)
        m_removeAction->setGeometry(remove->toRect());
}

void WidgetMarketDetailView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPage();
}

void WidgetMarketDetailView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), HistoryStyle::background());
}

QPoint WidgetMarketDetailView::scrollOffset() const
{
    return QPoint(0, m_scrollView->verticalScrollBar()->value());
}

void WidgetMarketDetailView::restoreScrollOffset(const QPoint &offset)
{
    const int largest = std::max(0, m_document->height() - m_scrollView->viewport()->height());
    // The scroll bar learns the column's new height only when the resize reaches it; the range is the same.
    QScrollBar *bar = m_scrollView->verticalScrollBar();
    bar->setRange(0, largest);
    bar->setPageStep(m_scrollView->viewport()->height());
    bar->setValue(std::min(largest, std::max(0, offset.y())));
}
