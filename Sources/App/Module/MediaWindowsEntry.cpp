// The entry of the media windows' module (tobrel-media.so), which main() loads through MediaWindowsModule when a
// media window is first asked for.
#include "App/MediaWindowsModule.h"
#include "App/WindowAdapters.h"
#include "Web/WebPageScheme.h"
#include "Web/WebViewFactory.h"

#include <QtWebEngineQuick/qtwebenginequickglobal.h>

extern "C" Q_DECL_EXPORT void tobrelAddMediaWindows(WindowFactory *windows)
{
    static_assert(std::is_same_v<decltype(&tobrelAddMediaWindows), MediaWindowsModule::EntryPoint>);
    // WebEngine takes new schemes until its first profile starts, which no view made before this can have done.
    WebPageScheme::registerScheme();
    // WebEngine draws through a GL context shared with the toolkit's. Linked into the program it makes that context
    // as the application starts; loaded later it has to be asked, before its first profile. Making it takes a good
    // part of a second of the main thread, so it waits for the engine's own start (once the program is idle after
    // launch, or the first page before then) rather than the module's load.
    WebViewFactory::setBeforeFirstProfile([] { QtWebEngineQuick::initialize(); });
    WindowAdapters::addMediaWindows(*windows);
}
