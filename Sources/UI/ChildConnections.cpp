#include "UI/ChildConnections.h"

#include <QObject>

void endConnectionsFromChildren(QObject *receiver)
{
    for (QObject *child : receiver->findChildren<QObject *>())
        QObject::disconnect(child, nullptr, receiver, nullptr);
}
