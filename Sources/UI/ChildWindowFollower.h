#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

// Makes one top-level window a child window of another, as far as X11 allows: the window manager keeps it above
// its parent (a transient window), and it moves by the parent's offset, hides when the parent hides and closes
// when the parent closes. The follower belongs to the child (created with it as QObject parent); the child's
// ownership does not change.
class ChildWindowFollower : public QObject {
    Q_OBJECT
public:
    explicit ChildWindowFollower(QWidget *child);
    ~ChildWindowFollower() override;

    // Follows `parent` from now on (nullptr detaches). Attaching to another parent detaches from the first.
    void attachTo(QWidget *parent);
    void detach();
    QWidget *parentWindow() const { return m_parent; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_child = nullptr;
    QPointer<QWidget> m_parent;
    QPoint m_parentOrigin;
};
