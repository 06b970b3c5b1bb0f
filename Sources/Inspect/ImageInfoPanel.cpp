#include "Inspect/ImageInfoPanel.h"

#include "Core/LanguageService.h"
#include "UI/ByteCountFormat.h"
#include "UI/FloatingPanel.h"
#include "UI/ImageResources.h"
#include "UI/LocaleText.h"
#include "UI/PanelStyle.h"

#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char *const rowKeys[] = {"Name", "Dimensions", "Format", "File size", "Color profile", "Created"};
const QString dash = QStringLiteral("—");

QLabel *makeLabel(QWidget *parent, const QString &text, const QFont &font, const QColor &color)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

void setElided(QLabel *label, const QString &text)
{
    label->setToolTip(text);
    label->setProperty("fullText", text);
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, std::max(label->width(), 1)));
}

// The panel's card: a dark rounded tint under the content.
class InfoCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, int(0.12 * 255)), 1));
        painter.setBrush(QColor(22, 23, 25, int(0.92 * 255)));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

} // namespace

VexlaImageInspectorView::VexlaImageInspectorView(QWidget *parent) : QWidget(parent)
{
    m_titleLabel = makeLabel(this, LanguageService::tr("Image information"), PanelStyle::inspectFont(17, QFont::DemiBold),
                             PanelStyle::textPrimary());
    m_closeButton = new QToolButton(this);
    m_closeButton->setAutoRaise(true);
    m_closeButton->setIcon(QIcon(QPixmap::fromImage(
        ImageResources::tinted(QStringLiteral("xmark"), PanelStyle::textPrimary(), 14, devicePixelRatioF()))));
    m_closeButton->setToolTip(LanguageService::tr("Close"));
    m_closeButton->setAccessibleName(LanguageService::tr("Close"));
    m_closeButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(m_closeButton, &QToolButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    m_subtitleLabel = makeLabel(this, QString(), PanelStyle::inspectFont(11, QFont::Normal), PanelStyle::textSecondary());
    for (const char *key : rowKeys) {
        m_keyLabels << makeLabel(this, LanguageService::tr(key), PanelStyle::inspectFont(13, QFont::Medium),
                                 PanelStyle::textTertiary());
        QLabel *value = makeLabel(this, dash, PanelStyle::inspectFont(13, QFont::Normal), PanelStyle::textPrimary());
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setProperty("fullText", dash);
        m_valueLabels << value;
    }
}

QStringList VexlaImageInspectorView::values(const Item &item)
{
    const QString name = QFileInfo(item.info.url().path()).fileName();
    QStringList values;
    values << name;
    if (const auto size = item.info.dimensions)
        values << QStringLiteral("%1 × %2").arg(qint64(size->width())).arg(qint64(size->height()));
    else
        values << dash;
    const QString extension = QFileInfo(name).suffix().toUpper();
    values << (!extension.isEmpty() && isDisplayableValue(extension) ? extension : dash);
    values << (item.info.fileSize ? ByteCountFormat::file(*item.info.fileSize) : dash);
    const std::optional<QString> profile = item.metadata ? item.metadata->colorSpace : std::nullopt;
    values << (profile && isDisplayableValue(*profile) ? *profile : dash);
    QString created = dash;
    if (item.info.isLocal()) {
        const QDateTime birth = QFileInfo(item.info.url().toLocalFile()).birthTime();
        if (birth.isValid())
            created = LocaleText::mediumDateShortTime(birth, QLocale());
    }
    values << created;
    return values;
}

void VexlaImageInspectorView::display(const Item &item)
{
    const QStringList shown = values(item);
    for (int i = 0; i < m_valueLabels.size(); ++i)
        setElided(m_valueLabels[i], shown.value(i, dash));
    setElided(m_subtitleLabel, shown.value(0));
}

void VexlaImageInspectorView::show(const QList<Item> &items)
{
    m_items = items;
    if (!items.isEmpty())
        display(items.first());
}

void VexlaImageInspectorView::highlight(std::optional<int> index)
{
    if (!index)
        return;
    for (const Item &item : std::as_const(m_items)) {
        if (item.index == *index) {
            display(item);
            return;
        }
    }
}

QStringList VexlaImageInspectorView::shownValues() const
{
    QStringList shown;
    for (QLabel *label : m_valueLabels)
        shown << label->property("fullText").toString();
    return shown;
}

QString VexlaImageInspectorView::subtitle() const
{
    return m_subtitleLabel->property("fullText").toString();
}

void VexlaImageInspectorView::resizeEvent(QResizeEvent *)
{
    const int w = width();
    if (w <= 0 || height() <= 0)
        return;
    m_closeButton->setGeometry(w - 47, 21, 24, 24);
    m_titleLabel->setGeometry(23, 23, w - 78, 21);
    m_subtitleLabel->setGeometry(23, 51, w - 78, 13);
    for (int i = 0; i < m_keyLabels.size(); ++i) {
        m_keyLabels[i]->setGeometry(35, 111 + 46 * i, 130, 16);
        m_valueLabels[i]->setGeometry(173, 111 + 46 * i, w - 208, 16);
        setElided(m_valueLabels[i], m_valueLabels[i]->property("fullText").toString());
    }
    setElided(m_subtitleLabel, m_subtitleLabel->property("fullText").toString());
}

void VexlaImageInspectorView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int w = width();
    painter.fillRect(QRect(23, 81, w - 46, 1), PanelStyle::withAlpha(PanelStyle::textPrimary(), 0.12));
    for (int i = 0; i < m_keyLabels.size(); ++i)
        painter.fillRect(QRect(35, 111 + 46 * i + 30, w - 70, 1), PanelStyle::inspectLine());
}

FloatingPanel *ImageInfoPanel::make(QWidget *content)
{
    auto *panel = new FloatingPanel(false);
    panel->setCornerRadius(16);
    panel->resize(VexlaImageInspectorView::panelSize);
    auto *card = new InfoCard(panel);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    auto *inner = new QVBoxLayout(card);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(content);
    return panel;
}

QRect ImageInfoPanel::placement(const QRect &parent, const QRect &visible)
{
    const int w = VexlaImageInspectorView::panelSize.width();
    const int h = VexlaImageInspectorView::panelSize.height();
    const int visibleRight = visible.x() + visible.width();
    const int visibleBottom = visible.y() + visible.height();
    int x = parent.x() + parent.width() + 2;
    if (visibleRight < x + w)
        x = std::max(visible.x(), parent.x() - w - 2);
    x = std::max(visible.x(), std::min(visibleRight - w, x));
    const int y = std::min(visibleBottom - h, std::max(visible.y(), parent.y()));
    return QRect(x, y, w, h);
}
