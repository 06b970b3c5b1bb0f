#pragma once

#include <QWidget>

// The rounded dark plate behind the video window's toolbar and behind its transport controls, with a soft shadow
// below. The controls are its children.
class VideoPlaybackBar : public QWidget {
    Q_OBJECT
public:
    explicit VideoPlaybackBar(QWidget *parent = nullptr);


protected:
    void paintEvent(QPaintEvent *event) override;
};

// A time text of the transport bar, drawn centred in Inter Medium 12 in the primary text colour.
class VideoTimeLabel : public QWidget {
    Q_OBJECT
public:
    explicit VideoTimeLabel(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // Also the accessible name the screen reader announces.
    void setText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};
