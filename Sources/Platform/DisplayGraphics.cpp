#include "Platform/DisplayGraphics.h"

#include <QDir>
#include <QFileInfo>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace DisplayGraphics {

namespace {

bool serverHasExtension(xcb_connection_t *c, const char *name)
{
    xcb_query_extension_reply_t *reply =
        xcb_query_extension_reply(c, xcb_query_extension(c, uint16_t(std::strlen(name)), name), nullptr);
    const bool present = reply && reply->present;
    std::free(reply);
    return present;
}

bool anyRenderNode()
{
    const QFileInfoList nodes =
        QDir(QStringLiteral("/dev/dri")).entryInfoList({QStringLiteral("renderD*")}, QDir::System);
    for (const QFileInfo &node : nodes) {
        if (::access(QFile::encodeName(node.filePath()).constData(), R_OK | W_OK) == 0)
            return true;
    }
    return false;
}

} // namespace

Facts probe(const QByteArray &display)
{
    Facts facts;
    const QByteArray software = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    facts.softwareAsked = !software.isEmpty() && software != "0";
    facts.renderNode = anyRenderNode();
    xcb_connection_t *c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    if (c && !xcb_connection_has_error(c))
        facts.serverRenders = serverHasExtension(c, "DRI3") || serverHasExtension(c, "DRI2");
    if (c)
        xcb_disconnect(c);
    return facts;
}

bool drawsInSoftware(const Facts &facts)
{
    return facts.softwareAsked || !facts.serverRenders || !facts.renderNode;
}

bool chooseDrawing()
{
    // Another platform (Wayland, offscreen) makes its own choice, and so does a user who named a GL integration.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray integration = qgetenv("QT_XCB_GL_INTEGRATION");
    if ((!platform.isEmpty() && !platform.startsWith("xcb")) || (!integration.isEmpty() && integration != "none"))
        return false;
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty() || !drawsInSoftware(probe(display)))
        return false;
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.split(' ').contains("--disable-gpu"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags.isEmpty() ? flags : flags + ' ') + "--disable-gpu");
    return true;
}

} // namespace DisplayGraphics
