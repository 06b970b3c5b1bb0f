#include "App/SelectedTextExtractor.h"

#include "Core/Logger.h"
#include "App/SelectionServices.h"
#include "Platform/Dispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>

namespace {

constexpr double kAccessibilityTimeout = 1.0;
constexpr int kCopyWaitMs = 250;
constexpr int kCopyPollMs = 10;
constexpr int kLateCopyWatchMs = 1000;
constexpr int kLateCopyPollMs = 50;
// The first answer of the window that owns PRIMARY: the user's own window, checked to be alive. A long selection
// sent in one property (up to the server's 16 MB request) reaches us only after the owner has converted and written
// all of it, which takes most of a second on a busy machine; a piecewise one gets more time as it comes.
constexpr int kPrimaryReadMs = 1500;
constexpr int kSnapshotMs = 1000;
// A second copy read waits this long for the first (and its late-copy watch) to finish.
constexpr int kCopyGateWaitMs = 2500;

// Seconds as a decimal number that always shows a fraction: 1.0, 0.05.
QString seconds(double value)
{
    QString text = QString::number(value, 'g', 15);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString describe(const std::optional<QRectF> &rect)
{
    if (!rect)
        return QStringLiteral("nil");
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(seconds(rect->x()), seconds(rect->y()), seconds(rect->width()), seconds(rect->height()));
}

// The result box of one bounded accessibility read: written once by the reading thread before it signals.
struct AccessibilityBox {
    QSemaphore ready;
    std::optional<AccessibleSelection> value;
    std::shared_ptr<std::atomic_bool> cancelled = std::make_shared<std::atomic_bool>(false);
};

} // namespace

struct SelectedTextExtractor::Core {
    std::shared_ptr<SelectionServices> services;
    // Held from the clipboard snapshot until the clipboard is back (or the late-copy watch ends): a second copy
    // read meanwhile would save the first one's copied text as the user's clipboard.
    std::shared_ptr<QSemaphore> copyGate = std::make_shared<QSemaphore>(1);

    std::optional<SelectionResult> readViaAXWithTimeout(double timeout, std::optional<qint32> processId);
    std::optional<SelectionResult> interpret(const AccessibleSelection &selection);
    std::optional<SelectionResult> readViaPrimary(int timeoutMs, const std::optional<ApplicationWindow> &window);
    std::optional<SelectionResult> readViaClipboard(const std::weak_ptr<Core> &self,
                                                    const std::optional<ApplicationWindow> &window);
    static void guardAgainstLateCopy(const std::weak_ptr<Core> &reader, std::shared_ptr<SelectionServices> services,
                                     std::shared_ptr<QSemaphore> gate, quint64 expectedChangeCount,
                                     QList<SelectionFormat> items, std::optional<quint64> copyTarget);
};

SelectedTextExtractor::SelectedTextExtractor(std::shared_ptr<SelectionServices> services)
    : m_core(std::make_shared<Core>())
{
    m_core->services = services ? std::move(services) : SelectionServices::forDesktop();
}

SelectedTextExtractor::~SelectedTextExtractor() = default;

void SelectedTextExtractor::extractSelection(std::optional<qint32> processId, Completion completion,
                                             std::optional<ApplicationWindow> window)
{
    std::weak_ptr<Core> weak = m_core;
    Dispatch::background([weak, processId, window, completion = std::move(completion)] {
        std::optional<SelectionResult> result;
        if (std::shared_ptr<Core> core = weak.lock()) {
            result = core->readViaAXWithTimeout(kAccessibilityTimeout, processId);
            if (!result) {
                Logger::info(
                    QStringLiteral("SelectedTextExtractor: AX yielded nothing or timed out, trying clipboard"));
                result = core->readViaPrimary(kPrimaryReadMs, window);
                if (!result)
                    result = core->readViaClipboard(weak, window);
            }
        }
        Dispatch::main([completion, result] { completion(result); });
    });
}

void SelectedTextExtractor::extractSelectionFast(double timeout, Completion completion)
{
    std::weak_ptr<Core> weak = m_core;
    Dispatch::background([weak, timeout, completion = std::move(completion)] {
        std::optional<SelectionResult> result;
        if (std::shared_ptr<Core> core = weak.lock()) {
            result = core->readViaAXWithTimeout(timeout, std::nullopt);
            if (!result)
                result = core->readViaPrimary(qMax(1, int(timeout * 1000)), std::nullopt);
        }
        Dispatch::main([completion, result] { completion(result); });
    });
}

std::optional<SelectionResult> SelectedTextExtractor::readClipboardDirectly()
{
    const std::optional<QString> text = m_core->services->clipboardText();
    if (!text) {
        Logger::info(QStringLiteral("SelectedTextExtractor: Clipboard contains no text"));
        return std::nullopt;
    }
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) {
        Logger::info(QStringLiteral("SelectedTextExtractor: Clipboard text is empty"));
        return std::nullopt;
    }
    Logger::info(QStringLiteral("SelectedTextExtractor: Direct clipboard read='") + Logger::redact(trimmed) +
                 QStringLiteral("' (no bounds)"));
    return SelectionResult{trimmed, std::nullopt};
}

