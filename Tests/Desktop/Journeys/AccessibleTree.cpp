#include "AccessibleTree.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QHash>
#include <QSet>

namespace Journeys {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");
// A loaded program answers late; the journeys' own waits decide how long to keep asking.
constexpr int kCallTimeoutMs = 8000;
// Guards against a program listing objects without end.
constexpr int kMostObjects = 20000;
constexpr int kDeepest = 48;

// The accessibility bus of this desktop session: its address comes from the session bus.
QDBusConnection bus()
{
    static const QString name = QStringLiteral("journeys-accessibility");
    QDBusConnection existing(name);
    if (existing.isConnected())
        return existing;
    QDBusConnection::disconnectFromBus(name);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, kCallTimeoutMs);
    return QDBusConnection::connectToBus(reply.arguments().value(0).toString(), name);
}

QDBusMessage call(const QString &service, const QString &path, const QString &interface, const QString &method,
                  const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return message;
}

QDBusMessage property(const QString &service, const QString &path, const QString &interface, const QString &name)
{
    return call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                {interface, name});
}

QVariant firstArgument(const QDBusPendingCall &pending)
{
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    QVariant value = reply.arguments().first();
    if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// An "a(so)" list of object references.
QList<std::pair<QString, QString>> references(const QVariant &value)
{
    QList<std::pair<QString, QString>> found;
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return found;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        found.append({service, path.path()});
    }
    argument.endArray();
    return found;
}

quint64 stateBits(const QVariant &value)
{
    const QList<uint> words = qdbus_cast<QList<uint>>(value);
    quint64 bits = 0;
    for (int i = 0; i < qMin(2, int(words.size())); ++i)
        bits |= quint64(words[i]) << (32 * i);
    return bits;
}

QRect rectangle(const QVariant &value)
{
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return {};
    const QDBusArgument argument = value.value<QDBusArgument>();
    int x = 0, y = 0, width = 0, height = 0;
    argument.beginStructure();
    argument >> x >> y >> width >> height;
    argument.endStructure();
    return QRect(x, y, width, height);
}

// The reads of one object, sent together so a level of the tree costs one round trip.
struct PendingRead {
    Accessible object;
    QList<QDBusPendingCall> calls;
};

PendingRead startRead(QDBusConnection &connection, const QString &service, const QString &path, int depth)
{
    PendingRead read;
    read.object.service = service;
    read.object.path = path;
    read.object.depth = depth;
    const QList<QDBusMessage> messages{
        call(service, path, kAccessible, QStringLiteral("GetRoleName")),
        call(service, path, kAccessible, QStringLiteral("GetState")),
        property(service, path, kAccessible, QStringLiteral("Name")),
        property(service, path, kAccessible, QStringLiteral("Description")),
        // Screen coordinates (ATSPI_COORD_TYPE_SCREEN).
        call(service, path, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"), {uint(0)}),
        call(service, path, kAccessible, QStringLiteral("GetChildren")),
    };
    for (const QDBusMessage &message : messages)
        read.calls.append(connection.asyncCall(message, kCallTimeoutMs));
    return read;
}

// Finishes a read; the references of its children, or nothing when the object did not answer.
std::optional<QList<std::pair<QString, QString>>> finishRead(PendingRead &read)
{
    for (QDBusPendingCall &pending : read.calls)
        pending.waitForFinished();
    if (read.calls[0].isError())
        return std::nullopt;
    read.object.role = firstArgument(read.calls[0]).toString();
    read.object.states = stateBits(firstArgument(read.calls[1]));
    read.object.name = firstArgument(read.calls[2]).toString();
    read.object.description = firstArgument(read.calls[3]).toString();
    read.object.extents = rectangle(firstArgument(read.calls[4]));
    return references(firstArgument(read.calls[5]));
}

} // namespace

AccessibleTree::AccessibleTree(qint64 pid)
{
    QDBusConnection connection = bus();
    if (!connection.isConnected() || pid <= 0)
        return;
    // The connection found last time, while it still answers for the same process.
    static QHash<qint64, QString> known;
    QDBusConnectionInterface *names = connection.interface();
    if (const QString last = known.value(pid); !last.isEmpty()) {
        const QDBusMessage answer = connection.call(property(last, kRoot, kAccessible, QStringLiteral("ChildCount")),
                                                    QDBus::Block, kCallTimeoutMs);
        if (answer.type() == QDBusMessage::ReplyMessage && names->servicePid(last).value() == uint(pid)) {
            m_service = last;
            return;
        }
        known.remove(pid);
    }
    // The registry lists the programs that joined; a program that joined a moment ago may not be listed yet, so
    // every connection of the process that answers for the root object counts too.
    QStringList candidates;
    const QDBusMessage registry = connection.call(
        call(QStringLiteral("org.a11y.atspi.Registry"), kRoot, kAccessible, QStringLiteral("GetChildren")),
        QDBus::Block, kCallTimeoutMs);
    for (const auto &[service, path] : references(registry.arguments().value(0)))
        candidates.append(service);
    const QStringList everyName = names->registeredServiceNames().value();
    for (const QString &name : everyName) {
        if (name.startsWith(QLatin1Char(':')) && !candidates.contains(name))
            candidates.append(name);
    }
    for (const QString &candidate : candidates) {
        if (names->servicePid(candidate).value() != uint(pid))
            continue;
        const QDBusMessage answer = connection.call(
            property(candidate, kRoot, kAccessible, QStringLiteral("ChildCount")), QDBus::Block, kCallTimeoutMs);
        if (answer.type() == QDBusMessage::ReplyMessage) {
            m_service = candidate;
            known.insert(pid, candidate);
            return;
        }
    }
}

