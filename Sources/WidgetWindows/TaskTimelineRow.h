#pragma once

#include "WidgetWindows/TaskDetailModel.h"

#include <QString>
#include <QWidget>

#include <optional>

// One step of the task center's timeline, designed at 556 × 74 points and scaled per axis: a coloured mark (with a
// halo while active or failed), a connector down to the next step, the title, a detail line and a time.
class TaskTimelineRow : public QWidget {
    Q_OBJECT
public:
    TaskTimelineRow(const QString &title, const QString &detail, bool showsConnector, QWidget *parent = nullptr);

    // `detail` none: the step's own default detail.
    void configure(TaskDetailModel::StepState state, const QString &time, const std::optional<QString> &detail);

    TaskDetailModel::StepState state() const { return m_state; }
    QColor markColor() const;
    bool showsHalo() const;
    bool showsConnector() const { return m_showsConnector; }
    QString title() const { return m_title; }
    QString detail() const { return m_detail; }
    QString time() const { return m_time; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_defaultDetail;
    QString m_detail;
    QString m_time;
    bool m_showsConnector = false;
    TaskDetailModel::StepState m_state = TaskDetailModel::StepState::pending;
};
