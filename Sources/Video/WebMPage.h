#pragma once

#include <QString>
#include <QUrl>

// The texts of the page player: the small local page holding one video element, the script that reports the
// element's events to the view over the "tobrelVideo" bridge, and the commands the view runs in the page.
namespace WebMPage {

inline constexpr const char *handlerName = "tobrelVideo";

// What the page's video element plays: for a file, the copy beside the page ("video." + the lower-cased extension,
// "webm" when there is none); otherwise the address itself.
QString sourceText(const QUrl &source);
// A JSON string literal for a page script, every "/" written "\/" so the text cannot close the script element.
QString jsonLiteral(const QString &text);
// Seeks the video to `seconds` (not finite or negative: 0), or reports "seeked" at once when it is within 0.01 s
// and no seek is running.
QString seekScript(double seconds);
// The page file's text for a source text.
QString pageText(const QString &sourceText);
// The script injected into the page once the document is ready: fits the video and posts its events.
QString videoScript();
// Answers the current frame as a PNG data URL, or nothing while the video has no size.
QString captureScript();
QString playScript();
QString pauseScript();
QString mutedScript(bool muted);

} // namespace WebMPage
