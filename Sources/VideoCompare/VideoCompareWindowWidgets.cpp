// The video window's widget runs: starting a run on the shown video (with the sign-in check and, for commands
// that take more, the input panel), turning finished runs into items or inspector openings, the run looks of
// panes and tiles, the copy-result-URL button and the menu of a tile whose last run failed.

#include "VideoCompare/VideoCompareWindow.h"

#include "Core/LanguageService.h"
#include "Detection/PathDetector.h"
#include "Platform/Dispatch.h"
#include "UI/ActionMenuEntry.h"
#include "UI/ActionMenuPanel.h"
#include "UI/InspectToastWindow.h"
#include "UI/MediaDropCanvasView.h"
#include "VideoCompare/VideoComparePane.h"
#include "VideoCompare/VideoFilmstripView.h"
#include "VideoCompare/VideoTransport.h"
#include "VideoCompare/VideoWidgetRunsPaneLook.h"
#include "WidgetTasks/WidgetTaskManager.h"
#include "WidgetWindows/WidgetResultURLButton.h"
#include "WidgetWindows/WidgetVideoInputPanel.h"

#include <QCursor>
#include <QDir>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

constexpr int reasonLimit = 60;
const QString videoKind = QStringLiteral("video");

// A file URL's standardized path; none for any other URL.
std::optional<QString> standardizedPath(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    return QDir::cleanPath(url.toLocalFile());
}

// The key the compare pair matches items by: a file's standardized path, else the whole address.
QString pairKey(const QUrl &url)
{
    return standardizedPath(url).value_or(url.toString());
}

} // namespace

QString VideoCompareWindow::failureReason(const std::optional<QString> &errorMessage)
{
    const QString message = errorMessage.value_or(QString()).trimmed();
    if (message.isEmpty())
        return LanguageService::tr("The task stopped without reporting a reason.");
    // Counted in what the reader sees as characters: a cut never splits a surrogate pair, a combining mark from
    // its letter or a joined emoji.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, message);
    int clusters = 0;
    while (finder.toNextBoundary() != -1) {
        if (++clusters == reasonLimit) {
            const qsizetype end = finder.position();
            if (end < message.size())
                return message.left(end) + QStringLiteral("…");
            break;
        }
    }
    return message;
}

WidgetVideoInputPanel *VideoCompareWindow::widgetInputPanel() const
{
    return m_widgetInputPanel;
}

void VideoCompareWindow::setWidgetRuns(VideoWidgetRuns runs)
{
    if (m_stopObservingRuns)
        m_stopObservingRuns();
    m_widgetRuns = std::move(runs);
    m_handledWidgetTaskIDs.clear();
    m_announcedFailureIDs.clear();
    for (const WidgetTaskRecord &record : m_widgetRuns.records()) {
        if (record.phase == WidgetTaskPhase::completed)
            m_handledWidgetTaskIDs.insert(record.id);
        else if (isFailure(record.phase))
            m_announcedFailureIDs.insert(record.id);
    }
    QPointer<VideoCompareWindow> self(this);
    m_stopObservingRuns = m_widgetRuns.observe(this, [self] {
        if (self && !self->m_closed)
            self->widgetTasksDidChange();
    });
    if (m_copyResultURLButton) {
        lendTaskLookupsToFilmstrip();
        updateWidgetTaskIndicators();
    }
}

void VideoCompareWindow::lendTaskLookupsToFilmstrip()
{
    m_filmstrip->setTaskLookups(
        {m_widgetRuns.activeRecords, m_widgetRuns.latestRecord, m_widgetRuns.completedRecord});
}

void VideoCompareWindow::buildWidgetRunsUI()
{
    m_copyResultURLButton = new WidgetResultURLButton(m_canvas);
    m_copyResultURLButton->hide();
    QPointer<VideoCompareWindow> self(this);
    m_copyResultURLButton->onPress = [self] {
        if (self)
            self->copyWidgetResultURL();
    };
    runWidgetCommand = [self](const WidgetManifest &widget, const WidgetCommand &command) {
        if (self)
            self->runWidget(widget, command);
    };
    m_filmstripSelectFollowUp = [self](int index) {
        if (self)
            self->offerFailureActions(index);
    };
    lendTaskLookupsToFilmstrip();
}

