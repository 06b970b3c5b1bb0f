#include "Inspect/CompressionDialogPanel.h"

#include "Core/LanguageService.h"
#include "Inspect/ImageCompression.h"
#include "UI/ByteCountFormat.h"
#include "UI/ChildWindowFollower.h"
#include "UI/ImageResources.h"
#include "UI/PanelButton.h"
#include "UI/PanelStyle.h"
#include "UI/RoundedWindowShape.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

QLabel *makeLabel(QWidget *parent, const QString &text, const QFont &font, const QColor &color, const QRect &frame,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAlignment(alignment);
    label->setGeometry(frame);
    return label;
}

void styleButton(PanelButton *button, const QColor &normal, const QColor &hover, const QColor &title, QFont::Weight weight)
{
    button->normalBackground = normal;
    button->hoverBackground = hover;
    button->titleColor = title;
    button->titleFont = PanelStyle::inspectFont(12, weight);
    button->refresh();
}

} // namespace

// MARK: slider

CompressionSlider::CompressionSlider(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::PointingHandCursor);
}

void CompressionSlider::setValue(double value)
{
    m_value = std::clamp(value, 0.1, 1.0);
    update();
}

void CompressionSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = width(), h = height();
    painter.setPen(Qt::NoPen);
    painter.setBrush(PanelStyle::inspectLine());
    painter.drawRoundedRect(QRectF(0, (h - 4) / 2, w, 4), 2, 2);
    painter.setBrush(PanelStyle::accent());
    painter.drawRoundedRect(QRectF(0, (h - 4) / 2, w * m_value, 4), 2, 2);
    const QRectF knob(w * m_value - 7, (h - 14) / 2, 14, 14);
    painter.setBrush(QColor(0, 0, 0, 60));
    painter.drawEllipse(knob.translated(0, 2).adjusted(-1, -1, 1, 1));
    painter.setBrush(PanelStyle::textPrimary());
    painter.drawEllipse(knob);
}

void CompressionSlider::track(double x)
{
    const double v = std::clamp(x / std::max(1, width()), 0.1, 1.0);
    if (v == m_value)
        return;
    m_value = v;
    update();
    if (valueChanged)
        valueChanged(v);
}

void CompressionSlider::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    track(event->position().x());
}

void CompressionSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        track(event->position().x());
}

// MARK: check box

CompressionCheckbox::CompressionCheckbox(const QString &title, QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setChecked(true);
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::ClickFocus);
}

void CompressionCheckbox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0.5, 2.5, 15, 15);
    painter.setPen(QPen(isChecked() ? PanelStyle::accent() : PanelStyle::inspectLine(), 1));
    painter.setBrush(isChecked() ? PanelStyle::accent() : PanelStyle::inspectChrome());
    painter.drawRoundedRect(box, 4, 4);
    if (isChecked())
        ImageResources::drawTinted(painter, QStringLiteral("checkmark"), QRectF(2, 4, 12, 12), PanelStyle::accentInk());
    painter.setPen(PanelStyle::textPrimary());
    painter.setFont(PanelStyle::inspectFont(12, QFont::Medium));
    painter.drawText(QRectF(26, 2, 284, 15), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// MARK: dimmer

CompressionDimmerView::CompressionDimmerView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

void CompressionDimmerView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor(6, 7, 10, int(0.48 * 255 + 0.5)));
}

void CompressionDimmerView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void CompressionDimmerView::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void CompressionDimmerView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

// MARK: panel

