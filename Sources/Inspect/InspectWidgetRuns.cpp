// The image inspector's widget runs: starting a command on the shown image (at once or through the input panel),
// the running marks, results joining the session, the copy-result-URL button and the failure menu of a
// thumbnail. Text results are in InspectWidgetTextResults.cpp.

#include "Inspect/ImageInspectWindow.h"

#include "Account/AuthManager.h"
#include "Account/SignInPresenter.h"
#include "Core/LanguageService.h"
#include "Core/Logger.h"
#include "Inspect/ImageFilmstripView.h"
#include "Inspect/InspectWidgetMenu.h"
#include "Inspect/InspectWidgetResults.h"
#include "Inspect/InspectWidgetRunState.h"
#include "Inspect/InspectWidgetRunningViews.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Theme.h"
#include "UI/InspectToastWindow.h"
#include "WidgetTasks/WidgetTaskClient.h"
#include "WidgetTasks/WidgetTaskManager.h"
#include "WidgetWindows/WidgetResultURLButton.h"

#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>

namespace {

// Re-places the text windows whenever the inspector moves or changes size.
class TextWindowPlacer : public QObject {
public:
    TextWindowPlacer(ImageInspectWindow *window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            m_window->positionWidgetTextResults();
        return false;
    }

private:
    ImageInspectWindow *m_window;
};

QList<WidgetManifest> imageWidgets(const QList<WidgetManifest> &installed)
{
    QList<WidgetManifest> compatible;
    for (const WidgetManifest &manifest : installed)
        if (std::any_of(manifest.commands.begin(), manifest.commands.end(),
                        [](const WidgetCommand &c) { return c.inputTypes.contains(QLatin1String("image")); }))
            compatible.append(manifest);
    return compatible;
}

} // namespace

std::optional<QString> InspectTaskIndex::key(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    if (url.isLocalFile())
        return QStringLiteral("f:") + QDir::cleanPath(url.toLocalFile());
    return QStringLiteral("u:") + url.toString(QUrl::FullyEncoded);
}

InspectTaskIndex InspectTaskIndex::make(const QList<WidgetTaskRecord> &records)
{
    InspectTaskIndex index;
    for (const WidgetTaskRecord &record : records) {
        if (record.phase == WidgetTaskPhase::completed && record.outputPath) {
            const QString output = QDir::cleanPath(*record.outputPath);
            if (!index.completed.contains(output))
                index.completed.insert(output, record);
        }
        const std::optional<QString> source = key(QUrl(record.sourceURL, QUrl::StrictMode));
        if (!source)
            continue;
        if (!index.latest.contains(*source))
            index.latest.insert(*source, record);
        if (isActive(record.phase))
            index.active[*source].append(record);
    }
    return index;
}

QList<WidgetTaskRecord> InspectTaskIndex::activeRecords(const QUrl &url) const
{
    const std::optional<QString> k = key(url);
    return k ? active.value(*k) : QList<WidgetTaskRecord>();
}

std::optional<WidgetTaskRecord> InspectTaskIndex::latestRecord(const QUrl &url) const
{
    const std::optional<QString> k = key(url);
    const auto found = k ? latest.constFind(*k) : latest.constEnd();
    return found == latest.constEnd() ? std::nullopt : std::optional(*found);
}

std::optional<WidgetTaskRecord> InspectTaskIndex::completedRecord(const QUrl &url) const
{
    if (!url.isLocalFile())
        return std::nullopt;
    const auto found = completed.constFind(QDir::cleanPath(url.toLocalFile()));
    return found == completed.constEnd() ? std::nullopt : std::optional(*found);
}

const InspectTaskIndex &ImageInspectWindow::WidgetRunState::tasks()
{
    if (!index)
        index = InspectTaskIndex::make(services.tasks->records());
    return *index;
}

