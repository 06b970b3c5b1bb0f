#pragma once

#include <QByteArray>

// Whether this display's OpenGL is drawn by the graphics card or by the processor, decided before the toolkit
// starts, and what follows from it for the web views.
//
// Without a graphics card to draw with (a virtual or remote X server, a machine without a driver, the test
// desktop), OpenGL is Mesa's software rasterizer: a GL context then costs the first page most of a second of the
// main thread (the rasterizer's compiler loaded and its shaders built) and keeps 50 to 70 MiB of the compiler's code
// resident for the rest of the session, and the web engine emulates a graphics card on the processor to composite
// each frame. Its own software compositor draws the same pages with neither cost. Main thread, before QApplication.
namespace DisplayGraphics {

// What the decision reads, gathered by `probe()`.
struct Facts {
    bool softwareAsked = false;   // LIBGL_ALWAYS_SOFTWARE is set to something other than 0
    bool serverRenders = false;   // the X server offers DRI3 or DRI2, through which a client draws on the card
    bool renderNode = false;      // a /dev/dri/renderD* node this user may open
};

Facts probe(const QByteArray &display);

// True when a GL context on that display would be the software rasterizer.
bool drawsInSoftware(const Facts &facts);

// Where the display draws in software, has the toolkit make no GL context at all (QT_XCB_GL_INTEGRATION=none), its
// scene graph draw with the processor (QT_QUICK_BACKEND=software) and the web engine use its software compositor
// (--disable-gpu). A variable the user has set is left as it is: QT_XCB_GL_INTEGRATION=xcb_glx brings GL back.
// Returns whether it chose the software road.
bool chooseDrawing();

} // namespace DisplayGraphics
