#include "Platform/AccessibilityReader.h"

#include "Platform/Dispatch.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QHash>
#include <QList>

#include <atspi/atspi-constants.h>

#include <deque>

namespace {

using Clock = std::chrono::steady_clock;

const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kAccessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString kTextInterface = QStringLiteral("org.a11y.atspi.Text");
const QString kNullPath = QStringLiteral("/org/a11y/atspi/null");
// A walk never looks at more elements than this, whatever the budget: a huge tree has its focus near the top.
constexpr int kMaximumElements = 4000;

constexpr quint64 stateBit(AtspiStateType state)
{
    return 1ull << int(state);
}

struct Element {
    QString service;
    QString path;
};

// One read: every call shares the read's deadline and its cancel flag.
class Walk {
public:
    Walk(QDBusConnection bus, Clock::time_point deadline, std::shared_ptr<std::atomic_bool> cancelled)
        : m_bus(std::move(bus))
        , m_deadline(deadline)
        , m_cancelled(std::move(cancelled))
    {
    }

    bool isOver() const { return (m_cancelled && *m_cancelled) || Clock::now() >= m_deadline; }
    bool disconnected() const { return m_disconnected; }

    std::optional<QList<QVariant>> call(const Element &element, const QString &interface, const QString &method,
                                        const QList<QVariant> &arguments = {})
    {
        if (isOver())
            return std::nullopt;
        QDBusMessage message = QDBusMessage::createMethodCall(element.service, element.path, interface, method);
        message.setArguments(arguments);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
        const QDBusMessage reply = m_bus.call(message, QDBus::Block, int(qMax<qint64>(1, left)));
        if (reply.type() != QDBusMessage::ReplyMessage) {
            if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Disconnected"))
                m_disconnected = true;
            return std::nullopt;
        }
        return reply.arguments();
    }

    QList<Element> children(const Element &element)
    {
        QList<Element> result;
        const std::optional<QList<QVariant>> reply = call(element, kAccessibleInterface, QStringLiteral("GetChildren"));
        if (!reply || reply->isEmpty())
            return result;
        const QDBusArgument list = reply->at(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString service;
            QDBusObjectPath path;
            list.beginStructure();
            list >> service >> path;
            list.endStructure();
            if (path.path() != kNullPath)
                result.append({service, path.path()});
        }
        list.endArray();
        return result;
    }

    std::optional<quint64> states(const Element &element)
    {
        const std::optional<QList<QVariant>> reply = call(element, kAccessibleInterface, QStringLiteral("GetState"));
        if (!reply || reply->isEmpty())
            return std::nullopt;
        QList<uint> words;
        const QVariant value = reply->at(0);
        if (value.canConvert<QDBusArgument>())
            value.value<QDBusArgument>() >> words;
        else
            words = value.value<QList<uint>>();
        if (words.size() < 2)
            return std::nullopt;
        return quint64(words.at(0)) | (quint64(words.at(1)) << 32);
    }

    std::optional<qint32> processOf(const QString &service)
    {
        const QString daemon = QStringLiteral("org.freedesktop.DBus");
        QDBusMessage message = QDBusMessage::createMethodCall(daemon, QStringLiteral("/org/freedesktop/DBus"), daemon,
                                                              QStringLiteral("GetConnectionUnixProcessID"));
        message.setArguments({service});
        const QDBusReply<uint> reply = m_bus.call(message, QDBus::Block, 500);
        if (!reply.isValid())
            return std::nullopt;
        return qint32(reply.value());
    }

