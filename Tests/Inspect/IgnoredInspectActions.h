#pragma once

#include "Inspect/ImageInspectWindow.h"

// For windows whose test looks at nothing they hand on.
inline ImageInspectWindow::Actions ignoredInspectActions()
{
    return ImageInspectWindow::Actions([](const MediaInfo &) {}, [](const MediaInfo &) {}, [](const QUrl &) {},
                                       DocumentActions([](const QUrl &) {}, [](const MediaInfo &) {}));
}
