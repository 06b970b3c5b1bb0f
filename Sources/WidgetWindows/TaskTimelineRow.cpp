#include "WidgetWindows/TaskTimelineRow.h"

#include "UI/PanelStyle.h"
#include "UI/TextDrawing.h"

#include <QPainter>

using TaskDetailModel::StepState;

TaskTimelineRow::TaskTimelineRow(const QString &title, const QString &detail, bool showsConnector, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_defaultDetail(detail)
    , m_detail(detail)
    , m_showsConnector(showsConnector)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Drawn, not built of labels: a screen reader hears the step by its title and its detail (a failure's reason).
    setAccessibleName(m_title);
    setAccessibleDescription(m_detail);
}

void TaskTimelineRow::configure(StepState state, const QString &time, const std::optional<QString> &detail)
{
    m_state = state;
    m_time = time;
    m_detail = detail.value_or(m_defaultDetail);
    setAccessibleDescription(m_detail);
    update();
}

QColor TaskTimelineRow::markColor() const
{
    switch (m_state) {
    case StepState::done:
        return PanelStyle::success();
    case StepState::active:
        return PanelStyle::accent();
    case StepState::failed:
        return PanelStyle::failure();
    case StepState::pending:
    case StepState::inactive:
        break;
    }
    return PanelStyle::textTertiary();
}

bool TaskTimelineRow::showsHalo() const
{
    return m_state == StepState::active || m_state == StepState::failed;
}

void TaskTimelineRow::paintEvent(QPaintEvent *)
{
    if (width() <= 0 || height() <= 0)
        return;
    const qreal sx = width() / 556.0;
    const qreal sy = height() / 74.0;
    const qreal s = std::min(sx, sy);
    auto design = [&](qreal x, qreal y, qreal w, qreal h) { return QRectF(x * sx, y * sy, w * sx, h * sy); };
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_showsConnector)
        p.fillRect(QRectF(34 * sx, 20 * sy, std::max<qreal>(s, 1), 52 * sy), PanelStyle::inspectLine());
    const QColor color = markColor();
    p.setPen(Qt::NoPen);
    if (showsHalo()) {
        p.setBrush(PanelStyle::withAlpha(color, 0.14));
        p.drawRoundedRect(design(23, 0, 24, 24), 12 * s, 12 * s);
    }
    p.setBrush(color);
    p.drawRoundedRect(design(28, 5, 14, 14), 7 * s, 7 * s);
    TextDrawing::drawLine(p, design(58, 2, 360, 16), m_title, PanelStyle::inspectFont(13 * s, QFont::Medium),
                          PanelStyle::textPrimary());
    TextDrawing::drawLine(p, design(58, 24, 360, 14), m_detail, PanelStyle::inspectFont(11 * s, QFont::Normal),
                          PanelStyle::textTertiary());
    TextDrawing::drawLine(p, design(430, 5, 110, 14), m_time, PanelStyle::inspectFont(11 * s, QFont::Normal),
                          PanelStyle::textTertiary(), Qt::AlignRight);
}
