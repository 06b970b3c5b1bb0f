#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>

class QEvent;

// Gives the allocator's free memory back to the system once one of the program's windows has closed and the
// program has been quiet for a moment: a window's pictures, pages and texts are freed as it closes, but the heaps
// of the threads that decoded and read them keep those pages until asked (AllocatorSettings). The controller
// makes one and watches every window through the application's event filter. Main thread.
class MemoryGiveBack : public QObject {
public:
    explicit MemoryGiveBack(QObject *parent = nullptr);

    // Asks for a give-back `quietMs` from now; a later ask pushes it back, so a burst of closes costs one, and a
    // user going from one window to the next keeps the heap the next one's frames will use.
    void soon();

    static constexpr int quietMs = 5000;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void giveBack();

    QTimer m_quiet;
    // Set while a give-back runs on the pool, so two never run at once.
    std::shared_ptr<std::atomic_bool> m_running = std::make_shared<std::atomic_bool>(false);
};
