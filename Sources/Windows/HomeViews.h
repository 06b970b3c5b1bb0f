#pragma once

#include "Media/MediaInfo.h"

#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QMimeData;

// The local files a drag or the clipboard carries (file URLs only).
QList<QUrl> localFileURLs(const QMimeData *data);

// The home window's title bar: it moves the window; a double click zooms it.
class HomeTitlebar : public QWidget {
    Q_OBJECT
public:
    explicit HomeTitlebar(QWidget *parent = nullptr);
};

// The whole content area as a drop target: it takes the drags whose files its owner opens (`accepts`) and hands
// the file URLs of a drop on.
class DropContainerView : public QWidget {
    Q_OBJECT
public:
    explicit DropContainerView(QWidget *parent = nullptr);
    std::function<void(const QList<QUrl> &)> onFilesDropped;
    std::function<bool(const QList<QUrl> &)> accepts;
    // A drop: succeeds when the data carries at least one file, which is then handed on once the drag has ended.
    bool takeDrop(const QMimeData *data);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

// The dashed drop target of the open surface; lit while a drag is over it.
class DropZoneView : public QWidget {
    Q_OBJECT
public:
    explicit DropZoneView(QWidget *parent = nullptr);
    std::function<void(const QList<QUrl> &)> onFilesDropped;
    std::function<bool(const QList<QUrl> &)> accepts;
    bool isTargeted = false;
    bool takeDrop(const QMimeData *data);

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

// A card of the recent column: the item's picture (or its kind's symbol) with a band naming it. A press opens it.
class RecentCardView : public QWidget {
    Q_OBJECT
public:
    explicit RecentCardView(const MediaInfo &info, QWidget *parent = nullptr);

    std::function<void()> onTap;
    const MediaInfo info;

    void showImage(const QImage &image);
    void setPlaceholder(MediaInfo::Kind kind);
    void setFailed();

    QLabel *stateLabel() const { return m_stateLabel; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *typeLabel() const { return m_typeLabel; }
    QString placeholderSymbol() const { return m_symbol; }
    // The picture the card keeps (fitted to the card once it has a size).
    QSize heldImageSize() const { return m_image.size(); }

    static QString symbolName(MediaInfo::Kind kind);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // The pixel size of `image` scaled to fit the card whole.
    QSize fittedPixels(const QSize &image) const;

    QImage m_image;
    // Counts the pictures given to the card: a reduction that comes back after a newer one is dropped.
    quint64 m_imageToken = 0;
    QString m_symbol;
    // What the last paint drew, kept for the next: the picture fitted to the card, the placeholder's symbol.
    QImage m_fitted;
    QImage m_symbolImage;
    QWidget *m_overlay = nullptr;
    QLabel *m_stateLabel = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_typeLabel = nullptr;
};
