#pragma once

#include "VideoCompare/VideoCompareWindow.h"

// For windows whose test looks at nothing they hand on.
inline VideoCompareWindow::Actions ignoredVideoActions()
{
    return VideoCompareWindow::Actions([](const QUrl &) {}, [](const MediaInfo &) {});
}