std::optional<SelectionResult> SelectedTextExtractor::Core::readViaAXWithTimeout(double timeout,
                                                                                 std::optional<qint32> processId)
{
    auto box = std::make_shared<AccessibilityBox>();
    const int timeoutMs = qMax(1, int(timeout * 1000.0 + 0.5));
    services->readAccessibility(processId, std::chrono::milliseconds(timeoutMs), box->cancelled,
                                [box](AccessibleSelection selection) {
                                    box->value = std::move(selection);
                                    box->ready.release();
                                });
    if (!box->ready.tryAcquire(1, timeoutMs)) {
        // The read goes on in the background until it notices; its late answer is never looked at.
        *box->cancelled = true;
        Logger::info(QStringLiteral("SelectedTextExtractor: AX read timed out after ") + seconds(timeout) +
                     QStringLiteral("s"));
        return std::nullopt;
    }
    return interpret(*box->value);
}

std::optional<SelectionResult> SelectedTextExtractor::Core::interpret(const AccessibleSelection &selection)
{
    using Status = AccessibleSelection::Status;
    switch (selection.status) {
    case Status::found:
        break;
    case Status::noTextInterface:
    case Status::failed:
        Logger::info(QStringLiteral("SelectedTextExtractor: kAXSelectedText unavailable (status=%1)")
                         .arg(int(selection.status)));
        return std::nullopt;
    case Status::noAccessibilityBus:
    case Status::noApplication:
    case Status::noFocusedElement:
    case Status::cancelled:
        Logger::info(
            QStringLiteral("SelectedTextExtractor: No focused element (status=%1)").arg(int(selection.status)));
        return std::nullopt;
    }
    const QString trimmed = selection.text.trimmed();
    if (trimmed.isEmpty()) {
        Logger::info(QStringLiteral("SelectedTextExtractor: AX selected text empty"));
        return std::nullopt;
    }
    Logger::info(QStringLiteral("SelectedTextExtractor: AX selected='") + Logger::redact(trimmed) +
                 QStringLiteral("' bounds=") + describe(selection.bounds));
    return SelectionResult{trimmed, selection.bounds};
}

std::optional<SelectionResult> SelectedTextExtractor::Core::readViaPrimary(int timeoutMs,
                                                                          const std::optional<ApplicationWindow> &window)
{
    // PRIMARY keeps the last selection of any application, possibly an old one: it counts only while the window
    // the user works in owns it. Terminals, which have no accessible text, publish their selection here. That window
    // is the one that was active when the key went down: one of ours that activated itself since (a busy start)
    // is not where the user pressed.
    const std::optional<ApplicationWindow> active = window ? window : services->activeWindow();
    const std::optional<quint64> owner = services->selectionOwner(SelectionKind::primary);
    if (!active || !active->clientId || !owner || *owner != *active->clientId) {
        Logger::info(QStringLiteral("SelectedTextExtractor: PRIMARY selection not held by the active window"));
        return std::nullopt;
    }
    // Trimmed in place: a long selection is not copied once more for the line feed it ends with.
    std::optional<QString> text = services->selectionText(SelectionKind::primary, timeoutMs);
    const QString trimmed = std::move(text).value_or(QString()).trimmed();
    if (trimmed.isEmpty()) {
        Logger::info(QStringLiteral("SelectedTextExtractor: PRIMARY selection holds no text"));
        return std::nullopt;
    }
    Logger::info(QStringLiteral("SelectedTextExtractor: PRIMARY selected='") + Logger::redact(trimmed) +
                 QStringLiteral("' (no bounds)"));
    return SelectionResult{trimmed, std::nullopt};
}

