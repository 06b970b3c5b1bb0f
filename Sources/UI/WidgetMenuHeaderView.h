#pragma once

#include <QWidget>

// The heading row of a widget menu: the section title on the left, the unit "pts/task" on the right. Given the
// top 32 points of the menu. Never takes a click.
class WidgetMenuHeaderView : public QWidget {
    Q_OBJECT
public:
    explicit WidgetMenuHeaderView(const QString &title, QWidget *parent = nullptr);
    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
};
