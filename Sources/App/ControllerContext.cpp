#include "App/ControllerContext.h"

#include "Core/Logger.h"
#include "Detection/FileNameResolver.h"
#include "Detection/PathDetector.h"
#include "Media/ImageLoader.h"
#include "App/SelectedTextExtractor.h"
#include "Platform/Dispatch.h"
#include "UI/ErrorTooltip.h"

#include <QWidget>

ControllerContext::ControllerContext(WindowFactory windows, DesktopPorts desktop)
    : windows(std::move(windows))
    , desktop(std::move(desktop))
    , m_lifetime(std::make_unique<QObject>())
{
}

ControllerContext::~ControllerContext()
{
    // Retired windows first: the components below may still be watched by them.
    m_lifetime.reset();
    m_retired.clear();
}

std::shared_ptr<ImageLoader> ControllerContext::loaderForWindow()
{
    return imageLoader ? imageLoader : std::make_shared<ImageLoader>();
}

ContentPanelPort *ControllerContext::contentPanel()
{
    if (!windows.contentPanel) {
        logMissing(QStringLiteral("content panel"));
        return nullptr;
    }
    return windows.contentPanel(true);
}

PreviewPanelPort *ControllerContext::ensurePreviewPanel()
{
    if (!previewPanel && windows.previewPanel) {
        previewPanel = windows.previewPanel();
        if (previewPanel && wirePreviewPanel)
            wirePreviewPanel(*previewPanel);
    }
    if (!previewPanel)
        logMissing(QStringLiteral("preview panel"));
    return previewPanel.get();
}

bool ControllerContext::isPreviewPanelVisible() const
{
    return previewPanel && previewPanel->window() && previewPanel->window()->isVisible();
}

bool ControllerContext::isContentPanelVisible()
{
    // Asking must not make the panel, and must not log it missing at every press.
    if (!windows.contentPanel)
        return false;
    ContentPanelPort *panel = windows.contentPanel(false);
    return panel && panel->window() && panel->window()->isVisible();
}

void ControllerContext::logMissing(const QString &name)
{
    if (m_loggedMissing.contains(name))
        return;
    m_loggedMissing.insert(name);
    Logger::info(QStringLiteral("AppDelegate: the %1 is not part of this build yet").arg(name));
}

void ControllerContext::present(QWidget *window)
{
    if (!window)
        return;
    // A minimised window is still "visible" to the toolkit, so show() does nothing, and the window manager has
    // unmapped it, so the toolkit holds the activation back until a map that never comes: the minimised state is
    // taken off first (the toolkit maps the window again), keeping a maximised or full-screen one so.
    if (window->windowState() & Qt::WindowMinimized) {
        Logger::info(QStringLiteral("AppDelegate: bringing back the minimised %1")
                         .arg(QString::fromLatin1(window->metaObject()->className())));
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void ControllerContext::retire(std::unique_ptr<WindowPort> port)
{
    if (!port)
        return;
    m_retired.push_back(std::move(port));
    if (m_retired.size() == 1)
        Dispatch::main(m_lifetime.get(), [this] { deleteRetired(); });
}

void ControllerContext::deleteRetired()
{
    // A window deleted here may retire another while it goes: that one waits for the next turn.
    std::vector<std::unique_ptr<WindowPort>> retired;
    retired.swap(m_retired);
    retired.clear();
}
