#pragma once

#include "Capture/CaptureGeometry.h"

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class CaptureBar;
class CaptureRatioList;

// The crop editor: a child view laid over a window's canvas that shows a frozen image where the live one was,
// lets the user draw, move and resize a selection (optionally locked to a ratio) and offers a bar with the ratio
// list, Cancel and Capture. It reports through onCapture (the cut, in the frozen image's pixels) or onCancel and
// never removes itself; its owner does. Every mouse press stays in the editor. Main thread.
class CaptureEditorView : public QWidget {
    Q_OBJECT
public:
    // `displayRect`: where the frozen image is to appear in the editor; nothing fits it into the whole editor.
    CaptureEditorView(const QImage &image, std::optional<QRectF> displayRect, QWidget *parent = nullptr);
    ~CaptureEditorView() override;

    std::function<void()> onCancel;
    std::function<void(const QImage &)> onCapture;

    const QImage &frozen() const { return m_frozen; }
    CaptureRatio ratio() const { return m_ratio; }
    bool isListOpen() const { return m_listOpen; }
    std::optional<QRectF> displayRect() const { return m_displayRect; }
    void setDisplayRect(std::optional<QRectF> rect);

    // Where the frozen image is drawn, in the editor's coordinates.
    QRectF imageRect() const;
    // The selection in the editor's coordinates; it is kept relative to the image rectangle, so it stays on the
    // same part of the image when the editor resizes. Setting it does nothing while the image has no area.
    QRectF selection() const;
    void setSelection(const QRectF &selection);
    QRectF unitSelection() const { return m_unitSelection; }
    // The pixels Capture cuts.
    QRect pixelCrop() const;

    void pickRatio(CaptureRatio ratio);
    void toggleList();
    // Cuts the frozen image to the selection and hands it to onCapture; nothing when the cut is empty.
    void capture();

    static constexpr QSize barSize{346, 52};
    static constexpr qreal barBottomInset = 24;
    static constexpr QSize listSize{132, 192};
    static constexpr qreal handleSize = 10;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Drag {
        enum class Kind { none, handle, move, fresh };
        Kind kind = Kind::none;
        CaptureHandle handle = CaptureHandle::bottomRight;
        QRectF start;
        QPointF origin;
    };

    void layoutChildren();
    void setListOpen(bool open);
    void updateCursor(const QPointF &point);
    const QImage &scaledForPainting(const QSize &size);

    QImage m_frozen;
    std::optional<QRectF> m_displayRect;
    CaptureRatio m_ratio = CaptureRatio::free;
    bool m_listOpen = false;
    QRectF m_unitSelection;
    Drag m_drag;
    CaptureBar *m_bar = nullptr;
    CaptureRatioList *m_list = nullptr;
    // The frozen image scaled to the size it is drawn at, so a drag frame never scales the full image.
    QImage m_scaled;
};
