#include "WidgetWindows/WidgetMarketRowView.h"

#include "UI/AccessiblePress.h"
#include "UI/PanelStyle.h"
#include "WidgetWindows/WidgetMarketIconTile.h"
#include "WidgetWindows/WidgetMarketTextView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

namespace {

// The first `count` user-perceived characters of the text.
QString leadingCharacters(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

bool isAsciiLetters(const QString &text)
{
    for (const char32_t scalar : text.toUcs4()) {
        if (!((scalar >= 'A' && scalar <= 'Z') || (scalar >= 'a' && scalar <= 'z')))
            return false;
    }
    return true;
}

} // namespace

WidgetMarketRowView::WidgetMarketRowView(const WidgetManifest &manifest, bool isInstalled, bool hasUpdate,
                                         bool isRemovedFromCatalog, QWidget *parent)
    : QWidget(parent)
    , m_manifest(manifest)
    , m_isInstalled(isInstalled)
    , m_hasUpdate(hasUpdate)
    , m_isRemovedFromCatalog(isRemovedFromCatalog)
    , m_iconTile(new WidgetMarketIconTile(this))
    , m_nameLabel(new WidgetMarketTextView(QString(), this))
    , m_summaryLabel(new WidgetMarketTextView(QString(), this))
    , m_action(new WidgetMarketActionButton(this))
{
    setAttribute(Qt::WA_Hover);
    setAccessibleName(manifest.displayName());
    // A list item named by the widget; its press shows the details, as a click does (its button is its own).
    AccessiblePress::make(this, {QAccessible::ListItem, [this] {
                                     if (onShowDetails)
                                         onShowDetails();
                                 }});
    m_iconTile->configure(monogram(manifest), tint(manifest), manifest.iconURL);

    const QString name = manifest.displayName();
    m_nameLabel->setFont(PanelStyle::inspectFont(13, QFont::DemiBold));
    m_nameLabel->setTextColor(PanelStyle::textPrimary());
    m_nameLabel->setStringValue(name);
    m_nameLabel->setPlainToolTip(name);

    const QString summary = manifest.displaySummary();
    m_summaryLabel->setFont(PanelStyle::inspectFont(11, QFont::Normal));
    m_summaryLabel->setTextColor(PanelStyle::textSecondary());
    m_summaryLabel->setStringValue(summary);
    m_summaryLabel->setMaximumNumberOfLines(2);
    m_summaryLabel->setPlainToolTip(summary);
    // The labels pass clicks on, yet their tool tips should still show over the row.
    m_nameLabel->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_summaryLabel->setAttribute(Qt::WA_TransparentForMouseEvents, false);

    connect(m_action, &QAbstractButton::clicked, this, &WidgetMarketRowView::actionTapped);
    m_action->setStyle(buttonStyle(isInstalled, hasUpdate, isRemovedFromCatalog));
    m_action->applyAppearance();
    layoutContents();
}

WidgetMarketActionButton::Style WidgetMarketRowView::buttonStyle(bool isInstalled, bool hasUpdate,
                                                                 bool isRemovedFromCatalog)
{
    using Style = WidgetMarketActionButton::Style;
    if (isRemovedFromCatalog)
        return Style::installed;
    if (hasUpdate)
        return Style::update;
    return isInstalled ? Style::installed : Style::install;
}

QString WidgetMarketRowView::monogram(const WidgetManifest &manifest)
{
    QString base = manifest.name;
    if (manifest.localizations) {
        const auto english = manifest.localizations->constFind(QStringLiteral("en"));
        if (english != manifest.localizations->constEnd() && english->name)
            base = *english->name;
    }
    const QStringList words = base.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString candidate = words.size() < 2 ? leadingCharacters(base, 2)
                                               : leadingCharacters(words[0], 1) + leadingCharacters(words[1], 1);
    if (!candidate.isEmpty() && isAsciiLetters(candidate))
        return candidate.toUpper();
    return leadingCharacters(manifest.displayName(), 1);
}

QColor WidgetMarketRowView::tint(const WidgetManifest &manifest)
{
    static const QColor palette[9] = {
        QColor(0x2F, 0x2A, 0x3A), QColor(0x22, 0x31, 0x2D), QColor(0x34, 0x25, 0x22),
        QColor(0x20, 0x2C, 0x38), QColor(0x32, 0x27, 0x3A), QColor(0x30, 0x30, 0x22),
        QColor(0x26, 0x31, 0x3A), QColor(0x2E, 0x2A, 0x22), QColor(0x22, 0x30, 0x34),
    };
    quint32 hash = 0;
    for (const char32_t scalar : manifest.id.toUcs4())
        hash = (31u * hash + quint32(scalar)) & 0x7FFFFFFFu;
    return palette[hash % 9];
}

QColor WidgetMarketRowView::background() const
{
    return m_hovering ? QColor(28, 29, 34) : PanelStyle::inspectChrome();
}

QColor WidgetMarketRowView::borderColor() const
{
    return m_hovering ? PanelStyle::withAlpha(Qt::white, 0.14) : PanelStyle::inspectLine();
}

void WidgetMarketRowView::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    m_action->setStyle(buttonStyle(m_isInstalled, m_hasUpdate, m_isRemovedFromCatalog));
    m_action->applyAppearance();
    layoutContents();
    update();
}

void WidgetMarketRowView::layoutContents()
{
    const int w = width();
    const int buttonWidth = WidgetMarketActionButton::rowWidth(m_action->style());
    m_iconTile->setGeometry(12, 18, 48, 48);
    m_action->setGeometry(w - 12 - buttonWidth, 26, buttonWidth, 32);
    const int textWidth = std::max(0, (w - 12 - buttonWidth) - 84);
    m_nameLabel->setGeometry(72, 22, textWidth, 16);
    m_summaryLabel->setGeometry(72, 44, textWidth, 26);
}

void WidgetMarketRowView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutContents();
}

QWidget *WidgetMarketRowView::hitTarget(const QPoint &point) const
{
    if (!rect().contains(point))
        return nullptr;
    if (m_action->geometry().contains(point))
        return m_action;
    return const_cast<WidgetMarketRowView *>(this);
}

void WidgetMarketRowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    painter.fillPath(path, background());
    painter.strokePath(path, QPen(borderColor(), 1));
}

void WidgetMarketRowView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && onShowDetails)
        onShowDetails();
}

void WidgetMarketRowView::actionTapped()
{
    using Style = WidgetMarketActionButton::Style;
    const Style style = m_action->style();
    if (style == Style::install || style == Style::update) {
        if (onInstall)
            onInstall();
    } else if (onShowDetails) {
        onShowDetails();
    }
}

void WidgetMarketRowView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // Hover shows only in the active window.
    if (window()->isActiveWindow())
        setHovering(true);
}

void WidgetMarketRowView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

void WidgetMarketRowView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !window()->isActiveWindow())
        setHovering(false);
}
