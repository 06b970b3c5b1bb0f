#pragma once

#include "Media/MediaInfo.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class FloatingPanel;
class QLabel;
class QToolButton;

// Six facts about one inspector item (name, pixel size, format, file size, colour profile, creation date) under
// the title "Image information", with the file name as subtitle and a close button. The inspector hands it the
// shown items on every render and picks the one to show while comparing. Main thread.
class VexlaImageInspectorView : public QWidget {
    Q_OBJECT
public:
    struct Item {
        int index = 0;
        MediaInfo info;
        std::optional<ImageTechnicalMetadata> metadata;
    };

    explicit VexlaImageInspectorView(QWidget *parent = nullptr);

    using QWidget::show;
    // Keeps the items and shows the first; an empty list changes nothing shown.
    void show(const QList<Item> &items);
    // Shows the stored item with that session index, when there is one.
    void highlight(std::optional<int> index);

    std::function<void()> onClose;

    // The six values of an item, in row order ("—" for what cannot be had).
    static QStringList values(const Item &item);
    QStringList shownValues() const;
    QString subtitle() const;
    QToolButton *closeButton() const { return m_closeButton; }

    static constexpr QSize panelSize {372, 396};

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void display(const Item &item);

    QLabel *m_titleLabel = nullptr;
    QLabel *m_subtitleLabel = nullptr;
    QToolButton *m_closeButton = nullptr;
    QList<QLabel *> m_keyLabels;
    QList<QLabel *> m_valueLabels;
    QList<Item> m_items;
};

// The floating panel the information view lives in, beside the inspector: 372 × 396, a dark rounded card.
namespace ImageInfoPanel {
// A new panel (not shown) holding `content`.
FloatingPanel *make(QWidget *content);
// Where the panel goes beside a parent frame within the visible frame: right of it, else left of it, tops level.
QRect placement(const QRect &parent, const QRect &visible);
} // namespace ImageInfoPanel
