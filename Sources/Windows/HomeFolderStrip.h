#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>

class ImageLoader;
class QToolButton;

// The thin scroll indicator under the folder strip: a track and a thumb sized by the visible part. A press on the
// track centres the thumb under the pointer; dragging the thumb keeps the grab point under it.
class HomeFolderScrollIndicator : public QWidget {
    Q_OBJECT
public:
    explicit HomeFolderScrollIndicator(QWidget *parent = nullptr);

    std::function<void(qreal fraction)> onSeek;
    qreal contentWidth = 0;
    qreal viewportWidth = 0;
    qreal offset = 0;

    QRectF thumbRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void seek(qreal x);
    qreal m_dragAnchor = 0;
};

// The scrolling row of a folder's images: 84-point squares 12 apart, scrolled horizontally by wheel, trackpad,
// arrows and the indicator. Only the thumbnails in view and a margin on each side are loaded and kept; the rest
// are released as the row scrolls, so a folder of ten thousand images holds a few dozen pictures.
class HomeFolderScrollView : public QWidget {
    Q_OBJECT
public:
    HomeFolderScrollView(ImageLoader &loader, QWidget *parent = nullptr);

    void setImages(const QList<QUrl> &urls);
    const QList<QUrl> &images() const { return m_urls; }

    // (n − 1) × 96 + 84, 0 without images.
    qreal contentWidth() const;
    qreal documentWidth() const { return std::max<qreal>(width(), contentWidth()); }
    qreal offset() const { return m_offset; }
    qreal maxOffset() const { return std::max<qreal>(documentWidth() - width(), 0); }
    void scrollTo(qreal x);

    // Image indexes drawn now, and those kept loaded (the drawn ones and the margin).
    std::pair<int, int> visibleRange() const;
    std::pair<int, int> loadedRange() const;
    int loadedCount() const { return int(m_thumbnails.size()); }
    int pendingCount() const { return int(m_pending.size()); }
    QRectF thumbnailFrame(int index) const;

    std::function<void()> onScroll;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void loadVisible();

    ImageLoader &m_loader;
    QList<QUrl> m_urls;
    qreal m_offset = 0;
    quint64 m_generation = 0;
    QHash<int, QImage> m_thumbnails;
    QHash<int, bool> m_pending;
};

// The strip's rounded frame: the scroll view, the indicator along its bottom and the previous and next arrows.
class HomeFolderStrip : public QWidget {
    Q_OBJECT
public:
    HomeFolderStrip(ImageLoader &loader, QWidget *parent = nullptr);

    HomeFolderScrollView *scrollView() const { return m_scroll; }
    HomeFolderScrollIndicator *indicator() const { return m_indicator; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }

    void setImages(const QList<QUrl> &urls);
    void scrollFolder(qreal x);
    void seekFolder(qreal fraction);
    void previousImages();
    void nextImages();
    void retranslate();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutStrip();
    void updateNavigation();

    HomeFolderScrollView *m_scroll = nullptr;
    HomeFolderScrollIndicator *m_indicator = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
};
