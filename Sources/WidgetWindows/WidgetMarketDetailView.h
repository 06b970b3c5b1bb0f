#pragma once

#include "Widgets/WidgetManifest.h"

#include <QPoint>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QScrollArea;
class WidgetMarketActionButton;
class WidgetMarketBackButton;
class WidgetMarketDetailColumn;
class WidgetMarketTextView;

// The market's page for one widget: a back button, then a scrolling column (tile, name, install status,
// summary, cost, one card per command, input and output kinds, privacy notice) and, behind a hairline, the
// install-or-update and remove buttons. Built complete by its constructor and never changed: the panel makes a
// new page after every list refresh and keeps the scroll position with restoreScrollOffset().
class WidgetMarketDetailView : public QWidget {
    Q_OBJECT
public:
    WidgetMarketDetailView(const WidgetManifest &manifest, bool isInstalled, bool hasUpdate, bool isAvailable,
                           QWidget *parent = nullptr);
    ~WidgetMarketDetailView() override;

    std::function<void()> onBack;
    std::function<void()> onInstall;
    std::function<void()> onRemove;

    // Scrolls the column to `offset`'s y, kept inside the scrollable range.
    void restoreScrollOffset(const QPoint &offset);
    QPoint scrollOffset() const;

    // The frames of the install-or-update and the remove button on a page of `pageSize`; none: hidden.
    static std::pair<std::optional<QRectF>, std::optional<QRectF>> actionFrames(const QSizeF &pageSize,
                                                                                 bool isInstalled, bool hasUpdate,
                                                                                 bool isAvailable);
    // "Image, Video": the kind words without duplicates, in plain text order, capitalized and translated.
    static QString kindList(QStringList kinds);

    qreal contentHeight() const { return m_contentHeight; }
    WidgetMarketBackButton *backButton() const { return m_backButton; }
    WidgetMarketActionButton *primaryAction() const { return m_primaryAction; }
    WidgetMarketActionButton *removeAction() const { return m_removeAction; }
    QScrollArea *scrollArea() const { return m_scrollView; }
    QWidget *column() const;
    // The column's text views in the order they were made (name, status, summary, cost caption and value,
    // heading, each command's name and description, input, output, privacy heading, notice).
    QList<WidgetMarketTextView *> texts() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildColumn(const WidgetManifest &manifest);
    void layoutPage();

    WidgetMarketBackButton *m_backButton = nullptr;
    QScrollArea *m_scrollView = nullptr;
    WidgetMarketDetailColumn *m_document = nullptr;
    QWidget *m_actionEdge = nullptr;
    WidgetMarketActionButton *m_primaryAction = nullptr;
    WidgetMarketActionButton *m_removeAction = nullptr;
    bool m_isInstalled = false;
    bool m_hasUpdate = false;
    bool m_isAvailable = false;
    qreal m_contentHeight = 0;
};