    // Depth first through the showing part of the tree, up to the element with the keyboard focus.
    std::optional<Element> focusedIn(const Element &root)
    {
        std::deque<Element> pending{root};
        int visited = 0;
        while (!pending.empty() && visited < kMaximumElements && !isOver()) {
            const Element element = pending.front();
            pending.pop_front();
            ++visited;
            const std::optional<quint64> state = states(element);
            if (!state || (*state & stateBit(ATSPI_STATE_DEFUNCT)))
                continue;
            if (*state & stateBit(ATSPI_STATE_FOCUSED))
                return element;
            if (visited > 1 && !(*state & stateBit(ATSPI_STATE_SHOWING)))
                continue;
            const QList<Element> children = this->children(element);
            pending.insert(pending.begin(), children.begin(), children.end());
        }
        return std::nullopt;
    }

private:
    QDBusConnection m_bus;
    Clock::time_point m_deadline;
    std::shared_ptr<std::atomic_bool> m_cancelled;
    bool m_disconnected = false;
};

} // namespace

struct AccessibilityReader::Private {
    SerialQueue queue{QStringLiteral("com.tobrel.accessibility")};
    // Touched on the queue only.
    std::optional<QDBusConnection> bus;
    QHash<QString, qint32> processes;
    int connections = 0;

    std::optional<QDBusConnection> connect();
    AccessibleSelection read(std::optional<qint32> processId, Clock::time_point deadline,
                             const std::shared_ptr<std::atomic_bool> &cancelled);
};

AccessibilityReader &AccessibilityReader::shared()
{
    static AccessibilityReader instance;
    return instance;
}

AccessibilityReader::AccessibilityReader()
    : d(std::make_unique<Private>())
{
}

// Runs at process exit: the connection closes with the process, and QtDBus may already be gone.
AccessibilityReader::~AccessibilityReader() = default;

void AccessibilityReader::readFocusedSelection(std::optional<qint32> processId, std::chrono::milliseconds budget,
                                               std::shared_ptr<std::atomic_bool> cancelled,
                                               std::function<void(AccessibleSelection)> done)
{
    const Clock::time_point deadline = Clock::now() + budget;
    Private *p = d.get();
    d->queue.async([p, processId, deadline, cancelled = std::move(cancelled), done = std::move(done)] {
        done(p->read(processId, deadline, cancelled));
    });
}

std::optional<QDBusConnection> AccessibilityReader::Private::connect()
{
    if (bus && bus->isConnected())
        return bus;
    if (bus) {
        QDBusConnection::disconnectFromBus(bus->name());
        bus.reset();
        processes.clear();
    }
    // The accessibility bus is a bus of its own; the session bus tells where it is.
    const QString launcher = QStringLiteral("org.a11y.Bus");
    QDBusMessage request = QDBusMessage::createMethodCall(launcher, QStringLiteral("/org/a11y/bus"), launcher,
                                                          QStringLiteral("GetAddress"));
    const QDBusReply<QString> address = QDBusConnection::sessionBus().call(request, QDBus::Block, 1000);
    if (!address.isValid() || address.value().isEmpty())
        return std::nullopt;
    QDBusConnection connection = QDBusConnection::connectToBus(
        address.value(), QStringLiteral("tobrel-accessibility-%1").arg(++connections));
    if (!connection.isConnected()) {
        QDBusConnection::disconnectFromBus(connection.name());
        return std::nullopt;
    }
    bus = connection;
    return bus;
}

namespace {

// A walk that ran out of time or was cancelled says so, whatever step it was at.
AccessibleSelection::Status unlessOver(const Walk &walk, AccessibleSelection::Status status)
{
    return walk.isOver() ? AccessibleSelection::Status::cancelled : status;
}

} // namespace

