#pragma once

#include "App/WindowPorts.h"
#include "Detection/DetectedPath.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class ErrorTooltip;
class FileNameResolver;
class ImageLoader;
class MainMenu;
class PathDetector;
class QObject;
class SelectedTextExtractor;

// What the controller's parts share: how windows are made, the desktop's services and the long-lived components.
// Owned by AppDelegate; the request road and the openers hold a reference. The components are absent until
// AppDelegate sets them up. Main thread.
struct ControllerContext {
    ControllerContext(WindowFactory windows, DesktopPorts desktop);
    ~ControllerContext();

    WindowFactory windows;
    DesktopPorts desktop;

    bool componentsReady = false;
    std::unique_ptr<SelectedTextExtractor> selectedTextExtractor;
    std::unique_ptr<PathDetector> pathDetector;
    std::shared_ptr<ImageLoader> imageLoader;
    std::unique_ptr<PreviewPanelPort> previewPanel;
    std::unique_ptr<ErrorTooltip> errorTooltip;
    std::unique_ptr<FileNameResolver> fileNameResolver;
    MainMenu *mainMenu = nullptr;

    // The preview panel, made now when it does not exist yet (and wired by `wirePreviewPanel`); null when this
    // build has none.
    PreviewPanelPort *ensurePreviewPanel();
    std::function<void(PreviewPanelPort &)> wirePreviewPanel;

    // The controller's loader, or a new one for a window opened before the components exist.
    std::shared_ptr<ImageLoader> loaderForWindow();
    // The shared content panel, or null (logged) while it does not exist.
    ContentPanelPort *contentPanel();
    bool isPreviewPanelVisible() const;
    bool isContentPanelVisible();
    // The items that may go to a window: every one but the local ones that name a FIFO, a socket or a device (a reader
    // opening one waits for a writer, or reads for ever; the video player would wait on the main thread). Those are
    // told in the card beside the pointer, at once. Every road to a window passes here: the hotkey, opened files, a
    // drop on the home window, the history, the preview panel.
    QList<MediaInfo> openable(const QList<MediaInfo> &infos);
    // The same without telling: the paths left out are appended to `special`, for the caller to tell with others.
    QList<MediaInfo> openable(const QList<MediaInfo> &infos, QStringList &special) const;
    QList<DetectedPath> openable(const QList<DetectedPath> &paths, QStringList &special) const;
    // Tells, in that card, that these local paths are not regular files and were not opened.
    void tellNotRegular(const QStringList &paths);

    // Logs once per run that a window or service asked for has not been built into this program yet.
    void logMissing(const QString &name);
    // Brings a window forward and activates it, as the platform's make-key-and-front with activation; a minimised
    // window comes back first.
    static void present(QWidget *window);

    // Deletes a port on the next turn of the main loop: its window may still be inside the callback that closed it.
    // Ports still waiting go with the context, so none outlives the application object (a window deleted during
    // its destruction reaches for an application that is half gone).
    void retire(std::unique_ptr<WindowPort> port);

private:
    void deleteRetired();

    QSet<QString> m_loggedMissing;
    std::vector<std::unique_ptr<WindowPort>> m_retired;
    // The context of the deferred deletion: gone with the context, so a pending turn does nothing.
    std::unique_ptr<QObject> m_lifetime;
};
