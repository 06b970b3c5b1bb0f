#include "Video/WebMPage.h"

#include "Web/ScriptLiteral.h"

#include <QFileInfo>
#include <QJsonValue>
#include <QLocale>

#include <cmath>

namespace WebMPage {

QString sourceText(const QUrl &source)
{
    if (!source.isLocalFile())
        return source.toString(QUrl::FullyEncoded);
    const QString extension = QFileInfo(source.toLocalFile()).suffix().toLower();
    return QStringLiteral("video.") + (extension.isEmpty() ? QStringLiteral("webm") : extension);
}

QString jsonLiteral(const QString &text)
{
    return ScriptLiteral::json(QJsonValue(text));
}

QString seekScript(double seconds)
{
    const double time = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
    const QString number = QString::number(time, 'f', QLocale::FloatingPointShortest);
    return QStringLiteral("(() => { const v = document.querySelector('video'); if (!v) return; "
                          "if (Math.abs(v.currentTime - %1) < 0.01 && !v.seeking) { "
                          "window.webkit.messageHandlers.tobrelVideo.postMessage({type:'seeked',time:v.currentTime}); "
                          "} else { v.currentTime = %1; } })()")
        .arg(number);
}

QString pageText(const QString &source)
{
    return QStringLiteral(
               "<!doctype html><html><head><meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
               "<style>html,body{margin:0;width:100%;height:100%;overflow:hidden;background:#000}\n"
               "video{display:block;width:100vw;height:100vh;object-fit:contain;background:#000}</style></head>\n"
               "<body><video playsinline preload=\"auto\"></video>\n"
               "<script>document.querySelector('video').src = %1;</script></body></html>\n")
        .arg(jsonLiteral(source));
}

QString videoScript()
{
    return QStringLiteral(R"JS((function () {
  const v = document.querySelector('video');
  if (!v) return;
  const post = (m) => window.webkit.messageHandlers.tobrelVideo.postMessage(m);
  const fit = () => {
    document.documentElement.style.cssText = 'margin:0;background:#000;overflow:hidden';
    if (document.body) document.body.style.cssText = 'margin:0;background:#000;overflow:hidden';
    const s = v.style;
    s.setProperty('position', 'fixed', 'important');
    s.setProperty('inset', '0', 'important');
    s.setProperty('width', '100vw', 'important');
    s.setProperty('height', '100vh', 'important');
    s.setProperty('object-fit', 'contain', 'important');
    s.setProperty('background', '#000', 'important');
    v.controls = false;
  };
  fit();
  window.addEventListener('resize', fit);
  v.muted = false;
  v.pause();
  const ready = () => { fit(); post({type: 'ready', duration: v.duration, width: v.videoWidth, height: v.videoHeight}); };
  v.addEventListener('loadedmetadata', ready);
  if (v.readyState >= 1) ready();
  let frameScheduled = false;
  const scheduleFrame = () => {
    if (frameScheduled) return;
    frameScheduled = true;
    requestAnimationFrame(() => requestAnimationFrame(() => { fit(); post({type: 'frameReady'}); }));
  };
  v.addEventListener('loadeddata', scheduleFrame);
  v.addEventListener('canplay', scheduleFrame);
  if (v.readyState >= 2) scheduleFrame();
  v.addEventListener('timeupdate', () => post({type: 'time', time: v.currentTime}));
  v.addEventListener('seeked', () => post({type: 'seeked', time: v.currentTime}));
  v.addEventListener('ended', () => post({type: 'ended'}));
  v.addEventListener('error', () => {
    const e = v.error;
    post({type: 'error', code: e ? e.code : 0, message: e && e.message ? e.message : ''});
  });
})();)JS");
}

QString captureScript()
{
    return QStringLiteral(
        "(() => { const v = document.querySelector('video'); "
        "if (!v || !v.videoWidth || !v.videoHeight) return null; "
        "const c = document.createElement('canvas'); c.width = v.videoWidth; c.height = v.videoHeight; "
        "c.getContext('2d').drawImage(v, 0, 0, c.width, c.height); return c.toDataURL('image/png'); })()");
}

QString playScript()
{
    return QStringLiteral("document.querySelector('video')?.play().catch(() => {})");
}

QString pauseScript()
{
    return QStringLiteral("document.querySelector('video')?.pause()");
}

QString mutedScript(bool muted)
{
    return QStringLiteral("document.querySelector('video').muted = ") + (muted ? QStringLiteral("true")
                                                                               : QStringLiteral("false"));
}

} // namespace WebMPage