CompressionDialogPanel::CompressionDialogPanel(qint64 sourceByteCount, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
    , m_sourceByteCount(std::max<qint64>(sourceByteCount, 1))
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    new RoundedWindowShape(this, 14);
    new ChildWindowFollower(this);
    setFixedSize(350, 280);
    setWindowTitle(LanguageService::tr("Compress Image"));

    makeLabel(this, LanguageService::tr("Compress Image"), PanelStyle::inspectFont(15, QFont::DemiBold),
              PanelStyle::textPrimary(), QRect(20, 20, 310, 18));
    makeLabel(this, LanguageService::tr("Lower quality means a smaller file."), PanelStyle::inspectFont(12, QFont::Normal),
              PanelStyle::textSecondary(), QRect(20, 44, 310, 15));
    makeLabel(this, LanguageService::tr("Quality"), PanelStyle::inspectFont(12, QFont::Medium), PanelStyle::textPrimary(),
              QRect(20, 78, 160, 15));
    m_qualityValueLabel = makeLabel(this, QStringLiteral("70%"), PanelStyle::inspectFont(12, QFont::DemiBold),
                                    PanelStyle::accent(), QRect(268, 78, 62, 15), Qt::AlignRight | Qt::AlignVCenter);
    m_slider = new CompressionSlider(this);
    m_slider->setGeometry(20, 96, 310, 16);
    QPointer<CompressionDialogPanel> weak(this);
    m_slider->valueChanged = [weak](double value) {
        if (weak)
            weak->updateValues(value);
    };
    makeLabel(this, QStringLiteral("10% – 100%"), PanelStyle::inspectFont(11, QFont::Normal), PanelStyle::textTertiary(),
              QRect(20, 114, 310, 13));
    m_keepDimensions = new CompressionCheckbox(LanguageService::tr("Keep original dimensions"), this);
    m_keepDimensions->setGeometry(20, 142, 310, 20);
    connect(m_keepDimensions, &QAbstractButton::toggled, this, [this] { updateValues(m_slider->value()); });

    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("resultCard"));
    card->setGeometry(20, 176, 310, 38);
    card->setStyleSheet(QStringLiteral("#resultCard { background: rgb(17, 18, 23); border-radius: 8px; border: 1px solid %1; }")
                            .arg(PanelStyle::inspectLine().name(QColor::HexArgb)));
    makeLabel(card, LanguageService::tr("Compressed size"), PanelStyle::inspectFont(12, QFont::Medium),
              PanelStyle::textSecondary(), QRect(12, 11, 150, 15));
    m_resultValueLabel = makeLabel(card, QString(), PanelStyle::inspectFont(15, QFont::DemiBold), PanelStyle::textPrimary(),
                                   QRect(212, 9, 86, 18), Qt::AlignRight | Qt::AlignVCenter);

    m_cancelButton = new PanelButton(LanguageService::tr("Cancel"), [this] { cancelTapped(); }, this);
    m_cancelButton->setGeometry(170, 236, 80, 32);
    styleButton(m_cancelButton, PanelStyle::inspectChrome(), PanelStyle::inspectLine(), PanelStyle::textPrimary(),
                QFont::Medium);
    m_cancelButton->setBorder(PanelStyle::inspectLine(), 1);
    m_compressButton = new PanelButton(LanguageService::tr("Compress"), [this] { compressTapped(); }, this);
    m_compressButton->setGeometry(260, 236, 90, 32);
    styleButton(m_compressButton, PanelStyle::accent(), PanelStyle::accentHover(), PanelStyle::accentInk(),
                QFont::DemiBold);
    m_compressButton->setBorder(Qt::transparent, 0);

    updateValues(0.7);
    qApp->installEventFilter(this);
    m_monitoring = true;
}

CompressionDialogPanel::~CompressionDialogPanel()
{
    if (m_monitoring)
        qApp->removeEventFilter(this);
}

QString CompressionDialogPanel::qualityText() const
{
    return m_qualityValueLabel->text();
}

QString CompressionDialogPanel::resultText() const
{
    return m_resultValueLabel->text();
}

void CompressionDialogPanel::updateValues(double quality)
{
    m_qualityValueLabel->setText(QString::asprintf("%.0f%%", quality * 100));
    m_targetByteCount = CompressionSizeEstimate::byteCount(m_sourceByteCount, quality);
    m_resultValueLabel->setText(ByteCountFormat::file(m_targetByteCount));
}

void CompressionDialogPanel::present(QWidget *over)
{
    m_parentWindow = over;
    if (over) {
        const QRect frame = over->frameGeometry();
        move(frame.center().x() - width() / 2, frame.center().y() - height() / 2);
        findChild<ChildWindowFollower *>()->attachTo(over);
    }
    show();
    raise();
    activateWindow();
}

void CompressionDialogPanel::closePanel()
{
    if (m_monitoring) {
        qApp->removeEventFilter(this);
        m_monitoring = false;
    }
    findChild<ChildWindowFollower *>()->detach();
    hide();
}

void CompressionDialogPanel::compressTapped()
{
    if (onConfirm)
        onConfirm(m_slider->value(), m_targetByteCount, m_keepDimensions->isChecked());
}

void CompressionDialogPanel::cancelTapped()
{
    if (onCancel)
        onCancel();
}

bool CompressionDialogPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape)
        return false;
    // Escape belongs to the dialog only while it or its inspector is the active window.
    QWidget *active = QApplication::activeWindow();
    if (active != this && (!m_parentWindow || active != m_parentWindow->window()))
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    // Swallowed at its first receiver (the window), so the key acts once and never reaches the inspector.
    cancelTapped();
    return true;
}

void CompressionDialogPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(PanelStyle::inspectLine(), 1));
    painter.setBrush(PanelStyle::inspectChrome());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}