void ImageInspectWindow::attachWidgetRuns(const InspectWidgetServices &services)
{
    // Once per window: the hooks, observers and handled runs belong to one run list.
    if (!services.tasks || m_widgetRuns)
        return;
    m_widgetRuns = std::make_unique<WidgetRunState>(services);
    WidgetTaskManager *tasks = services.tasks;
    // Runs that finished before this window existed never join its sessions.
    for (const WidgetTaskRecord &record : tasks->records()) {
        if (record.phase == WidgetTaskPhase::completed)
            m_widgetRuns->handled.insert(record.id);
        else if (isFailure(record.phase))
            m_widgetRuns->announcedFailures.insert(record.id);
    }

    WidgetRunState *runs = m_widgetRuns.get();
    connect(tasks, &WidgetTaskManager::didChange, this, [runs] { runs->index.reset(); });
    taskQueries.firstActiveRun = [runs](const QUrl &url) -> std::optional<WidgetTaskRecord> {
        const QList<WidgetTaskRecord> active = runs->tasks().activeRecords(url);
        return active.isEmpty() ? std::nullopt : std::optional(active.first());
    };
    // Both callers ask about the focused item.
    taskQueries.isWidgetResult = [this](const QUrl &) { return isFocusedWidgetResult(); };
    taskQueries.copyableResultURL = [this](const QUrl &) -> std::optional<QString> {
        const std::optional<WidgetTaskRecord> record = currentWidgetResultRecord();
        return record ? record->copyableMediaResultURL(m_widgetRuns->services.installed()) : std::nullopt;
    };
    taskQueries.comparePair = [tasks](const ImageInspectSession &session, int anchor) {
        return InspectWidgetResults::widgetComparePair(session, anchor, tasks->records());
    };
    taskQueries.clearFailed = [tasks](const QList<QUrl> &urls) { tasks->clearFailed(urls); };

    QPointer<ImageInspectWindow> guard(this);
    widgetMenu.cancelEntries = [tasks](const MediaInfo &item) {
        return InspectWidgetMenu::cancelEntries(tasks->activeRecords(item.url()),
                                                [tasks](const QUuid &id) { tasks->cancel(id); });
    };
    widgetMenu.widgetBlock = [this, tasks, guard](const std::optional<MediaInfo> &item,
                                                  bool imageReady) -> std::optional<ActionMenuEntry> {
        const QList<WidgetTaskRecord> active = item ? tasks->activeRecords(item->url()) : QList<WidgetTaskRecord>();
        return InspectWidgetMenu::widgetBlock(
            imageWidgets(m_widgetRuns->services.installed()), active, imageReady,
            [guard](const QString &widgetID, const QString &commandID) {
                if (guard)
                    guard->runWidget(widgetID, commandID);
            },
            [guard] {
                if (guard)
                    guard->widgetMarketTapped();
            });
    };
    widgetMenu.itemBusy = [runs](const MediaInfo &item) { return !runs->tasks().activeRecords(item.url()).isEmpty(); };
    widgetMenu.toggleMarket = [this] { widgetMarketTapped(); };

    m_filmstrip->tasks.activeRecords = [runs](const QUrl &url) { return runs->tasks().activeRecords(url); };
    m_filmstrip->tasks.latestRecord = [runs](const QUrl &url) { return runs->tasks().latestRecord(url); };
    m_filmstrip->tasks.completedRecord = [runs](const QUrl &url) { return runs->tasks().completedRecord(url); };
    m_filmstrip->onSelect = [this](int index) {
        focus(index);
        offerFailureActions(index);
    };
    m_copyResultURLButton->onPress = [guard] {
        if (guard)
            guard->copyWidgetResultURL();
    };
    new TextWindowPlacer(this);
    NotificationCenter::defaultCenter().addObserver(WidgetTaskManager::didChangeNotification, this,
                                                    [this](const auto &) { widgetTasksDidChange(); });
    renderSession();
}

WidgetInputPanel *ImageInspectWindow::widgetInputPanel() const
{
    return m_widgetRuns ? m_widgetRuns->inputPanel.data() : nullptr;
}

const QSet<QUuid> &ImageInspectWindow::handledWidgetTaskIDs() const
{
    static const QSet<QUuid> none;
    return m_widgetRuns ? m_widgetRuns->handled : none;
}

