#pragma once

#include <QtGlobal>

// What a widget command takes from the user, reduced from its "inputTypes" and "parameterSchema"
// (WidgetCommand::inputCapabilities()). Always 1 <= minImages <= maxImages <= 4 and maxVideos is 1 or 4.
// The windows that start runs decide from it whether an input panel is needed and how to lay it out.
struct WidgetInputCapabilities {
    bool acceptsPrompt = false;
    bool acceptsMask = false;
    qint64 minImages = 1;
    qint64 maxImages = 1;
    qint64 maxVideos = 1;

    friend bool operator==(const WidgetInputCapabilities &, const WidgetInputCapabilities &) = default;
};
