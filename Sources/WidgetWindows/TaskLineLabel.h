#pragma once

#include <QLabel>

// A one-line label of the task center that cuts its text at the tail to fit, again after every resize or font
// change, and keeps the whole text.
class TaskLineLabel : public QLabel {
    Q_OBJECT
public:
    explicit TaskLineLabel(QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();

    QString m_full;
};
