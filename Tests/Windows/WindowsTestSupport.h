#pragma once

#include "History/HistoryManager.h"
#include "Platform/NotificationCenter.h"
#include "Windows/WindowAlerts.h"

#include <QDateTime>
#include <QObject>

#include <memory>

// Shared by the window tests.
namespace WindowsTestSupport {

using ItemKind = HistoryRecord::Item::Kind;

HistoryRecord::Item item(ItemKind kind, const QString &value);
HistoryRecord record(const QDateTime &timestamp, const QList<HistoryRecord::Item> &items);
// A store in a fresh folder holding exactly these records (newest first).
std::unique_ptr<HistoryManager> makeHistory(const QList<HistoryRecord> &records);
QString fileURL(const QString &path);

// Counts the posts of one notification while it lives.
class NotificationCounter : public QObject {
public:
    explicit NotificationCounter(const QString &name);
    int count = 0;
    QList<QObject *> objects;
};

// Answers every alert with `answer` and keeps what was asked, for the test's lifetime.
class AlertRecorder {
public:
    explicit AlertRecorder(int answer);
    ~AlertRecorder();
    QList<WindowAlerts::Alert> sheets;
    QList<WindowAlerts::Alert> modals;
    std::function<void()> duringModal;

private:
    int m_answer;
};

} // namespace WindowsTestSupport
