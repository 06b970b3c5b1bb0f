#pragma once

#include <QRectF>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// What the accessibility tree says about the focused element's selection.
struct AccessibleSelection {
    enum class Status {
        found = 0,              // `text` holds the selection (possibly empty: nothing selected)
        noAccessibilityBus = -1,
        noApplication = -2,     // no accessible application with that process
        noFocusedElement = -3,
        noTextInterface = -4,   // the focused element has no text
        failed = -5,            // the application did not answer
        cancelled = -6,
    };
    Status status = Status::failed;
    QString text;
    // The selected range on screen, in pixels from the top-left corner of the screen (y downwards); only when it
    // has a positive width and height.
    std::optional<QRectF> bounds;
};

// Reads the selected text of the focused element of an application through AT-SPI2, the accessibility bus of the
// desktop, on one thread of its own ("com.tobrel.accessibility"), one read after another. Applications export
// their tree only while accessibility is switched on (org.a11y.Status.IsEnabled); Qt applications also with
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1. Any thread.
class AccessibilityReader {
public:
    static AccessibilityReader &shared();
    ~AccessibilityReader();

    // Looks for the focused element in the application of `processId` (in every application when none) and reads
    // its selection; `done` runs once, on the reader's thread. The read gives up when `cancelled` becomes true
    // or `budget` has passed since it started.
    void readFocusedSelection(std::optional<qint32> processId, std::chrono::milliseconds budget,
                              std::shared_ptr<std::atomic_bool> cancelled,
                              std::function<void(AccessibleSelection)> done);

private:
    AccessibilityReader();
    struct Private;
    std::unique_ptr<Private> d;
};