void VideoCompareWindow::layoutWidgetRuns(double contentWidth, const QRectF &toolbarFrame)
{
    const double middle = toolbarFrame.center().y();
    m_copyResultURLButton->setGeometry(
        QRectF(std::max(contentWidth - 24 - 34, 8.0), middle - 17, 34, 34).toRect());
    // The dot of a running pane sits level with the toolbar when that line crosses the pane.
    for (VideoComparePane *pane : std::as_const(m_viewports)) {
        const double y = middle - pane->geometry().top();
        const bool inside = y >= 18 && y <= pane->height() - 18;
        VideoWidgetRunsPaneLook::of(pane)->setIndicatorCenterY(inside ? std::optional<qreal>(y) : std::nullopt);
    }
}

void VideoCompareWindow::closeWidgetRuns()
{
    if (m_stopObservingRuns)
        std::exchange(m_stopObservingRuns, {})();
    QList<QUrl> urls;
    for (const MediaInfo &info : std::as_const(m_infos))
        urls << info.url();
    m_widgetRuns.clearFailed(urls);
    if (m_widgetInputPanel)
        m_widgetInputPanel->close();
    m_widgetInputPanel = nullptr;
}

std::optional<MediaInfo> VideoCompareWindow::currentItem() const
{
    const QList<int> shown = activeIndices();
    const int slot = m_selection.mode == VideoCompareMode::compare ? m_selection.activeCompareSlot : 0;
    if (slot < 0 || slot >= shown.size() || shown[slot] < 0 || shown[slot] >= m_infos.size())
        return std::nullopt;
    return m_infos[shown[slot]];
}

void VideoCompareWindow::runWidget(const WidgetManifest &widget, const WidgetCommand &command)
{
    if (!m_widgetRuns.isSignedIn()) {
        // Nothing is remembered: once signed in, the user chooses the command again.
        m_widgetRuns.showSignIn(QCursor::pos());
        return;
    }
    const std::optional<MediaInfo> item = currentItem();
    if (!item)
        return;
    const WidgetInputCapabilities capabilities = command.inputCapabilities();
    if (!capabilities.acceptsPrompt && capabilities.maxVideos < 2) {
        m_widgetRuns.start(widget, command, *item, std::nullopt);
        return;
    }

    if (m_widgetInputPanel)
        m_widgetInputPanel->close();
    auto *panel = new WidgetVideoInputPanel(widget.displayName(), item->url(), capabilities);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The submit step outlives nothing of the window: it holds the service's start and the chosen command.
    panel->onSubmit = [start = m_widgetRuns.start, widget, command](const WidgetTaskInput &input) {
        if (input.mediaURLs.isEmpty())
            return;
        const QUrl source = input.mediaURLs.first();
        start(widget, command, MediaInfo(source, source.isLocalFile(), MediaInfo::Kind::video), input);
    };
    QPointer<VideoCompareWindow> self(this);
    QPointer<WidgetVideoInputPanel> weakPanel(panel);
    panel->onDismiss = [self, weakPanel] {
        if (self && weakPanel && self->m_widgetInputPanel == weakPanel)
            self->m_widgetInputPanel = nullptr;
    };
    m_widgetInputPanel = panel;
    panel->present(this);
}

void VideoCompareWindow::widgetTasksDidChange()
{
    QList<WidgetTaskRecord> finished;
    std::optional<WidgetTaskRecord> failed;
    for (const WidgetTaskRecord &record : m_widgetRuns.records()) {
        if (!isFailure(record.phase)) {
            m_announcedFailureIDs.remove(record.id);
        } else if (!m_announcedFailureIDs.contains(record.id)) {
            m_announcedFailureIDs.insert(record.id);
            const bool isItem = std::any_of(m_infos.cbegin(), m_infos.cend(), [&](const MediaInfo &info) {
                return info.url().toString() == QUrl(record.sourceURL, QUrl::StrictMode).toString();
            });
            if (isItem && (!failed || failed->updatedAt <= record.updatedAt))
                failed = record;
        }
        if (record.phase != WidgetTaskPhase::completed || m_handledWidgetTaskIDs.contains(record.id))
            continue;
        // Considered exactly once, whatever comes of it: a run whose source is not an item now never becomes
        // a result later.
        m_handledWidgetTaskIDs.insert(record.id);
        finished << record;
    }
    std::stable_sort(finished.begin(), finished.end(), [](const WidgetTaskRecord &a, const WidgetTaskRecord &b) {
        return a.updatedAt < b.updatedAt;
    });

    for (const WidgetTaskRecord &record : std::as_const(finished)) {
        const QUrl source(record.sourceURL, QUrl::StrictMode);
        if (!source.isValid() || !record.outputPath)
            continue;
        const QUrl output = QUrl::fromLocalFile(*record.outputPath);
        const bool isItem = std::any_of(m_infos.cbegin(), m_infos.cend(), [&](const MediaInfo &info) {
            return info.url().toString() == source.toString();
        });
        if (!isItem)
            continue;
        const std::optional<MediaInfo> classified = MediaInfo::from(m_pathDetector->localKind(*record.outputPath));
        std::optional<MediaInfo::Kind> kind;
        if (classified && classified->kind() != MediaInfo::Kind::other)
            kind = classified->kind();
        const QStringList outputTypes = record.outputTypes.value_or(QStringList());
        if (kind == MediaInfo::Kind::video || (!kind && outputTypes.contains(videoKind))) {
            insertWidgetResult(output, source);
        } else if (kind == MediaInfo::Kind::image || (!kind && outputTypes.contains(QStringLiteral("image")))) {
            m_actions.openImage(MediaInfo(output, true, MediaInfo::Kind::image));
        }
    }
    updateWidgetTaskIndicators();
    // A failure is said where the run started, with its whole reason: the failure menu of its thumbnail cuts the
    // reason short, and a window of one video shows no thumbnails at all.
    if (failed) {
        QString reason = failed->errorMessage.value_or(QString()).trimmed();
        if (reason.isEmpty())
            reason = LanguageService::tr("The task stopped without reporting a reason.");
        toastWindow()->show(failed->commandName + QStringLiteral(" · ") + LanguageService::tr("Failed")
                                + QLatin1Char('\n') + reason,
                            ToastKind::Error, this, 8.0);
    }
}

