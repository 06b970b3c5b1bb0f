#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// What the window adapters share: a port that owns its window and reports the window's real close.
namespace WindowAdapterSupport {

// Calls `closed` when the window has really closed: a close event the window accepted leaves it hidden.
class CloseWatcher : public QObject {
public:
    CloseWatcher(QWidget *window, std::function<void()> closed)
        : QObject(window)
        , m_window(window)
        , m_closed(std::move(closed))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            QPointer<QWidget> window = m_window;
            auto closed = m_closed;
            QTimer::singleShot(0, this, [window, closed] {
                if (window && !window->isVisible())
                    closed();
            });
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_closed;
};

// Calls a port's callback when the controller has set it.
template <typename F, typename... A>
void forward(const F &callback, const A &...arguments)
{
    if (callback)
        callback(arguments...);
}

// A window the port owns: deleted with the port.
template <typename Port, typename Window>
class OwnedWindow : public Port {
public:
    // A window that reports its own closes does not need them watched.
    explicit OwnedWindow(Window *window, bool watchCloses = true)
        : m_window(window)
    {
        if (!watchCloses)
            return;
        new CloseWatcher(window, [this] {
            if (this->onClose)
                this->onClose();
        });
    }
    ~OwnedWindow() override { delete m_window.data(); }
    QWidget *window() const override { return m_window; }
    Window *get() const { return m_window; }

private:
    QPointer<Window> m_window;
};

} // namespace WindowAdapterSupport
