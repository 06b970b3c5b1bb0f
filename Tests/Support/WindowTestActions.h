#pragma once

#include "Preview/DocumentActions.h"
#include "Preview/PreviewPanel.h"

// The required actions of windows a test makes without watching them: they do nothing. A test that checks an
// action passes its own.
namespace WindowTestActions {

inline DocumentActions documents()
{
    return DocumentActions([](const QUrl &) {}, [](const MediaInfo &) {});
}

inline PreviewPanel::Actions previewPanel()
{
    return PreviewPanel::Actions([](QList<MediaInfo>, QList<std::optional<LoadedMedia>>, int) {},
                                 [](QList<MediaInfo>, int) {}, [] {}, documents());
}

} // namespace WindowTestActions