void VideoCompareWindow::insertWidgetResult(const QUrl &result, const QUrl &source)
{
    const QString sourceText = source.toString();
    const auto sourceItem = std::find_if(m_infos.cbegin(), m_infos.cend(),
                                         [&](const MediaInfo &info) { return info.url().toString() == sourceText; });
    if (sourceItem == m_infos.cend())
        return;
    const std::optional<QString> resultPath = standardizedPath(result);
    int target = -1;
    for (int index = 0; index < m_infos.size(); ++index) {
        if (resultPath && standardizedPath(m_infos[index].url()) == resultPath) {
            target = index;
            break;
        }
    }
    if (target < 0) {
        target = int(sourceItem - m_infos.cbegin()) + 1;
        m_infos.insert(target, MediaInfo(result, true, MediaInfo::Kind::video));
        m_durations.insert(target, 0);
        m_videoMetadata.insert(target, std::nullopt);
        if (resultPath)
            m_generatedResultPaths.insert(*resultPath);
    }
    m_selection.focusedIndex = target;
    m_selection.mode = VideoCompareMode::focus;
    pausePlayback();
    m_transport->updateTimeline();
    render();
}

void VideoCompareWindow::updateWidgetTaskIndicators()
{
    for (VideoComparePane *pane : std::as_const(m_viewports)) {
        const int index = pane->index();
        if (index < 0 || index >= m_infos.size())
            continue;
        VideoWidgetRunsPaneLook::of(pane)->setProcessing(!m_widgetRuns.activeRecords(m_infos[index].url()).isEmpty());
    }
    m_filmstrip->updateTaskStates(m_infos, m_generatedResultPaths);
    m_copyResultURLButton->setVisible(currentWidgetResultRecord().has_value());
    m_copyResultURLButton->raise();
}

std::optional<WidgetTaskRecord> VideoCompareWindow::currentWidgetResultRecord() const
{
    if (m_selection.mode == VideoCompareMode::compare)
        return std::nullopt;
    const int focused = m_selection.focusedIndex;
    if (focused < 0 || focused >= m_infos.size() || !m_infos[focused].isLocal())
        return std::nullopt;
    const QUrl url = m_infos[focused].url();
    if (!m_widgetRuns.activeRecords(url).isEmpty())
        return std::nullopt;
    const std::optional<WidgetTaskRecord> record = m_widgetRuns.completedRecord(url);
    if (!record || !m_widgetRuns.copyableResultURL(*record))
        return std::nullopt;
    return record;
}

