#include "VideoCompare/VideoPlaybackBar.h"

#include "UI/PanelStyle.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace {

// Three passes of a box blur over the alpha of a premultiplied image come close to a Gaussian of that spread.
void boxBlurAlpha(QImage &image, int radius)
{
    if (radius <= 0)
        return;
    const int width = image.width();
    const int height = image.height();
    QList<int> alpha(qsizetype(width) * height);
    for (int y = 0; y < height; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[qsizetype(y) * width + x] = qAlpha(line[x]);
    }
    QList<int> scratch(alpha.size());
    const int window = 2 * radius + 1;
    const auto pass = [&](bool horizontal) {
        const int lines = horizontal ? height : width;
        const int length = horizontal ? width : height;
        const auto at = [&](int line, int i) -> qsizetype {
            return horizontal ? qsizetype(line) * width + i : qsizetype(i) * width + line;
        };
        for (int line = 0; line < lines; ++line) {
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += (i >= 0 && i < length) ? alpha[at(line, i)] : 0;
            for (int i = 0; i < length; ++i) {
                scratch[at(line, i)] = sum / window;
                const int out = i - radius;
                const int in = i + radius + 1;
                if (out >= 0)
                    sum -= alpha[at(line, out)];
                if (in < length)
                    sum += alpha[at(line, in)];
            }
        }
        alpha.swap(scratch);
    };
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgba(0, 0, 0, alpha[qsizetype(y) * width + x]);
    }
}

} // namespace

// Draws the cached shadow picture of its plate; never takes the mouse.
class VideoPlateShadow : public QWidget {
public:
    explicit VideoPlateShadow(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    void setPlateSize(const QSize &size)
    {
        if (size == m_plateSize)
            return;
        m_plateSize = size;
        m_image = size.isEmpty() ? QImage() : VideoPlaybackBar::shadowImage(size);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_image.isNull())
            return;
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), m_image);
    }

private:
    QSize m_plateSize;
    QImage m_image;
};

VideoPlaybackBar::VideoPlaybackBar(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (parent) {
        m_shadow = new VideoPlateShadow(parent);
        m_shadow->show();
        placeShadow();
    }
}

QWidget *VideoPlaybackBar::shadow() const
{
    return m_shadow;
}

QPoint VideoPlaybackBar::shadowOrigin()
{
    // The blur spreads the plate's outline by its radius on every side.
    return QPoint(-2 * shadowRadius, shadowOffsetY - 2 * shadowRadius);
}

QImage VideoPlaybackBar::shadowImage(const QSize &size)
{
    const int margin = 2 * shadowRadius;
    QImage image(size + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(QPointF(margin, margin), QSizeF(size)), cornerRadius, cornerRadius);
    }
    boxBlurAlpha(image, shadowRadius / 2);
    // Coloured after the blur: the blur worked on the coverage alone.
    QImage coloured(image.size(), QImage::Format_ARGB32_Premultiplied);
    coloured.fill(Qt::transparent);
    QPainter painter(&coloured);
    painter.drawImage(0, 0, image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(coloured.rect(), QColor::fromRgbF(0x14 / 255.0, 0x17 / 255.0, 0x1A / 255.0, 0.24));
    painter.end();
    return coloured;
}

void VideoPlaybackBar::placeShadow()
{
    if (!m_shadow)
        return;
    const int margin = 2 * shadowRadius;
    m_shadow->setGeometry(QRect(geometry().topLeft() + shadowOrigin(), size() + QSize(2 * margin, 2 * margin)));
    m_shadow->setPlateSize(size());
    m_shadow->setVisible(isVisibleTo(parentWidget()));
    m_shadow->stackUnder(this);
}

bool VideoPlaybackBar::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
        placeShadow();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void VideoPlaybackBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.12), 1));
    // No blur behind child widgets on X11: the tint alone, a little denser, carries the plate.
    painter.setBrush(QColor::fromRgbF(0x16 / 255.0, 0x17 / 255.0, 0x19 / 255.0, 0.94));
    painter.drawRoundedRect(plate, 15, 15);
}

VideoTimeLabel::VideoTimeLabel(const QString &text, QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setText(text);
}

void VideoTimeLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    update();
}

int VideoTimeLabel::textWidth(const QString &text)
{
    return QFontMetrics(PanelStyle::inspectFont(12, QFont::Medium)).horizontalAdvance(text) + 2;
}

void VideoTimeLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(PanelStyle::inspectFont(12, QFont::Medium));
    painter.setPen(PanelStyle::textPrimary());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextDontClip, m_text);
}
