#include "WidgetWindows/WidgetTaskCenterWindow.h"

#include "Core/LanguageService.h"
#include "Core/ScreenManager.h"
#include "Platform/WindowHints.h"
#include "Platform/WorkArea.h"
#include "UI/HistoryEmptyView.h"
#include "UI/HistoryStyle.h"
#include "UI/InspectToastWindow.h"
#include "UI/PanelStyle.h"
#include "UI/RoundedWindowShape.h"
#include "UI/TrafficLightButton.h"
#include "WidgetWindows/TaskActionButton.h"
#include "WidgetWindows/TaskCenterCellView.h"
#include "WidgetWindows/TaskCenterList.h"
#include "WidgetWindows/TaskGhostButton.h"
#include "WidgetWindows/TaskLineLabel.h"
#include "WidgetWindows/TaskPillBar.h"
#include "WidgetWindows/TaskPreviewView.h"
#include "WidgetWindows/TaskSearchBox.h"
#include "WidgetWindows/TaskTimelineRow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

using TaskDetailModel::TaskAction;

namespace {

QString localized(const char *key)
{
    return LanguageService::tr(key);
}

// A plain painted box: a fill, an optional border and corner radius (the sidebar, the panels, the rules).
class FillView : public QWidget {
public:
    FillView(const QColor &fill, QWidget *parent, const QColor &border = Qt::transparent, qreal radius = 0)
        : QWidget(parent)
        , m_fill(fill)
        , m_border(border)
        , m_radius(radius)
    {
    }
    void setRadius(qreal radius)
    {
        m_radius = radius;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (m_radius <= 0 && m_border.alpha() == 0) {
            p.fillRect(rect(), m_fill);
            return;
        }
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
        p.fillPath(path, m_fill);
        if (m_border.alpha() > 0)
            p.strokePath(path, QPen(m_border, 1));
    }

private:
    QColor m_fill;
    QColor m_border;
    qreal m_radius = 0;
};

void styleLabel(QLabel *label, qreal size, QFont::Weight weight, const QColor &color, Qt::Alignment alignment)
{
    label->setFont(PanelStyle::inspectFont(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setTextFormat(Qt::PlainText);
}

void setFontSize(QLabel *label, qreal size, QFont::Weight weight)
{
    label->setFont(PanelStyle::inspectFont(size, weight));
}

} // namespace

// The list of runs: one cell per visible run, 82 design points high and 10 apart. A press below the last row
// clears the selection.
class TaskCenterListView : public QWidget {
public:
    explicit TaskCenterListView(QWidget *parent)
        : QWidget(parent)
    {
    }
    std::function<void()> onEmptyClick;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (onEmptyClick)
            onEmptyClick();
    }
};

WidgetTaskCenterWindow::WidgetTaskCenterWindow(TaskCenterServices services, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_services(std::move(services))
{
    setWindowTitle(localized("Tasks"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(minimumDesignSize);
    new RoundedWindowShape(this, 16);
    QScreen *screen = ScreenManager::screenForMouseLocation(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    setGeometry(initialFrame(screen ? WorkArea::of(screen) : QRect(QPoint(0, 0), designSize)));
    buildUI();
    WindowHints::setAspectRatio(this, QSizeF(designSize));
    WindowHints::setOnAllDesktops(this, true);
    refresh();
    if (m_services.observe) {
        QPointer<WidgetTaskCenterWindow> self(this);
        m_services.observe(this, [self] {
            if (self)
                self->refresh();
        });
    }
}

WidgetTaskCenterWindow::~WidgetTaskCenterWindow() = default;

QRect WidgetTaskCenterWindow::initialFrame(const QRect &visibleFrame)
{
    const qreal scale = std::min({visibleFrame.width() / qreal(designSize.width()),
                                  visibleFrame.height() / qreal(designSize.height()), 1.0});
    const QSizeF size = QSizeF(designSize) * scale;
    return ScreenManager::centerFrame(size, QRectF(visibleFrame)).toRect();
}

void WidgetTaskCenterWindow::buildUI()
{
    m_toast = std::make_unique<InspectToastWindow>();

    m_titlebar = new TaskCenterTitlebar(this);
    m_titlebar->onZoom = [this] { toggleZoom(); };
    m_titleLabel = new TaskPassthroughLabel(localized("Task Center"), m_titlebar);
    styleLabel(m_titleLabel, 13, QFont::DemiBold, PanelStyle::textPrimary(), Qt::AlignHCenter);
    m_countLabel = new TaskPassthroughLabel(QString(), m_titlebar);
    styleLabel(m_countLabel, 11, QFont::Normal, PanelStyle::textTertiary(), Qt::AlignHCenter);
    const QList<std::pair<QColor, std::function<void()>>> lights{
        {QColor(0xED, 0x6A, 0x5E), [this] { close(); }},
        {QColor(0xF4, 0xBF, 0x4F), [this] { showMinimized(); }},
        {QColor(0x61, 0xC5, 0x54), [this] { toggleZoom(); }},
    };
    for (const auto &[color, action] : lights)
        m_trafficLights.append(new TrafficLightButton(color, action, m_titlebar));

    m_sidebar = new FillView(QColor(0x0E, 0x0F, 0x13), this);
    m_sidebarEdge = new FillView(HistoryStyle::hairline(), m_sidebar);
    m_sidebarTitle = new TaskLineLabel(m_sidebar);
    m_sidebarTitle->setFullText(localized("Tasks"));
    styleLabel(m_sidebarTitle, 17, QFont::DemiBold, PanelStyle::textPrimary(), Qt::AlignLeft);
    QPointer<WidgetTaskCenterWindow> self(this);
    m_refreshButton = new TaskGhostButton(QStringLiteral("TaskIconRefresh"), PanelStyle::textPrimary(), false, [self] {
        if (self)
            self->refresh();
    }, m_sidebar);
    m_clearButton = new TaskGhostButton(QStringLiteral("HistoryClear"), PanelStyle::failure(), true, [self] {
        if (self)
            self->clearAll();
    }, m_sidebar);
    for (auto [button, text] : {std::pair{m_refreshButton, localized("Refresh")}, std::pair{m_clearButton, localized("Clear Finished")}}) {
        button->setToolTip(text);
        button->setAccessibleName(text);
    }
    m_searchBox = new TaskSearchBox(m_sidebar);
    m_searchBox->onChange = [self] {
        if (self)
            self->refresh();
    };
    m_pills = new TaskPillBar({localized("All"), localized("Running"), localized("Done"), localized("Failed")}, m_sidebar);
    m_pills->onSelect = [self](int index) {
        if (!self)
            return;
        self->m_pills->setSelectedSegment(index);
        self->refresh();
    };
    m_scroll = new QScrollArea(m_sidebar);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new TaskCenterListView(m_scroll);
    m_list->onEmptyClick = [self] {
        if (self)
            self->selectRow(std::nullopt);
    };
    m_scroll->setWidget(m_list);
    m_emptyListTitle = new TaskPassthroughLabel(QString(), m_sidebar);
    styleLabel(m_emptyListTitle, 14, QFont::Medium, PanelStyle::textSecondary(), Qt::AlignHCenter);
    m_emptyListHint = new TaskPassthroughLabel(QString(), m_sidebar);
    styleLabel(m_emptyListHint, 12, QFont::Normal, PanelStyle::textTertiary(), Qt::AlignHCenter);
    m_emptyListHint->setWordWrap(true);

    m_detail = new FillView(HistoryStyle::background(), this);
    m_detailTitle = new TaskLineLabel(m_detail);
    m_detailTitle->setFullText(localized("Select a task"));
    styleLabel(m_detailTitle, 18, QFont::DemiBold, PanelStyle::textPrimary(), Qt::AlignLeft);
    m_detailStatus = new TaskLineLabel(m_detail);
    styleLabel(m_detailStatus, 12, QFont::Medium, PanelStyle::accent(), Qt::AlignLeft);

    m_actionSeparator = new FillView(QColor::fromRgbF(1, 1, 1, 0.12f), m_detail);
    m_actionSeparator->hide();
    struct ActionSpec {
        TaskAction action;
        const char *label;
        const char *icon;
        TaskActionButton::Style style;
        void (WidgetTaskCenterWindow::*run)();
    };
    const ActionSpec specs[] = {
        {TaskAction::showSource, "Show Source", "HistoryFocus", TaskActionButton::Style::ghost,
         &WidgetTaskCenterWindow::showSource},
        {TaskAction::cancel, "Cancel", "TaskIconCancel", TaskActionButton::Style::danger,
         &WidgetTaskCenterWindow::cancelSelected},
        {TaskAction::inspect, "Show in Image Inspect", "HistoryFocus", TaskActionButton::Style::ghost,
         &WidgetTaskCenterWindow::showInInspect},
        {TaskAction::copyURL, "Copy URL", "ToastCopy", TaskActionButton::Style::ghost,
         &WidgetTaskCenterWindow::copyResultURL},
        {TaskAction::reveal, "Reveal in Finder", "HistoryFolder", TaskActionButton::Style::ghost,
         &WidgetTaskCenterWindow::revealSelected},
        {TaskAction::retry, "Retry", "TaskIconRetry", TaskActionButton::Style::primary,
         &WidgetTaskCenterWindow::retrySelected},
        {TaskAction::remove, nullptr, "HistoryClear", TaskActionButton::Style::danger,
         &WidgetTaskCenterWindow::removeSelected},
    };
    for (const ActionSpec &spec : specs) {
        const QString text = spec.label ? localized(spec.label) : localized("Remove Record");
        auto run = spec.run;
        auto *button = new TaskActionButton(spec.label ? std::optional<QString>(text) : std::nullopt,
                                            QString::fromLatin1(spec.icon), spec.style, [self, run] {
                                                if (self)
                                                    (self.data()->*run)();
                                            }, m_detail);
        button->setToolTip(text);
        button->setAccessibleName(text);
        button->hide();
        m_actionButtons.insert(int(spec.action), button);
    }

    m_sourcePreview = new TaskPreviewView(localized("Source"), m_detail);
    m_resultPreview = new TaskPreviewView(localized("Waiting for result"), m_detail);

    m_timelinePanel = new FillView(QColor(0x10, 0x11, 0x15), m_detail, PanelStyle::inspectLine(), 12);
    m_timelineTitle = new TaskLineLabel(m_timelinePanel);
    m_timelineTitle->setFullText(localized("Timeline"));
    styleLabel(m_timelineTitle, 13, QFont::DemiBold, PanelStyle::textPrimary(), Qt::AlignLeft);
    const struct {
        const char *title;
        const char *detail;
    } steps[] = {{"Task submitted", "Client uploaded the source image"},
                 {"Worker claimed", "GPU worker"},
                 {"Processing", "Polling every 2 seconds"},
                 {"Download result", "Waiting for output file"}};
    for (int i = 0; i < 4; ++i)
        m_timelineRows.append(new TaskTimelineRow(localized(steps[i].title), localized(steps[i].detail), i < 3, m_timelinePanel));

    m_propertiesPanel = new FillView(QColor(0x10, 0x11, 0x15), m_detail, PanelStyle::inspectLine(), 12);
    m_propertiesTitle = new TaskLineLabel(m_propertiesPanel);
    m_propertiesTitle->setFullText(localized("Task Details"));
    styleLabel(m_propertiesTitle, 13, QFont::DemiBold, PanelStyle::textPrimary(), Qt::AlignLeft);
    for (const char *key : {"Widget", "Input", "Worker", "Progress", "Polling", "Failure reason"}) {
        auto *keyLabel = new TaskLineLabel(m_propertiesPanel);
        keyLabel->setFullText(localized(key));
        styleLabel(keyLabel, 13, QFont::Medium, PanelStyle::textTertiary(), Qt::AlignLeft);
        auto *valueLabel = new TaskLineLabel(m_propertiesPanel);
        valueLabel->setFullText(QStringLiteral("—"));
        styleLabel(valueLabel, 13, QFont::Normal, PanelStyle::textPrimary(), Qt::AlignLeft);
        m_propertyKeys.append(keyLabel);
        m_propertyValues.append(valueLabel);
        m_propertyDividers.append(new FillView(PanelStyle::inspectLine(), m_propertiesPanel));
    }

    m_emptyDetail = new HistoryEmptyView(m_detail);
    m_emptyDetail->raise();
    layoutContent();
}

void WidgetTaskCenterWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal S = std::min(width() / qreal(designSize.width()), height() / qreal(designSize.height()));
    const qreal border = std::max<qreal>(S, 1);
    QPainterPath path;
    const qreal radius = 16 * S;
    path.addRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), radius, radius);
    p.fillPath(path, HistoryStyle::background());
    p.strokePath(path, QPen(QColor::fromRgbF(1, 1, 1, 0.12f), border));
}

void WidgetTaskCenterWindow::resizeEvent(QResizeEvent *)
{
    layoutContent();
}

void WidgetTaskCenterWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    layoutContent();
}

void WidgetTaskCenterWindow::toggleZoom()
{
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = WorkArea::of(screen);
    // Toggled by a flag, not by comparing frames: the window manager may keep the zoomed window a little off the
    // free area (the aspect hint included).
    if (m_zoomed && m_savedFrame.isValid()) {
        m_zoomed = false;
        setGeometry(m_savedFrame);
        return;
    }
    m_zoomed = true;
    m_savedFrame = geometry();
    setGeometry(available);
}

// Every frame comes from the 1554 × 1012 design: x and widths scale by X, y and heights by Y, fonts and radii by
// the smaller S; rules never get thinner than one point.
void WidgetTaskCenterWindow::layoutContent()
{
    const qreal W = width();
    const qreal H = height();
    if (W <= 0 || H <= 0 || !m_titlebar)
        return;
    const qreal X = W / designSize.width();
    const qreal Y = H / designSize.height();
    const qreal S = std::min(X, Y);
    auto frame = [&](QWidget *view, qreal x, qreal y, qreal w, qreal h) {
        view->setGeometry(QRectF(x * X, y * Y, w * X, h * Y).toRect());
    };
    if (auto *shape = findChild<RoundedWindowShape *>())
        shape->setCornerRadius(16 * S);

    m_titlebar->setGeometry(QRectF(0, 0, W, 52 * Y).toRect());
    for (int i = 0; i < m_trafficLights.size(); ++i)
        frame(m_trafficLights[i], 20 + 20 * i, 18, 12, 12);
    m_titleLabel->setGeometry(QRectF(0, 12 * Y, W, 16 * Y).toRect());
    setFontSize(m_titleLabel, 13 * S, QFont::DemiBold);
    m_countLabel->setGeometry(QRectF(0, 31 * Y, W, 14 * Y).toRect());
    setFontSize(m_countLabel, 11 * S, QFont::Normal);

    m_sidebar->setGeometry(QRectF(0, 52 * Y, 360 * X, H - 52 * Y).toRect());
    m_detail->setGeometry(QRectF(360 * X, 52 * Y, W - 360 * X, H - 52 * Y).toRect());
    m_sidebarEdge->setGeometry(QRectF(359 * X, 0, std::max<qreal>(X, 1), 960 * Y).toRect());
    frame(m_sidebarTitle, 24, 22, 200, 21);
    setFontSize(m_sidebarTitle, 17 * S, QFont::DemiBold);
    frame(m_refreshButton, 264, 16, 32, 32);
    m_refreshButton->setUiScale(S);
    frame(m_clearButton, 304, 16, 32, 32);
    m_clearButton->setUiScale(S);
    frame(m_searchBox, 24, 68, 312, 36);
    m_searchBox->setUiScale(S);
    frame(m_pills, 24, 118, 312, 30);
    m_pills->setUiScale(S);
    frame(m_scroll, 14, 166, 332, 782);
    frame(m_emptyListTitle, 0, 300, 360, 18);
    setFontSize(m_emptyListTitle, 14 * S, QFont::Medium);
    frame(m_emptyListHint, 40, 328, 280, 34);
    setFontSize(m_emptyListHint, 12 * S, QFont::Normal);
    reloadList();

    frame(m_detailTitle, 32, 26, 600, 22);
    setFontSize(m_detailTitle, 18 * S, QFont::DemiBold);
    frame(m_detailStatus, 32, 54, 700, 15);
    setFontSize(m_detailStatus, 12 * S, QFont::Medium);
    layoutActions(X, Y, S);
    frame(m_sourcePreview, 32, 100, 556, 360);
    frame(m_resultPreview, 606, 100, 556, 360);
    frame(m_timelinePanel, 32, 490, 556, 400);
    static_cast<FillView *>(m_timelinePanel)->setRadius(12 * S);
    frame(m_propertiesPanel, 606, 490, 556, 400);
    static_cast<FillView *>(m_propertiesPanel)->setRadius(12 * S);
    frame(m_timelineTitle, 24, 20, 200, 16);
    setFontSize(m_timelineTitle, 13 * S, QFont::DemiBold);
    for (int i = 0; i < m_timelineRows.size(); ++i)
        frame(m_timelineRows[i], 0, 58 + 72 * i, 556, 74);
    frame(m_propertiesTitle, 24, 20, 300, 16);
    setFontSize(m_propertiesTitle, 13 * S, QFont::DemiBold);
    for (int i = 0; i < m_propertyKeys.size(); ++i) {
        frame(m_propertyKeys[i], 36, 60 + 38 * i, 130, 16);
        setFontSize(m_propertyKeys[i], 13 * S, QFont::Medium);
        frame(m_propertyValues[i], 174, 60 + 38 * i, 220, 16);
        setFontSize(m_propertyValues[i], 13 * S, QFont::Normal);
        m_propertyDividers[i]->setGeometry(
            QRectF(36 * X, (90 + 38 * i) * Y, 362 * X, std::max<qreal>(std::max<qreal>(S, 1) * Y, 1)).toRect());
    }
    m_emptyDetail->setGeometry(QRectF(0, 0, m_detail->width(), std::max<qreal>(m_detail->height() - 40 * Y, 0)).toRect());

    // Clearing needs at least one run that is not active.
    const bool clearable = std::any_of(m_all.begin(), m_all.end(),
                                       [](const WidgetTaskRecord &record) { return !isActive(record.phase); });
    m_clearButton->setButtonEnabled(clearable);
}

// The action row grows leftwards from the pane's right margin (design x 1162): buttons 8 apart, the rule with 6
// before and 14 after it. Labels are measured at the design size.
void WidgetTaskCenterWindow::layoutActions(qreal X, qreal Y, qreal S)
{
    qreal x = 1162;
    for (auto it = m_actionOrder.crbegin(); it != m_actionOrder.crend(); ++it) {
        if (*it == TaskAction::separator) {
            x -= 13;
            m_actionSeparator->setGeometry(QRectF((x + 6) * X, 30 * Y, std::max<qreal>(X, 1), 24 * Y).toRect());
            continue;
        }
        TaskActionButton *button = m_actionButtons.value(int(*it));
        if (!button)
            continue;
        button->setUiScale(S);
        const qreal w = button->designWidth();
        x -= w;
        button->setGeometry(QRectF(x * X, 24 * Y, w * X, 36 * Y).toRect());
        x -= 8;
    }
}

void WidgetTaskCenterWindow::reloadList()
{
    if (!m_list)
        return;
    while (m_cells.size() < m_visible.size()) {
        auto *cell = new TaskCenterCellView(m_list);
        const qsizetype row = m_cells.size();
        QPointer<WidgetTaskCenterWindow> self(this);
        cell->onClick = [self, row] {
            if (self)
                self->selectRow(row);
        };
        cell->onDoubleClick = [self, row] {
            if (!self)
                return;
            self->selectRow(row);
            self->openSelected();
        };
        m_cells.append(cell);
    }
    const qreal Y = height() / qreal(designSize.height());
    const int rowHeight = std::max(1, int(std::lround(82 * Y)));
    const int spacing = int(std::lround(10 * Y));
    const int width = std::max(1, m_scroll->viewport()->width());
    for (qsizetype i = 0; i < m_cells.size(); ++i) {
        TaskCenterCellView *cell = m_cells[i];
        if (i >= m_visible.size()) {
            cell->hide();
            continue;
        }
        cell->setGeometry(0, int(i * (rowHeight + spacing)), width, rowHeight);
        cell->show();
    }
    const int contentHeight = int(m_visible.size() * (rowHeight + spacing));
    m_list->resize(width, std::max(contentHeight, m_scroll->viewport()->height()));
}

void WidgetTaskCenterWindow::refresh()
{
    m_all = m_services.records ? m_services.records() : QList<WidgetTaskRecord>();
    std::optional<QUuid> previous;
    if (const std::optional<WidgetTaskRecord> record = selected())
        previous = record->id;
    m_visible = TaskCenterList::visibleRecords(m_all, m_pills->selectedSegment(), m_searchBox->query());
    const std::array<qsizetype, 4> counts = TaskCenterList::pillCounts(m_all);
    m_pills->setCounts({counts.begin(), counts.end()});
    if (m_all.isEmpty())
        m_countLabel->setText(TaskDetailModel::fill(localized("%d tasks"), {QStringLiteral("0")}));
    else
        m_countLabel->setText(TaskDetailModel::fill(
            localized("%d tasks  •  %d running"),
            {QString::number(m_all.size()), QString::number(m_services.activeCount ? m_services.activeCount() : 0)}));
    m_selectedRow = TaskCenterList::selectedRow(m_visible, previous);
    reloadList();
    for (qsizetype i = 0; i < m_visible.size(); ++i)
        m_cells[i]->configure(m_visible.at(i), m_selectedRow == i);
    updateEmptyStates();
    updateDetail(selected());
    layoutContent();
}

std::optional<WidgetTaskRecord> WidgetTaskCenterWindow::selected() const
{
    if (!m_selectedRow || *m_selectedRow < 0 || *m_selectedRow >= m_visible.size())
        return std::nullopt;
    return m_visible.at(*m_selectedRow);
}

void WidgetTaskCenterWindow::selectRow(std::optional<qsizetype> row)
{
    if (row && (*row < 0 || *row >= m_visible.size()))
        row.reset();
    const std::optional<qsizetype> previous = m_selectedRow;
    m_selectedRow = row;
    for (std::optional<qsizetype> changed : {previous, row})
        if (changed && *changed < m_visible.size())
            m_cells[*changed]->configure(m_visible.at(*changed), m_selectedRow == changed);
    updateDetail(selected());
}

void WidgetTaskCenterWindow::updateEmptyStates()
{
    const bool empty = m_visible.isEmpty();
    m_scroll->setVisible(!empty);
    m_emptyListTitle->setVisible(empty);
    m_emptyListHint->setVisible(empty);
    if (empty && !m_all.isEmpty()) {
        m_emptyListTitle->setText(localized("No matching tasks"));
        m_emptyListHint->setText(localized("Try a different search or filter."));
    } else if (empty) {
        m_emptyListTitle->setText(localized("No tasks yet"));
        m_emptyListHint->setText(localized("Run a Widget on an image and it will show up here."));
    }
    m_emptyDetail->setVisible(empty);
    if (empty) {
        m_emptyDetail->icon = QStringLiteral("TaskIconTasks");
        m_emptyDetail->heading = localized("Select a task");
        m_emptyDetail->detail = localized("Its progress, result and timeline appear here.");
        m_emptyDetail->update();
    }
    for (QWidget *view : {static_cast<QWidget *>(m_detailTitle), static_cast<QWidget *>(m_detailStatus),
                          static_cast<QWidget *>(m_sourcePreview), static_cast<QWidget *>(m_resultPreview),
                          m_timelinePanel, m_propertiesPanel})
        view->setVisible(!empty);
}

QLabel *WidgetTaskCenterWindow::countLabel() const
{
    return m_countLabel;
}

QString WidgetTaskCenterWindow::emptyListTitle() const
{
    return m_emptyListTitle->isHidden() ? QString() : m_emptyListTitle->text();
}

QString WidgetTaskCenterWindow::emptyListHint() const
{
    return m_emptyListHint->isHidden() ? QString() : m_emptyListHint->text();
}

bool WidgetTaskCenterWindow::isListShown() const
{
    return !m_scroll->isHidden();
}

bool WidgetTaskCenterWindow::isEmptyDetailShown() const
{
    return !m_emptyDetail->isHidden();
}

QWidget *WidgetTaskCenterWindow::titlebar() const
{
    return m_titlebar;
}

QWidget *WidgetTaskCenterWindow::listArea() const
{
    return m_list;
}

TaskCenterCellView *WidgetTaskCenterWindow::cell(qsizetype row) const
{
    return row >= 0 && row < m_visible.size() ? m_cells.at(row) : nullptr;
}

QRect WidgetTaskCenterWindow::frameOf(const QWidget *view) const
{
    return QRect(view->mapTo(this, QPoint(0, 0)), view->size());
}
