#include "UI/ChildWindowFollower.h"

#include <QEvent>
#include <QMetaObject>
#include <QWidget>
#include <QWindow>

ChildWindowFollower::ChildWindowFollower(QWidget *child)
    : QObject(child)
    , m_child(child)
{
}

ChildWindowFollower::~ChildWindowFollower()
{
    if (m_parent)
        m_parent->removeEventFilter(this);
}

void ChildWindowFollower::attachTo(QWidget *parent)
{
    if (m_parent == parent)
        return;
    detach();
    if (!parent)
        return;
    m_parent = parent->window();
    // A transient window is kept above its parent by the window manager; moving, hiding and closing with it are
    // followed by hand, since X11 has no attached child windows.
    m_child->winId();
    if (QWindow *handle = m_child->windowHandle()) {
        m_parent->winId();
        handle->setTransientParent(m_parent->windowHandle());
    }
    m_parentOrigin = m_parent->frameGeometry().topLeft();
    m_parent->installEventFilter(this);
}

void ChildWindowFollower::detach()
{
    if (!m_parent)
        return;
    m_parent->removeEventFilter(this);
    m_parent = nullptr;
    if (QWindow *handle = m_child->windowHandle())
        handle->setTransientParent(nullptr);
}

bool ChildWindowFollower::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_parent)
        return false;
    switch (event->type()) {
    case QEvent::Move: {
        const QPoint origin = m_parent->frameGeometry().topLeft();
        if (m_child->isVisible())
            m_child->move(m_child->pos() + (origin - m_parentOrigin));
        m_parentOrigin = origin;
        break;
    }
    case QEvent::Hide:
        m_child->hide();
        break;
    case QEvent::Close:
        // The parent may still refuse the close; only one that went through closes the child.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_parent && !m_parent->isVisible())
                    m_child->close();
            },
            Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return false;
}
