#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>

class QPainter;

// The program's character — a round head peeking over a ledge, gripping it with both hands — as an 18 × 18
// monochrome template icon, one per state. Drawn in code at whatever size is asked, so it is sharp at every
// scale; the template is marked as a mask. Linux trays show an icon as it is handed over, on a panel whose colour
// they do not tell, so the tray gets the mark inside an outline of the opposite colour: one of the two stands out
// on any panel. Each state's icon is made once and reused. Main thread.
class MenuBarCharacterIcon {
public:
    MenuBarCharacterIcon() = delete;

    enum class State { Default, PeekOff, LookLeft, LookRight, Blink };
    static const QList<State> &allStates();
    // The 13 states the running animation shows in turn.
    static const QList<State> &runningSequence();

    static QIcon image(State state);
    // The state for the tray: drawn in trayColor() inside an outline of the other colour, on a transparent square.
    // Its icon has no theme name, so a StatusNotifierItem host shows these pixels rather than look one up.
    static QIcon trayImage(State state);
    // The mark's colour, as the desktop's scheme suggests: light on dark panels (the default), dark on light ones
    // (Theme::panelsAreDark); the outline is the other one.
    static QColor trayColor();
    static QColor trayOutlineColor();
    static inline const QColor onDarkPanel = QColor(0xF2, 0xF2, 0xF2);
    static inline const QColor onLightPanel = QColor(0x1E, 0x1E, 0x22);
    // The state drawn in `color` (the template's black replaced) on a transparent square of `size` points.
    static QImage render(State state, qreal size, qreal devicePixelRatio = 1, const QColor &color = Qt::black);
    // The state in `color` with an outline in `outline` around it (and in its holes), about a point wide (at least
    // one pixel), inside the same square.
    static QImage renderOutlined(State state, qreal size, qreal devicePixelRatio, const QColor &color,
                                 const QColor &outline);
    // Draws the state in the 18 × 18 design space of the painter, erasing the holes to transparency; the
    // painter's device must have an alpha channel.
    static void draw(QPainter &painter, State state);
};
