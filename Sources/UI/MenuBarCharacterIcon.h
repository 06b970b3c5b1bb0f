#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>

class QPainter;

// The program's character — a round head peeking over a ledge, gripping it with both hands — as an 18 × 18
// monochrome template icon, one per state. Drawn in code at whatever size is asked, so it is sharp at every
// scale; the template is marked as a mask, and the tray gets it in a colour that contrasts with the panel. Each state's icon is made once and reused.
// Main thread.
class MenuBarCharacterIcon {
public:
    MenuBarCharacterIcon() = delete;

    enum class State { Default, PeekOff, LookLeft, LookRight, Blink };
    static const QList<State> &allStates();
    // The 13 states the running animation shows in turn.
    static const QList<State> &runningSequence();

    static QIcon image(State state);
    // The state drawn in `color`, for trays that show icons as they are (Linux trays ignore the mask flag).
    static QIcon image(State state, const QColor &color);
    // The colour that stands out on the desktop's panels: light on dark panels (the default), dark on light ones
    // (Theme::panelsAreDark).
    static QColor trayColor();
    static inline const QColor onDarkPanel = QColor(0xF2, 0xF2, 0xF2);
    static inline const QColor onLightPanel = QColor(0x1E, 0x1E, 0x22);
    // The state drawn in `color` (the template's black replaced) on a transparent square of `size` points.
    static QImage render(State state, qreal size, qreal devicePixelRatio = 1, const QColor &color = Qt::black);
    // Draws the state in the 18 × 18 design space of the painter, erasing the holes to transparency; the
    // painter's device must have an alpha channel.
    static void draw(QPainter &painter, State state);
};