QList<Accessible> AccessibleTree::showing(const std::function<bool(const Accessible &)> &matches) const
{
    QList<Accessible> found;
    if (m_service.isEmpty())
        return found;
    QDBusConnection connection = bus();
    // The application object itself is not shown; its children are the top-level windows.
    const QDBusMessage top =
        connection.call(call(m_service, kRoot, kAccessible, QStringLiteral("GetChildren")), QDBus::Block, kCallTimeoutMs);
    QList<std::pair<QString, QString>> level = references(top.arguments().value(0));
    QSet<QString> seen;
    int read = 0;
    for (int depth = 1; !level.isEmpty() && depth <= kDeepest && read < kMostObjects; ++depth) {
        QList<PendingRead> reads;
        for (const auto &[service, path] : level) {
            if (service.isEmpty() || path.isEmpty() || path == QLatin1String("/org/a11y/atspi/null") ||
                seen.contains(path))
                continue;
            seen.insert(path);
            reads.append(startRead(connection, service, path, depth));
        }
        read += reads.size();
        QList<std::pair<QString, QString>> next;
        for (PendingRead &pending : reads) {
            const std::optional<QList<std::pair<QString, QString>>> children = finishRead(pending);
            if (!children)
                continue;
            const Accessible &object = pending.object;
            // A hidden branch (a closed window kept for later, a page of a stack not shown) is not read further.
            if (!object.has(Accessible::Showing) && !object.has(Accessible::Visible))
                continue;
            if (!matches || matches(object)) {
                found.append(object);
                if (matches)
                    return found;
            }
            next += *children;
        }
        level = next;
    }
    return found;
}

std::optional<Accessible> AccessibleTree::find(const std::function<bool(const Accessible &)> &matches) const
{
    const QList<Accessible> found = showing(matches);
    return found.isEmpty() ? std::nullopt : std::optional(found.first());
}

std::optional<Accessible> AccessibleTree::reread(const Accessible &object) const
{
    QDBusConnection connection = bus();
    PendingRead read = startRead(connection, object.service, object.path, object.depth);
    if (!finishRead(read))
        return std::nullopt;
    if (read.object.states & (quint64(1) << 6)) // defunct
        return std::nullopt;
    return read.object;
}

QStringList AccessibleTree::actions(const Accessible &object) const
{
    const QDBusMessage reply = bus().call(
        call(object.service, object.path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions")),
        QDBus::Block, kCallTimeoutMs);
    QStringList names;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return names;
    const QDBusArgument argument = reply.arguments().first().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString name, description, keys;
        argument.beginStructure();
        argument >> name >> description >> keys;
        argument.endStructure();
        names.append(name);
    }
    argument.endArray();
    return names;
}

bool AccessibleTree::doAction(const Accessible &object, const QString &action) const
{
    const qsizetype index = actions(object).indexOf(action, 0);
    if (index < 0)
        return false;
    // An action that opens a modal dialog answers only when the dialog closes, so a press waits a short while
    // for its answer and then lets the caller wait for the state the press leads to.
    constexpr int kPressAnswerMs = 2000;
    QDBusPendingCall pending = bus().asyncCall(
        call(object.service, object.path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"),
             {int(index)}),
        kPressAnswerMs);
    pending.waitForFinished();
    if (!pending.isError())
        return firstArgument(pending).toBool() || firstArgument(pending).isNull();
    // No answer in time: the action may run a window of its own before it returns.
    return pending.error().type() == QDBusError::NoReply || pending.error().type() == QDBusError::Timeout;
}

QString AccessibleTree::text(const Accessible &object) const
{
    const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
    // The beginning only: a view may hold megabytes, sent whole on every reading otherwise.
    const QDBusMessage count = bus().call(property(object.service, object.path, textInterface,
                                                   QStringLiteral("CharacterCount")),
                                          QDBus::Block, kCallTimeoutMs);
    QVariant length = count.arguments().value(0);
    if (length.userType() == qMetaTypeId<QDBusVariant>())
        length = length.value<QDBusVariant>().variant();
    if (count.type() != QDBusMessage::ReplyMessage || length.toInt() <= 0)
        return {};
    const QDBusMessage reply = bus().call(call(object.service, object.path, textInterface, QStringLiteral("GetText"),
                                               {0, qMin(length.toInt(), 65536)}),
                                          QDBus::Block, kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString() : QString();
}

QString AccessibleTree::describe() const
{
    if (m_service.isEmpty())
        return QStringLiteral("(the program is not on the accessibility bus)");
    QString lines;
    for (const Accessible &object : showing()) {
        lines += QStringLiteral("\n%1%2 \"%3\"%4 %5x%6+%7+%8%9")
                     .arg(QString(object.depth * 2, QLatin1Char(' ')), object.role, object.name,
                          object.description.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(object.description))
                     .arg(object.extents.width())
                     .arg(object.extents.height())
                     .arg(object.extents.x())
                     .arg(object.extents.y())
                     .arg(object.isEnabled() ? QString() : QStringLiteral(" unavailable"));
    }
    return lines;
}

} // namespace Journeys