void ImageInspectWindow::widgetMarketTapped()
{
    if (m_widgetRuns && m_widgetRuns->services.toggleMarket)
        m_widgetRuns->services.toggleMarket(this);
}

// MARK: starting a run

void ImageInspectWindow::runWidget(const QString &widgetID, const QString &commandID)
{
    if (!m_widgetRuns)
        return;
    const InspectWidgetServices &services = m_widgetRuns->services;
    if (!services.account || !services.account->currentSession()) {
        if (SignInPresenter *signIn = SignInPresenter::current())
            signIn->show(QCursor::pos());
        return;
    }
    const std::optional<MediaInfo> item = currentRevealInfo();
    if (!item || item->kind() != MediaInfo::Kind::image)
        return;
    const QList<WidgetManifest> installed = services.installed();
    const auto manifest = std::find_if(installed.begin(), installed.end(),
                                       [&](const WidgetManifest &m) { return m.id == widgetID; });
    if (manifest == installed.end())
        return;
    const std::optional<WidgetCommand> command = manifest->localizedCommand(commandID);
    if (!command)
        return;
    const WidgetInputCapabilities capabilities = command->inputCapabilities();
    WidgetTaskManager *tasks = services.tasks;
    if (!capabilities.acceptsPrompt && !capabilities.acceptsMask && capabilities.maxImages < 2) {
        tasks->start(*manifest, *command, *item, std::nullopt);
        return;
    }

    if (m_widgetRuns->inputPanel)
        m_widgetRuns->inputPanel->close();
    // The panel is handed the session's picture only once it is the full-resolution one: a mask is painted over
    // the panel's base image and takes its pixel size, and the preview is at most 800 pixels long. Otherwise the
    // panel decodes the source itself.
    std::optional<QImage> sourceImage;
    if (m_session)
        if (const std::optional<int> index = m_session->indexOf(item->url()))
            sourceImage = m_session->fullResolutionImageAt(*index);
    auto *panel = new WidgetInputPanel(manifest->displayName(), item->url(), sourceImage, capabilities);
    QPointer<ImageInspectWindow> guard(this);
    QPointer<WidgetInputPanel> weakPanel(panel);
    const WidgetManifest widget = *manifest;
    const WidgetCommand chosen = *command;
    panel->onSubmit = [guard, tasks, widget, chosen](const WidgetTaskInput &input) {
        if (!guard || !guard->m_widgetRuns || input.mediaURLs.isEmpty())
            return;
        // The base image may have been replaced in the panel: the run's media is what the panel hands over.
        const QUrl base = input.mediaURLs.first();
        tasks->start(widget, chosen, MediaInfo(base, base.isLocalFile(), MediaInfo::Kind::image), input);
    };
    panel->onDismiss = [guard, weakPanel] {
        if (weakPanel)
            weakPanel->deleteLater();
        if (!guard || !guard->m_widgetRuns)
            return;
        // A newer panel stays in place when an older one reports its dismissal.
        if (guard->m_widgetRuns->inputPanel == weakPanel || (!guard->m_widgetRuns->inputPanel && !weakPanel))
            guard->m_widgetRuns->inputPanel = nullptr;
    };
    m_widgetRuns->inputPanel = panel;
    panel->present(this);
}

// MARK: running marks

void ImageInspectWindow::updateRunningImageIndicator(const ImageInspectSession &session)
{
    bool running = false;
    if (m_widgetRuns && session.mode != ImageInspectSession::Mode::compare && session.focusedIndex >= 0 &&
        session.focusedIndex < session.infos.size()) {
        const MediaInfo &item = session.infos[session.focusedIndex];
        running = item.kind() == MediaInfo::Kind::image && !m_widgetRuns->tasks().activeRecords(item.url()).isEmpty();
    }
    if (m_runningImageBorder->isHidden() == running)
        m_runningImageBorder->setVisible(running);
    if (m_runningImageIndicator->isHidden() == running)
        m_runningImageIndicator->setVisible(running);
    const bool breathing = running && !Theme::reduceMotion();
    m_runningImageIndicator->setBreathing(breathing);
    m_runningImageBorder->setBreathing(breathing);
}

// MARK: results

