#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class MediaDropCanvasView;

// What the inspector shows for an item it cannot draw (a video, a folder, another file): its file-type icon at
// 128 × 128 and its name, cut in the middle when too long. Drags go on to the window's drop target.
class FilePlaceholderView : public QWidget {
    Q_OBJECT
public:
    explicit FilePlaceholderView(QWidget *parent = nullptr);

    void setContent(const QImage &icon, const QString &name);
    QString name() const { return m_name; }
    void setDropTarget(MediaDropCanvasView *target);
    QRectF iconFrame() const;
    QRectF nameFrame() const;
    // The name as drawn in the label's width.
    QString shownName() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_icon;
    QString m_name;
};