AccessibleSelection AccessibilityReader::Private::read(std::optional<qint32> processId, Clock::time_point deadline,
                                                       const std::shared_ptr<std::atomic_bool> &cancelled)
{
    AccessibleSelection result;
    if ((cancelled && *cancelled) || Clock::now() >= deadline) {
        result.status = AccessibleSelection::Status::cancelled;
        return result;
    }
    const std::optional<QDBusConnection> connection = connect();
    if (!connection) {
        result.status = AccessibleSelection::Status::noAccessibilityBus;
        return result;
    }
    Walk walk(*connection, deadline, cancelled);

    // The applications to search: the one of the process, or all of them, those with an active window first.
    QList<Element> applications = walk.children(Element{kRegistry, kRootPath});
    if (walk.disconnected())
        bus.reset();
    QList<Element> candidates;
    for (const Element &application : std::as_const(applications)) {
        if (!processId) {
            candidates.append(application);
            continue;
        }
        auto known = processes.constFind(application.service);
        if (known == processes.constEnd()) {
            const std::optional<qint32> pid = walk.processOf(application.service);
            if (!pid)
                continue;
            known = processes.insert(application.service, *pid);
        }
        if (*known == *processId)
            candidates.append(application);
    }
    if (candidates.isEmpty()) {
        result.status = unlessOver(walk, AccessibleSelection::Status::noApplication);
        return result;
    }

    std::optional<Element> focused;
    for (const Element &application : std::as_const(candidates)) {
        QList<Element> windows = walk.children(application);
        QList<Element> active, others;
        for (const Element &window : std::as_const(windows)) {
            const std::optional<quint64> state = walk.states(window);
            if (state && (*state & stateBit(ATSPI_STATE_ACTIVE)))
                active.append(window);
            else if (processId)
                others.append(window);
        }
        for (const Element &window : active + others) {
            focused = walk.focusedIn(window);
            if (focused || walk.isOver())
                break;
        }
        if (focused || walk.isOver())
            break;
    }
    if (!focused) {
        result.status = unlessOver(walk, AccessibleSelection::Status::noFocusedElement);
        return result;
    }

    const std::optional<QList<QVariant>> count = walk.call(*focused, kTextInterface, QStringLiteral("GetNSelections"));
    if (!count || count->isEmpty()) {
        result.status = unlessOver(walk, AccessibleSelection::Status::noTextInterface);
        return result;
    }
    result.status = AccessibleSelection::Status::found;
    if (count->at(0).toInt() < 1)
        return result; // focused text, nothing selected
    const std::optional<QList<QVariant>> range =
        walk.call(*focused, kTextInterface, QStringLiteral("GetSelection"), {QVariant::fromValue(0)});
    if (!range || range->size() < 2) {
        result.status = AccessibleSelection::Status::failed;
        return result;
    }
    const int start = range->at(0).toInt();
    const int end = range->at(1).toInt();
    const QList<QVariant> span{QVariant::fromValue(start), QVariant::fromValue(end)};
    // The selection's length is known before its text: a long one is read in ranges, so that no single answer
    // holds the bus (or this thread) past the read's deadline, and the text is built in one allocation.
    constexpr int kRange = 1 << 20;
    if (end - start > kRange)
        result.text.reserve(end - start);
    for (int from = start; from < end || from == start; from += kRange) {
        const int to = end - from > kRange ? from + kRange : end;
        const std::optional<QList<QVariant>> text = walk.call(
            *focused, kTextInterface, QStringLiteral("GetText"), {QVariant::fromValue(from), QVariant::fromValue(to)});
        if (!text || text->isEmpty()) {
            result.text.clear();
            result.status = AccessibleSelection::Status::failed;
            return result;
        }
        result.text += text->at(0).toString();
        if (to >= end)
            break;
    }
    if (end > start) {
        const std::optional<QList<QVariant>> extents =
            walk.call(*focused, kTextInterface, QStringLiteral("GetRangeExtents"),
                      span + QList<QVariant>{QVariant::fromValue(uint(ATSPI_COORD_TYPE_SCREEN))});
        if (extents && extents->size() >= 4) {
            const QRectF rect(extents->at(0).toInt(), extents->at(1).toInt(), extents->at(2).toInt(),
                              extents->at(3).toInt());
            if (rect.width() > 0 && rect.height() > 0)
                result.bounds = rect;
        }
    }
    return result;
}