void ImageInspectWindow::widgetTasksDidChange()
{
    if (!m_widgetRuns)
        return;
    // The list changed (the signal may not have reached this window first).
    m_widgetRuns->index.reset();
    const InspectWidgetServices &services = m_widgetRuns->services;
    const QList<WidgetTaskRecord> completions =
        InspectWidgetResults::takeNewCompletions(services.tasks->records(), m_widgetRuns->handled);
    const QList<WidgetTaskRecord> failures = InspectWidgetResults::takeNewFailures(
        services.tasks->records(), m_session ? *m_session : ImageInspectSession(), m_widgetRuns->announcedFailures);
    if (!m_session)
        return;
    renderSession();
    // A failure is said where the run started, with its whole reason: in a session of one picture there is no
    // thumbnail to mark, and a marked thumbnail's menu cuts the reason short.
    if (!failures.isEmpty())
        toastWindow()->show(InspectWidgetResults::failureToast(failures.last()), ToastKind::Error, this, 8.0);
    if (completions.isEmpty())
        return;
    const QList<WidgetManifest> installed = services.installed();
    const QList<InspectResultStep> steps = InspectWidgetResults::applyCompletions(
        *m_session, completions, [&installed](const WidgetTaskRecord &record, const QUrl &output) {
            return InspectWidgetResults::isPlainTextWidgetResult(record, output, installed);
        });
    bool selected = false;
    QList<QUrl> inserted;
    for (const InspectResultStep &step : steps) {
        const auto record = std::find_if(completions.begin(), completions.end(),
                                         [&](const WidgetTaskRecord &r) { return r.id == step.recordID; });
        switch (step.kind) {
        case InspectResultStep::Kind::text:
            presentWidgetTextResult(*record, step.output, QUrl(record->sourceURL, QUrl::StrictMode));
            break;
        case InspectResultStep::Kind::selected:
            selected = true;
            break;
        case InspectResultStep::Kind::inserted:
            inserted.append(step.output);
            break;
        }
    }
    if (!selected && inserted.isEmpty())
        return;
    // The session already focuses the newest result; show it as selecting does.
    refitFocusedImageIfNeeded();
    renderSession();
    showChrome(false);
    if (selected)
        loadFullResolutionForActiveItems(m_loadGeneration);
    // Later insertions after the same source move earlier ones: find each by its address.
    for (const QUrl &output : std::as_const(inserted))
        if (const std::optional<int> index = m_session->indexOf(output))
            loadDroppedItem(*index, m_loadGeneration);
}

void ImageInspectWindow::selectWidgetResult(int index)
{
    if (!m_session || index < 0 || index >= m_session->infos.size())
        return;
    m_session->mode = ImageInspectSession::Mode::browse;
    m_session->compareIndices.reset();
    m_session->focusedIndex = index;
    refitFocusedImageIfNeeded();
    renderSession();
    showChrome(false);
}

namespace {

// The focused item when it may be a widget result: not comparing, a local image.
std::optional<MediaInfo> focusedLocalImage(const std::optional<ImageInspectSession> &session)
{
    if (!session || session->mode == ImageInspectSession::Mode::compare || session->focusedIndex < 0 ||
        session->focusedIndex >= session->infos.size())
        return std::nullopt;
    const MediaInfo &item = session->infos[session->focusedIndex];
    if (item.kind() != MediaInfo::Kind::image || !item.isLocal())
        return std::nullopt;
    return item;
}

} // namespace

std::optional<WidgetTaskRecord> ImageInspectWindow::currentWidgetResultRecord() const
{
    const std::optional<MediaInfo> item = focusedLocalImage(m_session);
    if (!item || !m_widgetRuns)
        return std::nullopt;
    const std::optional<WidgetTaskRecord> record = m_widgetRuns->tasks().completedRecord(item->url());
    if (!record || !record->copyableMediaResultURL(m_widgetRuns->services.installed()))
        return std::nullopt;
    return record;
}