void VideoCompareWindow::copyWidgetResultURL()
{
    const std::optional<WidgetTaskRecord> record = currentWidgetResultRecord();
    if (!record)
        return;
    const std::optional<QString> stored = m_widgetRuns.copyableResultURL(*record);
    if (!stored)
        return;
    if (!record->remoteTaskID) {
        copyWidgetResultURLToPasteboard(*stored);
        return;
    }
    QPointer<VideoCompareWindow> self(this);
    const QUuid id = record->id;
    const QString text = *stored;
    m_widgetRuns.fetchResultURL(*record->remoteTaskID, [self, id, text](std::optional<QUrl> fresh) {
        Dispatch::main([self, id, text, fresh] {
            if (!self || self->m_closed)
                return;
            const std::optional<WidgetTaskRecord> now = self->currentWidgetResultRecord();
            // The user moved to another item or mode, or another run changed the picture: a stale answer.
            if (!now || now->id != id)
                return;
            if (fresh) {
                self->copyWidgetResultURLToPasteboard(fresh->toString());
                return;
            }
            // A stored address on the backend's own host has expired with the refresh; one elsewhere still works.
            const QUrl storedURL(text, QUrl::StrictMode);
            if (storedURL.isValid() && (storedURL.host().isEmpty() || storedURL.host() != self->m_widgetRuns.backendHost()))
                self->copyWidgetResultURLToPasteboard(text);
            else
                self->toastWindow()->show(LanguageService::tr("Could not refresh result URL"), ToastKind::Error, self);
        });
    });
}

void VideoCompareWindow::copyWidgetResultURLToPasteboard(const QString &text)
{
    m_widgetRuns.copyText(text);
    // No kind: the toast picks its look from the text.
    toastWindow()->show(LanguageService::tr("URL copied ✓"), std::nullopt, this);
}

void VideoCompareWindow::offerFailureActions(int index)
{
    if (index < 0 || index >= m_infos.size())
        return;
    // Only the latest run counts: an older failure of a video whose last run was cancelled or completed is past.
    const std::optional<WidgetTaskRecord> record = m_widgetRuns.latestRecord(m_infos[index].url());
    if (!record || !isFailure(record->phase))
        return;
    if (const std::optional<QRect> tile = m_filmstrip->screenFrame(index))
        presentFailureMenu(*record, QRectF(*tile));
}

void VideoCompareWindow::presentFailureMenu(const WidgetTaskRecord &record, const QRectF &tile)
{
    ActionMenuEntry heading = ActionMenuEntry::item(record.commandName + QStringLiteral(" · ")
                                                    + LanguageService::tr("Failed"));
    heading.enabled = false;
    ActionMenuEntry reason = ActionMenuEntry::item(failureReason(record.errorMessage));
    reason.enabled = false;
    // The actions hold only the run's id: the outcome comes back through the change notification.
    const QUuid id = record.id;
    const QList<ActionMenuEntry> entries = {
        heading,
        reason,
        ActionMenuEntry::separator(),
        ActionMenuEntry::item(LanguageService::tr("Retry"), [retry = m_widgetRuns.retry, id] { retry(id); }),
        ActionMenuEntry::item(LanguageService::tr("Dismiss"), [remove = m_widgetRuns.remove, id] { remove(id); }),
    };
    // The window's one popup menu: this one replaces whatever menu is open.
    auto *menu = new ActionMenuPanel(entries, ActionMenuPanel::Style::Context);
    if (m_actionsPanel)
        m_actionsPanel->dismissChain();
    presentActionsPanel(menu);
    // Its bottom edge 8 points above the tile's top edge, its left edge on the tile's.
    menu->present(QPointF(tile.left(), tile.top() - 8 - menu->menuSize().height()));
}

std::optional<std::pair<int, int>> VideoCompareWindow::widgetResultPair(int focused) const
{
    if (focused < 0 || focused >= m_infos.size())
        return std::nullopt;
    const QUrl focusedURL = m_infos[focused].url();
    const std::optional<QString> focusedPath = standardizedPath(focusedURL);
    // The focused item as a result: its source on the left.
    for (const WidgetTaskRecord &record : m_widgetRuns.records()) {
        if (record.phase != WidgetTaskPhase::completed || !record.outputPath || !focusedPath
            || QDir::cleanPath(*record.outputPath) != *focusedPath)
            continue;
        const QUrl source(record.sourceURL, QUrl::StrictMode);
        if (source.isValid())
            for (int index = 0; index < m_infos.size(); ++index)
                if (WidgetTaskManager::isSameMedia(m_infos[index].url(), source))
                    return std::make_pair(index, focused);
        break;
    }
    // The focused item as a source: its newest result that is an item on the right.
    for (const QUrl &output : m_widgetRuns.completedOutputs(focusedURL))
        for (int index = 0; index < m_infos.size(); ++index)
            if (pairKey(m_infos[index].url()) == pairKey(output))
                return std::make_pair(focused, index);
    return std::nullopt;
}
