#pragma once

#include "Media/MediaInfo.h"
#include "UI/HoverWidget.h"
#include "UI/SearchFieldBox.h"

#include <QWidget>

#include <functional>

// The chip filters of the history window, in chip order.
enum class HistoryFilter { all, images, videos, documents };

namespace HistoryFilters {
QList<HistoryFilter> all();
bool admits(HistoryFilter filter, MediaInfo::Kind kind);
// "All", "Images", "Videos", "Documents" (the untranslated key).
QString titleKey(HistoryFilter filter);
} // namespace HistoryFilters

// The history window's title bar: title and subtitle centred; it moves the window, a double click zooms it.
class HistoryTitlebar : public QWidget {
    Q_OBJECT
public:
    explicit HistoryTitlebar(QWidget *parent = nullptr);
    QString title;
    QString subtitle;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The rounded search box: glyph, the text field, and a "Ctrl+F" plate while empty or a clear disc while not.
// Escape clears the text, or leaves the field when it is empty.
class HistorySearchBox : public SearchFieldBox {
    Q_OBJECT
public:
    explicit HistorySearchBox(QWidget *parent = nullptr);

    bool focused() const { return isFocused(); }
    void updatePlaceholder();
    void focusAndSelectAll();

    static QString shortcutText() { return QStringLiteral("Ctrl+F"); }
    QRectF plateRect() const;
    QRectF clearDiscRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

// A filter chip: title and count; active chips are filled, dimmed ones ignore clicks.
class HistoryChipView : public HoverWidget {
    Q_OBJECT
public:
    explicit HistoryChipView(QWidget *parent = nullptr);

    QString title;
    int count = 0;
    bool isActive = false;
    bool isDimmed = false;
    std::function<void()> onClick;

    // 14 + title + 7 + count + 14, measured as drawn.
    qreal preferredWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

// "Clear History", in the danger colour.
class HistoryClearButton : public HoverWidget {
    Q_OBJECT
public:
    explicit HistoryClearButton(QWidget *parent = nullptr);
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

// A day or search section's heading: title, count and a rule to the right edge. Never takes the mouse.
class HistorySectionHeader : public QWidget {
    Q_OBJECT
public:
    HistorySectionHeader(const QString &title, int count, QWidget *parent = nullptr);
    const QString title;
    const int count;
    // Where the rule starts (it is drawn only when this is left of the right edge).
    qreal ruleStart() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The fade from transparent to the window background over the bottom of the grid. Never takes the mouse.
class HistoryFadeView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryFadeView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
