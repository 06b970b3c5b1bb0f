#pragma once

#include "Widgets/WidgetManifest.h"
#include "WidgetWindows/WidgetMarketActionButton.h"

#include <QColor>
#include <QWidget>

#include <functional>

class WidgetMarketIconTile;
class WidgetMarketTextView;

// One widget in the market list, 84 high and as wide as the list: its tile, name and summary, and one button
// saying what a click does ("Install", "Update" or "Installed"). The Install and Update buttons install; a click
// anywhere else, or on "Installed", opens the widget's details. A row is never reconfigured: the panel makes new
// rows whenever its list changes.
class WidgetMarketRowView : public QWidget {
    Q_OBJECT
public:
    WidgetMarketRowView(const WidgetManifest &manifest, bool isInstalled, bool hasUpdate, bool isRemovedFromCatalog,
                        QWidget *parent = nullptr);

    std::function<void()> onInstall;
    std::function<void()> onShowDetails;

    // Two capital letters from the English name (the first letters of its first two words, or its first two
    // characters), else the display name's first character.
    static QString monogram(const WidgetManifest &manifest);
    // One of nine dark colours, chosen by the widget id alone.
    static QColor tint(const WidgetManifest &manifest);
    // Removed from the catalog reads "Installed", before any update; then Update, Installed, Install.
    static WidgetMarketActionButton::Style buttonStyle(bool isInstalled, bool hasUpdate, bool isRemovedFromCatalog);

    const WidgetManifest &manifest() const { return m_manifest; }
    WidgetMarketActionButton *actionButton() const { return m_action; }
    WidgetMarketIconTile *iconTile() const { return m_iconTile; }
    WidgetMarketTextView *nameLabel() const { return m_nameLabel; }
    WidgetMarketTextView *summaryLabel() const { return m_summaryLabel; }
    bool isHovering() const { return m_hovering; }
    void setHovering(bool hovering);
    QColor background() const;
    QColor borderColor() const;
    // What a click at `point` (in the row's coordinates) reaches: the button, the row itself, or nothing outside.
    QWidget *hitTarget(const QPoint &point) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void actionTapped();
    void layoutContents();

    WidgetManifest m_manifest;
    bool m_isInstalled = false;
    bool m_hasUpdate = false;
    bool m_isRemovedFromCatalog = false;
    WidgetMarketIconTile *m_iconTile = nullptr;
    WidgetMarketTextView *m_nameLabel = nullptr;
    WidgetMarketTextView *m_summaryLabel = nullptr;
    WidgetMarketActionButton *m_action = nullptr;
    bool m_hovering = false;
};
