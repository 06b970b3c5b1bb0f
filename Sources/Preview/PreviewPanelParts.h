#pragma once

#include "Media/MediaInfo.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

// The quick-preview panel's small views: the tinted bar backdrop, a split-view sidebar row, the divider and the
// symbol buttons. Made by PreviewPanel. Main thread.

// The bars' and sidebar's backdrop: the kit's bar blur under the canvas colour at 0.58.
class PreviewBackdrop : public QWidget {
public:
    explicit PreviewBackdrop(QWidget *parent);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_blur = nullptr;
};

// One row of the split view's sidebar: a 48-point picture or document icon, the name and a facts line, and the
// accent bar when selected. A click selects it, even on an inactive panel.
class SplitSidebarItem : public QWidget {
public:
    SplitSidebarItem(const MediaInfo &info, const QRect &frame, QWidget *parent);

    const MediaInfo &info() const { return m_info; }
    void setInfo(const MediaInfo &info);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    void setThumbnail(const QImage &image);
    QString name() const;
    QString meta() const;

    std::function<void()> onSelect;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();

    MediaInfo m_info;
    bool m_selected = false;
    QImage m_thumbnail;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_metaLabel = nullptr;
};

// The divider between sidebar and pane: reports horizontal drag steps in screen points.
class SplitterView : public QWidget {
public:
    explicit SplitterView(QWidget *parent);

    std::function<void(double)> onDrag;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    double m_lastX = 0;
};

// A flat button showing one of our symbols tinted.
QToolButton *makePreviewSymbolButton(const QString &symbol, const QColor &tint, QWidget *parent);