bool ImageInspectWindow::isFocusedWidgetResult() const
{
    const std::optional<MediaInfo> item = focusedLocalImage(m_session);
    if (!item)
        return false;
    if (m_session->generatedResultPaths.contains(QDir::cleanPath(item->url().toLocalFile())))
        return true;
    return m_widgetRuns && m_widgetRuns->tasks().completedRecord(item->url()).has_value();
}

// MARK: copying the result address

void ImageInspectWindow::copyWidgetResultURL()
{
    const std::optional<WidgetTaskRecord> record = currentWidgetResultRecord();
    if (!record)
        return;
    const InspectWidgetServices &services = m_widgetRuns->services;
    const std::optional<QString> stored = record->copyableMediaResultURL(services.installed());
    if (!stored)
        return;
    if (!record->remoteTaskID || !services.client) {
        copyWidgetResultURLToPasteboard(*stored);
        return;
    }
    QPointer<ImageInspectWindow> guard(this);
    const QUuid id = record->id;
    const QString storedText = *stored;
    services.client->fetchResultURL(*record->remoteTaskID, [guard, id, storedText](const WidgetTaskResult<QUrl> &result) {
        const std::optional<QUrl> fresh = result.value;
        Dispatch::main([guard, id, storedText, fresh] {
            if (!guard)
                return;
            const std::optional<WidgetTaskRecord> current = guard->currentWidgetResultRecord();
            // The user moved on to another item meanwhile.
            if (!current || current->id != id)
                return;
            if (fresh) {
                guard->copyWidgetResultURLToPasteboard(fresh->toString(QUrl::FullyEncoded));
                return;
            }
            // Result addresses are signed: neither one is logged.
            Logger::info(QStringLiteral("ImageInspectWindow: refreshing a result address failed"));
            const QUrl storedURL(storedText, QUrl::StrictMode);
            const QString backendHost = QUrl(guard->m_widgetRuns->services.serviceBaseURL
                                                 ? guard->m_widgetRuns->services.serviceBaseURL()
                                                 : QString())
                                            .host();
            if (!storedURL.isValid() || storedURL.host() == backendHost) {
                guard->toastWindow()->show(LanguageService::tr("Could not refresh result URL"), ToastKind::Error,
                                           guard);
                return;
            }
            guard->copyWidgetResultURLToPasteboard(storedText);
        });
    });
}

void ImageInspectWindow::copyWidgetResultURLToPasteboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    if (clipboard->text() != text)
        return;
    toastWindow()->show(LanguageService::tr("URL copied ✓"), std::nullopt, this);
}

// MARK: failure menu

void ImageInspectWindow::offerFailureActions(int index)
{
    if (!m_widgetRuns || !m_session || index < 0 || index >= m_session->infos.size())
        return;
    WidgetTaskManager *tasks = m_widgetRuns->services.tasks;
    const std::optional<WidgetTaskRecord> record = tasks->latestRecord(m_session->infos[index].url());
    if (!record || !isFailure(record->phase))
        return;
    const std::optional<QRect> anchor = m_filmstrip->screenFrame(index);
    if (!anchor)
        return;
    auto label = [](const QString &title) {
        ActionMenuEntry entry = ActionMenuEntry::item(title);
        entry.enabled = false;
        return entry;
    };
    const QUuid id = record->id;
    QPointer<ImageInspectWindow> guard(this);
    const QList<ActionMenuEntry> entries = {
        label(record->commandName + QStringLiteral(" · ") + LanguageService::tr("Failed")),
        label(InspectWidgetResults::failureMessage(*record)),
        ActionMenuEntry::separator(),
        ActionMenuEntry::item(LanguageService::tr("Retry"),
                              [guard, tasks, id] {
                                  if (guard)
                                      tasks->retry(id);
                              }),
        ActionMenuEntry::item(LanguageService::tr("Dismiss"),
                              [guard, tasks, id] {
                                  if (guard)
                                      tasks->remove(id);
                              }),
    };
    auto *panel = new ActionMenuPanel(entries, ActionMenuPanel::Style::Context);
    showActionsPanel(panel);
    // The menu's bottom edge sits 8 points above the thumbnail, left edges aligned.
    panel->present(QPointF(anchor->left(), anchor->top() - 8 - panel->menuSize().height()));
}
