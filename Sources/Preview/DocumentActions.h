#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class MediaInfo;
class QWidget;

// What the document windows (the viewer window, the content panel and the preview panel's document pane) need of
// the program: a link the user clicks in one of our pages leaves for the user's browser through the desktop's
// opener, and a clicked link to a local document opens that document in a viewer window. Required when a window is
// made, so that no window of the program can have dead links.
struct DocumentActions {
    DocumentActions(std::function<void(const QUrl &)> openLink, std::function<void(const MediaInfo &)> openDocument)
        : openLink(std::move(openLink))
        , openDocument(std::move(openDocument))
    {
    }
    std::function<void(const QUrl &)> openLink;
    std::function<void(const MediaInfo &)> openDocument;

    // Follows a clicked link to a local path, wherever it lies: a document (markdown, text, PDF) opens through
    // openDocument, anything else that is there is shown in the file manager (nothing is ever run or handed to an
    // opener), and a path where nothing is says so in a toast over `from`'s window.
    enum class LinkOutcome { opened, revealed, missing };
    LinkOutcome openLocalFile(const QString &path, QWidget *from) const;
    // The toast's text for a link to nothing: the name, then where it was looked for.
    static QString missingTargetText(const QString &path);
};
