#include "VideoCompare/VideoPlaybackBar.h"

#include "UI/PanelStyle.h"

#include <QPainter>

VideoPlaybackBar::VideoPlaybackBar(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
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

void VideoTimeLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(PanelStyle::inspectFont(12, QFont::Medium));
    painter.setPen(PanelStyle::textPrimary());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextDontClip, m_text);
}
