#pragma once

#include "App/SelectionServices.h"

#include <QMutex>
#include <QMutexLocker>

#include <thread>

// A desktop in memory for the selected-text reader: an accessibility answer (possibly late), an active window,
// PRIMARY and a clipboard with owners and a change count, and an application that answers Ctrl+C after a delay.
class FakeSelectionServices : public SelectionServices, public std::enable_shared_from_this<FakeSelectionServices> {
public:
    static constexpr quint64 kTargetClient = 0x400000;
    static constexpr quint64 kOwnClient = 0x600000;
    static constexpr quint64 kOtherClient = 0x800000;

    // Accessibility.
    AccessibleSelection accessibility{AccessibleSelection::Status::noFocusedElement, {}, {}};
    int accessibilityDelayMs = 0; // -1: never answers
    // The active window (a client of its own).
    std::optional<ApplicationWindow> active = ApplicationWindow{0x400001, kTargetClient, 4242, QStringLiteral("Editor"),
                                                                QStringLiteral("editor")};
    // PRIMARY.
    std::optional<quint64> primaryOwner;
    QString primaryText;
    // What the application puts on the clipboard for Ctrl+C, and when (-1: never).
    QString copiedText = QStringLiteral("/tmp/copied.png");
    int copyDelayMs = 0;
    bool snapshotFails = false;
    std::optional<QString> directText;

    void setClipboard(QList<SelectionFormat> formats, std::optional<quint64> owner)
    {
        QMutexLocker lock(&m_mutex);
        m_clipboard = std::move(formats);
        m_owner = owner;
        ++m_changes;
    }
    QList<SelectionFormat> clipboard() const
    {
        QMutexLocker lock(&m_mutex);
        return m_clipboard;
    }
    std::optional<quint64> clipboardOwner() const
    {
        QMutexLocker lock(&m_mutex);
        return m_owner;
    }
    int copiesSent() const
    {
        QMutexLocker lock(&m_mutex);
        return m_copies;
    }
    int snapshotsTaken() const
    {
        QMutexLocker lock(&m_mutex);
        return m_snapshots;
    }
    // A change made `delayMs` from now by another thread.
    void later(int delayMs, std::function<void()> change)
    {
        auto self = shared_from_this();
        std::thread([self, delayMs, change = std::move(change)] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            change();
        }).detach();
    }

    void readAccessibility(std::optional<qint32>, std::chrono::milliseconds, std::shared_ptr<std::atomic_bool>,
                           std::function<void(AccessibleSelection)> done) override
    {
        if (accessibilityDelayMs < 0)
            return;
        const AccessibleSelection answer = accessibility;
        // An answer without a delay is there before the reader starts waiting, however busy the machine: the quick
        // check's 50 ms would otherwise race a thread's start.
        if (accessibilityDelayMs == 0) {
            done(answer);
            return;
        }
        later(accessibilityDelayMs, [done, answer] { done(answer); });
    }
    std::optional<ApplicationWindow> activeWindow() override { return active; }
    std::optional<quint64> selectionOwner(SelectionKind selection) override
    {
        return selection == SelectionKind::primary ? primaryOwner : clipboardOwner();
    }
    std::optional<QString> selectionText(SelectionKind selection, int) override
    {
        if (selection == SelectionKind::primary)
            return primaryOwner ? std::optional<QString>(primaryText) : std::nullopt;
        for (const SelectionFormat &format : clipboard()) {
            if (format.target == "UTF8_STRING")
                return QString::fromUtf8(format.data);
        }
        return std::nullopt;
    }
    quint64 changeCount(SelectionKind) override
    {
        QMutexLocker lock(&m_mutex);
        return m_changes;
    }
    std::optional<QList<SelectionFormat>> snapshot(SelectionKind, int) override
    {
        QMutexLocker lock(&m_mutex);
        ++m_snapshots;
        if (snapshotFails)
            return std::nullopt;
        return m_clipboard;
    }
    void restore(SelectionKind, const QList<SelectionFormat> &formats) override
    {
        QMutexLocker lock(&m_mutex);
        m_clipboard.clear();
        m_owner.reset();
        ++m_changes;
        if (!formats.isEmpty()) {
            m_clipboard = formats;
            m_owner = kOwnClient;
            ++m_changes;
        }
    }
    bool sendCopy(quint64 windowId) override
    {
        {
            QMutexLocker lock(&m_mutex);
            ++m_copies;
        }
        if (!active || active->windowId != windowId)
            return false;
        if (copyDelayMs >= 0) {
            const QByteArray text = copiedText.toUtf8();
            auto self = shared_from_this();
            later(copyDelayMs, [self, text] {
                self->setClipboard({SelectionFormat{"UTF8_STRING", "UTF8_STRING", 8, text}}, kTargetClient);
            });
        }
        return true;
    }
    std::optional<QString> clipboardText() override { return directText; }

private:
    mutable QMutex m_mutex;
    QList<SelectionFormat> m_clipboard;
    std::optional<quint64> m_owner;
    quint64 m_changes = 0;
    int m_copies = 0;
    int m_snapshots = 0;
};
