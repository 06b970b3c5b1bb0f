#pragma once

class QObject;

// Ends every connection from the object's descendants to the object (handlers whose context it is included). A
// view calls it first in its destructor: its children are deleted after its own members are gone, and a child that
// reports on its way out (a PDF document closing, a player stopping, a page ending its load) must reach nothing of
// the half-destroyed view. Connections go with their receiver.
void endConnectionsFromChildren(QObject *receiver);
