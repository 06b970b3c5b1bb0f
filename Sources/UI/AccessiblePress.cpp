#include "UI/AccessiblePress.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QWidget>

namespace {

QHash<const QObject *, AccessiblePress::Behaviour> &behaviours()
{
    static QHash<const QObject *, AccessiblePress::Behaviour> registered;
    return registered;
}

class PressableAccessible : public QAccessibleWidget {
public:
    PressableAccessible(QWidget *control, const AccessiblePress::Behaviour &behaviour)
        : QAccessibleWidget(control, behaviour.role)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const AccessiblePress::Behaviour *behaviour = find();
        if (!behaviour)
            return state;
        if (behaviour->isAvailable && !behaviour->isAvailable())
            state.disabled = true;
        if (behaviour->isChecked) {
            state.checkable = true;
            state.checked = behaviour->isChecked();
            if (behaviour->role == QAccessible::PageTab)
                state.selected = state.checked;
        }
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        const AccessiblePress::Behaviour *behaviour = find();
        if (kind == QAccessible::Description && behaviour && behaviour->shownValue)
            return behaviour->shownValue();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override
    {
        const AccessiblePress::Behaviour *behaviour = find();
        if (!behaviour)
            return QAccessibleWidget::actionNames();
        return behaviour->isChecked && behaviour->role != QAccessible::PageTab
                   ? QStringList{pressAction(), toggleAction()}
                   : QStringList{pressAction()};
    }

    void doAction(const QString &actionName) override
    {
        const AccessiblePress::Behaviour *behaviour = find();
        if (!behaviour || (actionName != pressAction() && actionName != toggleAction())) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        if (!widget()->isEnabled() || (behaviour->isAvailable && !behaviour->isAvailable()) || !behaviour->press)
            return;
        // A copy: the press may close the control's window and delete the control with its behaviour.
        const std::function<void()> press = behaviour->press;
        press();
    }

private:
    const AccessiblePress::Behaviour *find() const
    {
        const auto found = behaviours().constFind(object());
        return found == behaviours().constEnd() ? nullptr : &found.value();
    }
};

QAccessibleInterface *pressableInterface(const QString &, QObject *object)
{
    const auto found = behaviours().constFind(object);
    if (found == behaviours().constEnd() || !object->isWidgetType())
        return nullptr;
    return new PressableAccessible(static_cast<QWidget *>(object), found.value());
}

} // namespace

namespace AccessiblePress {

void make(QWidget *control, Behaviour behaviour)
{
    static const bool installed = [] {
        QAccessible::installFactory(pressableInterface);
        return true;
    }();
    Q_UNUSED(installed);
    const bool known = behaviours().contains(control);
    behaviours().insert(control, std::move(behaviour));
    if (!known)
        QObject::connect(control, &QObject::destroyed, [control] { behaviours().remove(control); });
    // Qt makes and keeps a widget's interface at the first change it reports (setting its name does), whether or
    // not anything reads it: a plain one made before now is dropped, so the next reader gets this one.
    QAccessibleInterface *existing = QAccessible::queryAccessibleInterface(control);
    if (existing && !dynamic_cast<PressableAccessible *>(existing))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

} // namespace AccessiblePress
