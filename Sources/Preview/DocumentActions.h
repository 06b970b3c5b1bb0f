#pragma once

#include <QUrl>

#include <functional>

// What the document windows (the viewer window, the content panel and the preview panel's document pane) need of
// the program: a link the user clicks in one of our pages leaves for the user's browser through the desktop's
// opener. Required when a window is made, so that no window of the program can have dead links.
struct DocumentActions {
    explicit DocumentActions(std::function<void(const QUrl &)> openLink)
        : openLink(std::move(openLink))
    {
    }
    std::function<void(const QUrl &)> openLink;
};
