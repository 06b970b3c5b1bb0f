#pragma once

#include <QByteArray>
#include <QtGlobal>

// Counts the bytes each source element of this process's pipelines hands on (a network source's download, a file
// source's reads): how a player that waits on a slow stream shows it is still at work though it reports no status.
// Watches every source a bin adds from now on (GStreamerElementWatch).
namespace GStreamerSourceBytes {

// Watches every source a bin of this process adds from now on. Initialises GStreamer when nothing has yet; false
// when it cannot be. Calling it again does nothing more.
bool watch();

// The bytes the sources reading `uri` (as the player gave it, percent-encoded) have handed on so far, all of them
// still alive together; 0 when none is. Any thread.
qint64 handedOn(const QByteArray &uri);

} // namespace GStreamerSourceBytes
