#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class MediaInfo;

// What the document windows (the viewer window, the content panel and the preview panel's document pane) need of
// the program: a link the user clicks in one of our pages leaves for the user's browser through the desktop's
// opener, and a clicked link to a document beside a local one opens that document in a viewer window. Required when
// a window is made, so that no window of the program can have dead links.
struct DocumentActions {
    DocumentActions(std::function<void(const QUrl &)> openLink, std::function<void(const MediaInfo &)> openDocument)
        : openLink(std::move(openLink))
        , openDocument(std::move(openDocument))
    {
    }
    std::function<void(const QUrl &)> openLink;
    std::function<void(const MediaInfo &)> openDocument;

    // Follows a clicked link to a local file below a document's folder: a document (markdown, text, PDF) opens
    // through openDocument, anything else is shown in the file manager; nothing is ever run or handed to an opener.
    void openLocalFile(const QString &path) const;
};
