#include "App/ControllerContext.h"

#include "Core/LanguageService.h"
#include "Core/Logger.h"
#include "Detection/FileNameResolver.h"
#include "Detection/PathDetector.h"
#include "Media/ImageLoader.h"
#include "App/SelectedTextExtractor.h"
#include "Platform/Dispatch.h"
#include "Platform/RegularFile.h"
#include "UI/ErrorTooltip.h"
#include "UI/InspectToastWindow.h"

#include <QFileInfo>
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

QList<MediaInfo> ControllerContext::openable(const QList<MediaInfo> &infos)
{
    QStringList special;
    const QList<MediaInfo> kept = openable(infos, special);
    tellNotRegular(special);
    return kept;
}

QList<MediaInfo> ControllerContext::openable(const QList<MediaInfo> &infos, QStringList &special) const
{
    QList<MediaInfo> kept;
    for (const MediaInfo &info : infos) {
        const QString path = info.isLocal() ? info.url().toLocalFile() : QString();
        if (!path.isEmpty() && RegularFile::isSpecial(path))
            special.append(path);
        else
            kept.append(info);
    }
    return kept;
}

QList<DetectedPath> ControllerContext::openable(const QList<DetectedPath> &paths, QStringList &special) const
{
    QList<DetectedPath> kept;
    for (const DetectedPath &path : paths) {
        const std::optional<QUrl> url = path.url();
        if (url && url->isLocalFile() && RegularFile::isSpecial(url->toLocalFile()))
            special.append(url->toLocalFile());
        else
            kept.append(path);
    }
    return kept;
}

void ControllerContext::tellNotRegular(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    for (const QString &path : paths)
        Logger::info(QStringLiteral("AppDelegate: not opened, not a regular file: ") + Logger::redact(path));
    QString message;
    if (paths.size() == 1) {
        message = LanguageService::translation(
            QStringLiteral("“%@” is not a regular file (it is a pipe, a socket or a device), so it was not opened."));
        message.replace(QStringLiteral("%@"), QFileInfo(paths.first()).fileName());
    } else {
        QStringList names;
        for (const QString &path : paths)
            names.append(QFileInfo(path).fileName());
        message = LanguageService::translation(
                      QStringLiteral("%1 items are not regular files (pipes, sockets or devices), so they were not "
                                     "opened: %2"))
                      .arg(paths.size())
                      .arg(names.join(LanguageService::translation(QStringLiteral(", "))));
    }
    if (errorTooltip)
        errorTooltip->show(message, desktop.mouseLocation(), InspectToastWindow::readingTime(message));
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
