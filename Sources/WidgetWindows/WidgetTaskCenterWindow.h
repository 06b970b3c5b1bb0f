#pragma once

#include "Widgets/WidgetTaskRecord.h"
#include "WidgetWindows/TaskCenterServices.h"
#include "WidgetWindows/TaskDetailModel.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>

class HistoryEmptyView;
class InspectToastWindow;
class QLabel;
class QScrollArea;
class TaskActionButton;
class TaskCenterCellView;
class TaskCenterTitlebar;
class TaskGhostButton;
class TaskLineLabel;
class TaskPassthroughLabel;
class TaskPillBar;
class TaskPreviewView;
class TaskSearchBox;
class TaskTimelineRow;
class TrafficLightButton;
class TaskCenterListView;

// The one window that lists every widget run, newest first: a sidebar with refresh and clear buttons, search, four
// filter pills with counts and the list; a detail pane with the selected run's title, status, actions, source and
// result previews, timeline and properties; a frameless title bar with its own traffic lights. Designed at
// 1554 × 1012 points and laid out per axis from that design at any size (900 × 586 at least). It reaches the task
// manager, the task client and the controller only through `TaskCenterServices`, and refreshes on every change of
// the records. The controller keeps one; closing only hides it.
class WidgetTaskCenterWindow : public QWidget {
    Q_OBJECT
public:
    // Every service is needed: `TaskCenterServices::live()` with the controller's `openInInspect`.
    explicit WidgetTaskCenterWindow(TaskCenterServices services, QWidget *parent = nullptr);
    ~WidgetTaskCenterWindow() override;

    const TaskCenterServices &services() const { return m_services; }

    static constexpr QSize designSize{1554, 1012};
    static constexpr QSize minimumDesignSize{900, 586};

    // Re-reads the records and rebuilds the list, the counts, the selection and the detail pane.
    void refresh();
    // The frame a new window opens with: the design size, scaled down to fit the visible frame, centred on it.
    static QRect initialFrame(const QRect &visibleFrame);

    // The list side, as shown.
    const QList<WidgetTaskRecord> &visibleRecords() const { return m_visible; }
    std::optional<qsizetype> selectedRow() const { return m_selectedRow; }
    std::optional<WidgetTaskRecord> selected() const;
    void selectRow(std::optional<qsizetype> row);
    // The actions of the detail pane and the sidebar, as the buttons run them.
    void clearAll();
    void showSource();
    void cancelSelected();
    void retrySelected();
    void showInInspect();
    void copyResultURL();
    void revealSelected();
    void removeSelected();
    void openSelected();

    // The pieces tests and the gallery look at.
    TaskSearchBox *searchBox() const { return m_searchBox; }
    TaskPillBar *pills() const { return m_pills; }
    TaskGhostButton *refreshButton() const { return m_refreshButton; }
    TaskGhostButton *clearButton() const { return m_clearButton; }
    QLabel *countLabel() const;
    QString emptyListTitle() const;
    QString emptyListHint() const;
    bool isListShown() const;
    bool isEmptyDetailShown() const;
    QString detailTitle() const;
    QString detailStatus() const;
    QColor detailStatusColor() const;
    TaskPreviewView *sourcePreview() const { return m_sourcePreview; }
    TaskPreviewView *resultPreview() const { return m_resultPreview; }
    const QList<TaskTimelineRow *> &timelineRows() const { return m_timelineRows; }
    // Key, value, value colour and whether the row shows, for each of the six property rows.
    struct PropertyRow {
        QString key;
        QString value;
        QColor color;
        bool shown = false;
    };
    QList<PropertyRow> propertyRows() const;
    QList<TaskDetailModel::TaskAction> actionOrder() const { return m_actionOrder; }
    TaskActionButton *actionButton(TaskDetailModel::TaskAction action) const;
    QWidget *actionSeparator() const { return m_actionSeparator; }
    TaskCenterCellView *cell(qsizetype row) const;
    QWidget *listArea() const;
    InspectToastWindow *toast() const { return m_toast.get(); }
    // Every view's frame in the window's coordinates, named, for layout checks.
    QRect frameOf(const QWidget *view) const;
    QWidget *titlebar() const;
    QWidget *sidebar() const { return m_sidebar; }
    QWidget *timelinePanel() const { return m_timelinePanel; }
    QWidget *propertiesPanel() const { return m_propertiesPanel; }
    QList<QWidget *> propertyDividers() const { return m_propertyDividers; }
    void toggleZoom();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildUI();
    void layoutContent();
    void layoutActions(qreal X, qreal Y, qreal S);
    void updateEmptyStates();
    void updateDetail(const std::optional<WidgetTaskRecord> &record);
    void showResult(const WidgetTaskRecord &record);
    void setActions(const QList<TaskDetailModel::TaskAction> &actions);
    void reloadList();
    void copyURLToPasteboard(const QString &text);
    bool returnsText(const WidgetTaskRecord &record) const;
    void revealOutput(const QString &path);
    std::optional<QString> existingOutput(const std::optional<WidgetTaskRecord> &record) const;

    TaskCenterServices m_services;
    QList<WidgetTaskRecord> m_all;
    QList<WidgetTaskRecord> m_visible;
    std::optional<qsizetype> m_selectedRow;
    QRect m_savedFrame;
    bool m_zoomed = false;

    TaskCenterTitlebar *m_titlebar = nullptr;
    TaskPassthroughLabel *m_titleLabel = nullptr;
    TaskPassthroughLabel *m_countLabel = nullptr;
    QList<TrafficLightButton *> m_trafficLights;
    QWidget *m_sidebar = nullptr;
    QWidget *m_sidebarEdge = nullptr;
    TaskLineLabel *m_sidebarTitle = nullptr;
    TaskGhostButton *m_refreshButton = nullptr;
    TaskGhostButton *m_clearButton = nullptr;
    TaskSearchBox *m_searchBox = nullptr;
    TaskPillBar *m_pills = nullptr;
    QScrollArea *m_scroll = nullptr;
    TaskCenterListView *m_list = nullptr;
    QList<TaskCenterCellView *> m_cells;
    TaskPassthroughLabel *m_emptyListTitle = nullptr;
    TaskPassthroughLabel *m_emptyListHint = nullptr;
    QWidget *m_detail = nullptr;
    TaskLineLabel *m_detailTitle = nullptr;
    TaskLineLabel *m_detailStatus = nullptr;
    QHash<int, TaskActionButton *> m_actionButtons;
    QWidget *m_actionSeparator = nullptr;
    QList<TaskDetailModel::TaskAction> m_actionOrder;
    TaskPreviewView *m_sourcePreview = nullptr;
    TaskPreviewView *m_resultPreview = nullptr;
    QWidget *m_timelinePanel = nullptr;
    TaskLineLabel *m_timelineTitle = nullptr;
    QList<TaskTimelineRow *> m_timelineRows;
    QWidget *m_propertiesPanel = nullptr;
    TaskLineLabel *m_propertiesTitle = nullptr;
    QList<TaskLineLabel *> m_propertyKeys;
    QList<TaskLineLabel *> m_propertyValues;
    QList<QWidget *> m_propertyDividers;
    HistoryEmptyView *m_emptyDetail = nullptr;
    std::unique_ptr<InspectToastWindow> m_toast;
};
