#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>

struct InspectLayoutInput {
    QSizeF content;
    bool hasSession = false;
    bool sideBySide = false;
    bool runningIndicatorShown = false;
    bool stripShown = false;
    int itemCount = 0;
};

// Every frame of the inspector's content, y down. The traffic lights are in the title bar's coordinates and the
// toolbar buttons in the toolbar's; the rest in the content's.
struct InspectLayoutFrames {
    qreal contentScale = 1;
    qreal toolbarScale = 1;
    QRectF titlebar;
    std::array<QRectF, 3> trafficLights;
    QRectF toolbar;
    std::array<QRectF, 6> toolbarButtons;
    // The canvas rectangle: the content inset by 8 × scale at the sides and 12 × scale at top and bottom.
    QRectF canvas;
    // Where a document (a page, a text, a PDF) shows: the canvas below the title bar, whose window buttons would
    // otherwise stand over its find field or its first line.
    QRectF document;
    QRectF primary;
    // The running-widget indicator, which the copy-result-URL button shares.
    QRectF indicator;
    std::optional<QRectF> secondary;
    std::optional<QRectF> divider;
    std::optional<QRectF> band;
    std::optional<QRectF> filmstrip;
};

// Where the inspector's views go, from the content size alone: the chrome scales with the window around a design
// size of 1554 × 1012, and the image panes fill the canvas rectangle.
class InspectLayout {
public:
    static constexpr QSizeF designSize{1554, 1012};
    static constexpr qreal toolbarDesignWidth = 326;

    static InspectLayoutFrames compute(const InspectLayoutInput &input);

    // The window frame that shows an image of `imageSize` at up to its natural size, at most 96% of the visible
    // frame, centred on `windowCentre` as far as the visible frame allows. Nothing for an empty size.
    static std::optional<QRectF> fittedWindowFrame(const QSizeF &imageSize, const QPointF &windowCentre,
                                                   const QRectF &visibleFrame);
};
