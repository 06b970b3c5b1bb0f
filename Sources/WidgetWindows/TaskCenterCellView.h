#pragma once

#include "UI/HoverWidget.h"
#include "Widgets/WidgetTaskRecord.h"

#include <QImage>
#include <QLabel>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class PeekerView;

// One row of the task center's list, designed at 332 × 82 points and scaled per axis: a thumbnail well (the
// result's, else the source's), the command name, a relative time with the source's file name, and a coloured
// state badge; while the run is active a veil and the running character cover the well. The list reuses cells;
// every `configure` renews the thumbnail token, so a thumbnail still loading for an earlier run is dropped.
class TaskCenterCellView : public HoverWidget {
    Q_OBJECT
public:
    explicit TaskCenterCellView(QWidget *parent = nullptr);

    void configure(const WidgetTaskRecord &record, bool selected);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    std::function<void()> onClick;
    std::function<void()> onDoubleClick;

    // The file URLs a thumbnail is tried from, in order: the output, then the source.
    static QList<QUrl> thumbnailCandidates(const WidgetTaskRecord &record);
    static constexpr int thumbnailPixels = 112;

    QUuid recordID() const { return m_recordID; }
    QString title() const { return m_title; }
    QString detail() const { return m_detail; }
    QString badgeText() const { return m_badgeText; }
    QColor badgeColor() const { return m_badgeColor; }
    bool showsRunning() const { return m_running; }
    bool showsPlaceholder() const { return m_thumbnail.isNull() && !m_running; }
    std::optional<QImage> thumbnail() const;
    QColor backgroundColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void setThumbnail(const std::optional<QImage> &image);
    void loadThumbnail(QList<QUrl> urls, const QUuid &token);
    QRectF design(qreal x, qreal y, qreal w, qreal h) const;

    PeekerView *m_peeker = nullptr;
    QUuid m_recordID;
    QUuid m_thumbnailToken;
    QImage m_thumbnail;
    QString m_title;
    QString m_detail;
    QString m_badgeText;
    QColor m_badgeColor;
    bool m_running = false;
    bool m_selected = false;
};

// A label that lets every click through to the view behind it (title, count and empty-state texts).
class TaskPassthroughLabel : public QLabel {
    Q_OBJECT
public:
    explicit TaskPassthroughLabel(const QString &text = {}, QWidget *parent = nullptr);
};

// The task center's own title bar strip: a double click zooms the window, a press that moves drags it.
class TaskCenterTitlebar : public QWidget {
    Q_OBJECT
public:
    explicit TaskCenterTitlebar(QWidget *parent = nullptr);
    std::function<void()> onZoom;
};