std::optional<SelectionResult> SelectedTextExtractor::Core::readViaClipboard(
    const std::weak_ptr<Core> &self, const std::optional<ApplicationWindow> &window)
{
    if (!copyGate->tryAcquire(1, kCopyGateWaitMs)) {
        Logger::info(QStringLiteral("SelectedTextExtractor: An earlier clipboard read is still running; not copying"));
        return std::nullopt;
    }
    bool gateHandedOver = false;
    const auto releaseGate = qScopeGuard([&] {
        if (!gateHandedOver)
            copyGate->release();
    });

    const quint64 pre = services->changeCount(SelectionKind::clipboard);
    const std::optional<QList<SelectionFormat>> items = services->snapshot(SelectionKind::clipboard, kSnapshotMs);
    if (!items) {
        // Without a copy of it, the user's clipboard could not be put back after the copy: leave it alone.
        Logger::info(QStringLiteral("SelectedTextExtractor: Could not save the clipboard; not sending Ctrl+C"));
        return std::nullopt;
    }
    Logger::info(QStringLiteral("SelectedTextExtractor: clipboard pre-changeCount=%1").arg(pre));

    const std::optional<ApplicationWindow> active = services->activeWindow();
    const std::optional<ApplicationWindow> target = window ? window : active;
    // The keys go to whichever window is active: the one the user pressed in must still be it.
    if (window && (!active || active->windowId != window->windowId)) {
        Logger::info(QStringLiteral("SelectedTextExtractor: The window of the press is no longer active; not sending "
                                    "Ctrl+C"));
        return std::nullopt;
    }
    if (target && target->isTerminal()) {
        // Ctrl+C in a terminal interrupts the program running there.
        Logger::info(QStringLiteral("SelectedTextExtractor: Active window is a terminal (%1); not sending Ctrl+C")
                         .arg(target->name()));
        return std::nullopt;
    }
    if (target && target->processId && *target->processId == qint32(QCoreApplication::applicationPid())) {
        // Our own window would act on the keys (the inspector copies its image): we never type into ourselves.
        Logger::info(QStringLiteral("SelectedTextExtractor: Active window is our own; not sending Ctrl+C"));
        return std::nullopt;
    }
    if (!target || !services->sendCopy(target->windowId)) {
        Logger::info(QStringLiteral("SelectedTextExtractor: Failed to synthesize Cmd+C"));
        return std::nullopt;
    }

    std::optional<QString> text;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kCopyWaitMs) {
        if (services->changeCount(SelectionKind::clipboard) != pre) {
            text = services->selectionText(SelectionKind::clipboard, kCopyWaitMs);
            break;
        }
        QThread::msleep(kCopyPollMs);
    }

    const quint64 post = services->changeCount(SelectionKind::clipboard);
    if (post == pre) {
        gateHandedOver = true;
        std::shared_ptr<SelectionServices> keptServices = services;
        std::shared_ptr<QSemaphore> gate = copyGate;
        std::weak_ptr<Core> reader = self;
        const QList<SelectionFormat> saved = *items;
        const std::optional<quint64> copyTarget = target->clientId;
        Dispatch::background([reader, keptServices, gate, pre, saved, copyTarget] {
            guardAgainstLateCopy(reader, keptServices, gate, pre, saved, copyTarget);
        });
    } else {
        services->restore(SelectionKind::clipboard, *items);
    }

    if (!text) {
        Logger::info(QStringLiteral("SelectedTextExtractor: Clipboard unchanged after Cmd+C (pre=%1, post=%2). Likely "
                                    "no selection or app didn't honour Cmd+C.")
                         .arg(pre)
                         .arg(post));
        return std::nullopt;
    }
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) {
        Logger::info(QStringLiteral("SelectedTextExtractor: Clipboard text empty"));
        return std::nullopt;
    }
    Logger::info(QStringLiteral("SelectedTextExtractor: Clipboard selected='") + Logger::redact(trimmed) +
                 QStringLiteral("' (no bounds)"));
    return SelectionResult{trimmed, std::nullopt};
}

void SelectedTextExtractor::Core::guardAgainstLateCopy(const std::weak_ptr<Core> &reader,
                                                       std::shared_ptr<SelectionServices> services,
                                                       std::shared_ptr<QSemaphore> gate, quint64 expectedChangeCount,
                                                       QList<SelectionFormat> items, std::optional<quint64> copyTarget)
{
    QElapsedTimer watched;
    watched.start();
    while (watched.elapsed() < kLateCopyWatchMs) {
        if (services->changeCount(SelectionKind::clipboard) != expectedChangeCount) {
            // Only the application the copy was sent to is answering it; anything else is the user's own copy.
            const std::optional<quint64> owner = services->selectionOwner(SelectionKind::clipboard);
            if (owner && copyTarget && *owner == *copyTarget) {
                Logger::info(QStringLiteral("SelectedTextExtractor: late Cmd+C write detected, restoring clipboard"));
                if (reader.lock())
                    services->restore(SelectionKind::clipboard, items);
            } else {
                Logger::info(QStringLiteral("SelectedTextExtractor: clipboard changed by another application after "
                                            "Cmd+C; leaving it"));
            }
            break;
        }
        QThread::msleep(kLateCopyPollMs);
    }
    gate->release();
}
