#pragma once

#include <QImage>
#include <QWidget>

class VideoPlateShadow;

// The rounded dark plate behind the video window's toolbar and behind its transport controls, with a soft shadow
// below. The controls are its children; the shadow is a sibling kept just under the plate, because a widget cannot
// draw outside its own rectangle.
class VideoPlaybackBar : public QWidget {
    Q_OBJECT
public:
    explicit VideoPlaybackBar(QWidget *parent = nullptr);

    // The plate's shadow: #14171A at 24 %, 8 points down, blurred by 12.
    static constexpr int shadowOffsetY = 8;
    static constexpr int shadowRadius = 12;
    static constexpr qreal cornerRadius = 15;
    QWidget *shadow() const;
    // The shadow's picture for a plate of `size`, to be drawn with its top-left at shadowOrigin().
    static QImage shadowImage(const QSize &size);
    static QPoint shadowOrigin();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void placeShadow();

    VideoPlateShadow *m_shadow = nullptr;
};

// A time text of the transport bar, drawn centred in Inter Medium 12 in the primary text colour.
class VideoTimeLabel : public QWidget {
    Q_OBJECT
public:
    explicit VideoTimeLabel(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // Also the accessible name the screen reader announces.
    void setText(const QString &text);
    // The width `text` needs in the label's font, with a pixel of room either side.
    static int textWidth(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};
