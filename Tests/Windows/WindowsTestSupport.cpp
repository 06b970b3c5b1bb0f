#include "WindowsTestSupport.h"

#include "Support/TestEnvironment.h"

#include <QDir>
#include <QTimeZone>
#include <QUrl>

namespace WindowsTestSupport {

HistoryRecord::Item item(ItemKind kind, const QString &value)
{
    HistoryRecord::Item result;
    result.kind = kind;
    result.value = value;
    return result;
}

HistoryRecord record(const QDateTime &timestamp, const QList<HistoryRecord::Item> &items)
{
    HistoryRecord result;
    // The store keeps whole seconds.
    result.timestamp = QDateTime::fromSecsSinceEpoch(timestamp.toSecsSinceEpoch(), Qt::UTC);
    result.items = items;
    return result;
}

std::unique_ptr<HistoryManager> makeHistory(const QList<HistoryRecord> &records)
{
    static int counter = 0;
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("history-%1").arg(++counter));
    const QString path = folder + QStringLiteral("/history.json");
    TestEnvironment::writeFile(path, HistoryManager::encode(records));
    return std::make_unique<HistoryManager>(path);
}

QString fileURL(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

NotificationCounter::NotificationCounter(const QString &name)
{
    NotificationCenter::defaultCenter().addObserver(name, this, [this](const Notification &notification) {
        ++count;
        objects.append(notification.object.data());
    });
}

AlertRecorder::AlertRecorder(int answer)
    : m_answer(answer)
{
    WindowAlerts::setSheetPresenter([this](QWidget *, const WindowAlerts::Alert &alert, std::function<void(int)> done) {
        sheets.append(alert);
        if (done)
            done(m_answer);
    });
    WindowAlerts::setModalPresenter([this](QWidget *, const WindowAlerts::Alert &alert) {
        modals.append(alert);
        if (duringModal)
            duringModal();
        return m_answer;
    });
}

AlertRecorder::~AlertRecorder()
{
    WindowAlerts::setSheetPresenter({});
    WindowAlerts::setModalPresenter({});
}

} // namespace WindowsTestSupport
