#include "Video/PlayerSeek.h"

#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

namespace PlayerSeek {

void seek(QMediaPlayer *player, QVideoSink *sink, qint64 positionMs, QObject *context,
    std::function<void(qint64)> completion)
{
    // One watcher per seek, owned by the context; it removes itself when the seek completed either way.
    auto *watcher = new QObject(context);
    QPointer<QMediaPlayer> guardedPlayer(player);
    auto finish = [watcher, guardedPlayer, completion](qint64 landed) {
        watcher->disconnect();
        watcher->deleteLater();
        if (completion)
            completion(landed);
    };
    auto done = std::make_shared<bool>(false);
    if (sink) {
        QObject::connect(sink, &QVideoSink::videoFrameChanged, watcher,
            [done, guardedPlayer, positionMs, finish](const QVideoFrame &frame) {
                if (*done || !frame.isValid() || !guardedPlayer)
                    return;
                const qint64 position = guardedPlayer->position();
                if (position + toleranceMs < positionMs)
                    return;
                *done = true;
                finish(position);
            });
    }
    QTimer::singleShot(timeoutMs, watcher, [done, guardedPlayer, finish] {
        if (*done)
            return;
        *done = true;
        finish(guardedPlayer ? guardedPlayer->position() : 0);
    });
    player->setPosition(positionMs);
}

} // namespace PlayerSeek
