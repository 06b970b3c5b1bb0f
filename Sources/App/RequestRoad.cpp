#include "App/RequestRoad.h"

#include "App/ControllerContext.h"
#include "App/RequestRouting.h"
#include "App/WindowOpeners.h"
#include "App/WindowPorts.h"
#include "Core/LanguageService.h"
#include "Core/Logger.h"
#include "Core/PeekDiagnostics.h"
#include "Core/Preferences.h"
#include "Detection/FileNameResolver.h"
#include "Detection/PathDetector.h"
#include "History/HistoryManager.h"
#include "Media/ImageLoader.h"
#include "Platform/Dispatch.h"
#include "Platform/StandardPaths.h"
#include "UI/ErrorTooltip.h"
#include "UI/InspectToastWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QWidget>

#include <utility>

namespace {

constexpr double quickCheckTimeout = 0.05;
constexpr double tokenTimeout = 1.5;
constexpr int matchesPerToken = 24;

} // namespace

RequestRoad::RequestRoad(ControllerContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
}

RequestRoad::~RequestRoad() = default;

bool RequestRoad::isDocument(DetectedPath::Kind kind)
{
    using K = DetectedPath::Kind;
    switch (kind) {
    case K::localMarkdown:
    case K::remoteMarkdown:
    case K::localText:
    case K::remoteText:
    case K::localPDF:
    case K::remotePDF:
    case K::webPage:
        return true;
    default:
        return false;
    }
}

void RequestRoad::invalidateActiveRequest()
{
    ++m_activeRequestID;
    m_isLoadingImage = false;
    m_isCheckingVisibleSelection = false;
    m_activeSelectionText.reset();
    m_activeSourceAppName.reset();
}

void RequestRoad::dismissPreview(bool invalidate)
{
    if (invalidate)
        invalidateActiveRequest();
    PreviewPanelPort *panel = m_context.previewPanel.get();
    if (!panel)
        return;
    if (panel->onDismiss)
        panel->onDismiss();
    panel->forceHidePanel(!panel->contentPanelOpenedByTileClick());
}

void RequestRoad::hidePreviewKeepingContent()
{
    if (m_context.previewPanel)
        m_context.previewPanel->forceHidePanel(false);
}

void RequestRoad::previewModeActivated(const std::optional<ApplicationWindow> &windowAtPress)
{
    m_windowAtPress = windowAtPress;
    const auto forget = qScopeGuard([this] { m_windowAtPress.reset(); });
    if (m_context.isPreviewPanelVisible()) {
        if (m_isCheckingVisibleSelection) {
            // A second press during the quick check closes the preview.
            m_isCheckingVisibleSelection = false;
            dismissPreview(true);
            return;
        }
        if (m_isLoadingImage) {
            dismissPreview(true);
            return;
        }
        if (!m_context.selectedTextExtractor)
            return;
        m_isCheckingVisibleSelection = true;
        // The check is identified by the request it looks at: any invalidation moves the number on.
        const quint64 requestID = m_activeRequestID;
        QPointer<RequestRoad> self(this);
        m_context.selectedTextExtractor->extractSelectionFast(
            quickCheckTimeout, [self, requestID](std::optional<SelectionResult> result) {
                if (self && !self->isStale(requestID))
                    self->handleQuickCheck(result);
            });
        return;
    }
    if (!m_context.isContentPanelVisible()) {
        activatePreview();
        return;
    }
    // Only the content panel is up: this press closes the document and starts nothing.
    if (PreviewPanelPort *panel = m_context.previewPanel.get()) {
        if (panel->onDismiss)
            panel->onDismiss();
        panel->forceHidePanel(!panel->contentPanelOpenedByTileClick());
    }
    if (ContentPanelPort *content = m_context.windows.contentPanel(false))
        content->dismiss();
}

void RequestRoad::handleQuickCheck(const std::optional<SelectionResult> &result)
{
    if (!m_isCheckingVisibleSelection)
        return;
    m_isCheckingVisibleSelection = false;
    if (!m_context.isPreviewPanelVisible())
        return;
    if (result && !result->text.isEmpty()
        && (!m_activeSelectionText
            || QStringView(*m_activeSelectionText).trimmed() != QStringView(result->text).trimmed())) {
        activatePreview(result->text);
        return;
    }
    dismissPreview(true);
}

void RequestRoad::previewModeDeactivated()
{
    Logger::info(QStringLiteral("AppDelegate: Preview mode deactivated"));
}

void RequestRoad::systemDidWake()
{
    Logger::info(QStringLiteral("AppDelegate: System woke from sleep"));
    dismissPreview(false);
    Logger::info(QStringLiteral("AppDelegate: Preview mode deactivated"));
}

void RequestRoad::activatePreview(const std::optional<QString> &injectedText)
{
    Logger::info(QStringLiteral("AppDelegate: Preview mode activated") +
                 (injectedText ? QStringLiteral(" (debug)") : QString()));
    if (!Preferences::shared().peekEnabled()) {
        Logger::info(QStringLiteral("AppDelegate: Preview disabled in preferences"));
        return;
    }
    QPointF anchor = m_context.desktop.mouseLocation();
    // Where the user pressed: the window active when the key went down. Asked now, it may be one of ours that a busy
    // start activated since.
    const std::optional<ApplicationWindow> frontmost
        = m_windowAtPress ? m_windowAtPress : m_context.desktop.frontmostApplication();
    m_activeSourceAppName.reset();
    if (frontmost && !frontmost->name().isEmpty())
        m_activeSourceAppName = frontmost->name();
    const quint64 requestID = ++m_activeRequestID;
    m_activeRequestStartedAt = QDateTime::currentDateTime();
    m_successfulRequestID.reset();
    m_special.clear();
    PeekDiagnostics::increment(PeekDiagnostics::triggers);
    m_isLoadingImage = true;

    if (injectedText) {
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRectF frame = screen->geometry();
            anchor = QPointF(frame.center().x() + 0.2 * frame.width(), frame.center().y());
        }
        proceedWithPreview(*injectedText, anchor, requestID);
        return;
    }
    if (!m_context.desktop.inputMonitoringGranted()) {
        m_isLoadingImage = false;
        Logger::info(QStringLiteral("AppDelegate: Cannot activate preview - Input Monitoring permission not granted"));
        return;
    }
    if (!m_context.desktop.accessibilityGranted()) {
        m_isLoadingImage = false;
        Logger::info(QStringLiteral("AppDelegate: Cannot activate preview - Accessibility permission not granted"));
        return;
    }
    if (!m_context.selectedTextExtractor) {
        m_isLoadingImage = false;
        return;
    }
    QPointer<RequestRoad> self(this);
    m_context.selectedTextExtractor->extractSelection(
        sourceAppPIDForSelection(frontmost),
        [self, anchor, requestID](std::optional<SelectionResult> result) {
            if (self)
                self->handleSelection(result, anchor, requestID);
        },
        m_windowAtPress);
}

std::optional<qint32> RequestRoad::sourceAppPIDForSelection(const std::optional<ApplicationWindow> &frontmost)
{
    const bool isThisApplication = frontmost && frontmost->processId == qint32(QCoreApplication::applicationPid());
    if (!isThisApplication) {
        if (!frontmost)
            return std::nullopt;
        m_lastSourceApp = frontmost;
        return frontmost->processId;
    }
    return m_lastSourceApp ? m_lastSourceApp->processId : std::nullopt;
}

void RequestRoad::handleSelection(const std::optional<SelectionResult> &result, const QPointF &anchor,
                                  quint64 requestID)
{
    if (isStale(requestID))
        return;
    if (result && !result->text.isEmpty()) {
        proceedWithPreview(result->text, anchor, requestID);
        return;
    }
    if (m_lastSelectedText && !m_lastSelectedText->isEmpty()) {
        Logger::info(QStringLiteral("AppDelegate: AX empty — falling back to cached selection"));
        proceedWithPreview(*m_lastSelectedText, anchor, requestID);
        return;
    }
    if (Preferences::shared().readClipboard() && m_context.selectedTextExtractor) {
        if (const std::optional<SelectionResult> clipboard = m_context.selectedTextExtractor->readClipboardDirectly()) {
            Logger::info(QStringLiteral("AppDelegate: AX empty — falling back to clipboard content"));
            proceedWithPreview(clipboard->text, anchor, requestID);
            return;
        }
    }
    Logger::info(QStringLiteral("AppDelegate: No selected text to preview"));
    m_isLoadingImage = false;
    PeekDiagnostics::increment(PeekDiagnostics::unrecognizedSelections);
    showError(QStringLiteral("No text selected"), anchor);
}

void RequestRoad::showError(const QString &key, const QPointF &anchor)
{
    if (m_context.errorTooltip)
        m_context.errorTooltip->show(LanguageService::translation(key), anchor);
}

void RequestRoad::proceedWithPreview(const QString &text, const QPointF &anchor, quint64 requestID)
{
    if (isStale(requestID))
        return;
    // Whatever is previewed, read or handed in by the quick check, is what an empty read falls back to: the
    // last text the user saw previewed, never an older one.
    m_lastSelectedText = text;
    // Kept as it came (shared with the text, no copy): a selection can hold millions of characters.
    m_activeSelectionText = text;
    if (!m_context.pathDetector) {
        routeDetected(text, Routed(), anchor, requestID);
        return;
    }
    // The detection stops once it has what the request takes.
    const PathDetector::Limits limits{maxRoutedItems, maxSearchedNames, maxCountedNames};
    // A long selection is searched on a worker: 64 Ki characters take about 4 ms, a 12 MB one most of a second.
    // The answer counts only while its request is still the active one.
    if (text.size() > detectionOnWorkerAbove) {
        QPointer<RequestRoad> self(this);
        const PathDetector detector = *m_context.pathDetector;
        Dispatch::background([self, detector, limits, text, anchor, requestID] {
            Routed routed = sortDetected(detector.detect(text, limits));
            Dispatch::main(self.data(), [self, text, routed = std::move(routed), anchor, requestID] {
                if (self)
                    self->routeDetected(text, routed, anchor, requestID);
            });
        });
        return;
    }
    routeDetected(text, sortDetected(m_context.pathDetector->detect(text, limits)), anchor, requestID);
}

RequestRoad::Routed RequestRoad::sortDetected(const PathDetector::Detection &detection)
{
    Routed routed;
    routed.cut = detection.cut;
    routed.locatedFound = detection.locatedFound;
    routed.countStopped = detection.stoppedAtLimits;
    routed.namesFound = detection.namesFound;
    routed.namesCountStopped = detection.namesCountStopped;
    routed.special = detection.special;
    for (const DetectedPath &path : detection.paths) {
        if (DetectedPath::carriesURL(path.kind())) {
            if (routed.located.size() < maxRoutedItems)
                routed.located.append(path);
            else
                ++routed.leftOut;
        } else if (DetectedPath::isUnresolved(path.kind())) {
            if (routed.tokens.size() < maxSearchedNames)
                routed.tokens.append(path.text());
            else
                ++routed.leftOut;
        }
    }
    return routed;
}

void RequestRoad::routeDetected(const QString &text, const Routed &routed, const QPointF &anchor, quint64 requestID)
{
    if (isStale(requestID))
        return;
    const QList<DetectedPath> &located = routed.located;
    const QStringList &tokens = routed.tokens;
    const qsizetype leftOut = routed.leftOut;
    Logger::info(QStringLiteral("AppDelegate: detected %1 resolved + %2 unresolved").arg(located.size()).arg(tokens.size()));
    if (leftOut > 0)
        Logger::info(QStringLiteral("AppDelegate: %1 more items in the selection left out").arg(leftOut));
    m_itemLimit.reset();
    ItemLimit limit{requestID, std::nullopt, std::nullopt, tokens.size()};
    if (located.size() >= maxRoutedItems && (routed.locatedFound > located.size() || routed.countStopped)) {
        limit.items = LeftOut{std::max(routed.locatedFound, located.size()), routed.countStopped};
        Logger::info(QStringLiteral("AppDelegate: the selection names %1%2 located items; the first %3 go on")
                         .arg(routed.countStopped ? QStringLiteral("at least ") : QString())
                         .arg(limit.items->found)
                         .arg(located.size()));
    }
    if (tokens.size() >= maxSearchedNames && (routed.namesFound > tokens.size() || routed.namesCountStopped)) {
        limit.names = LeftOut{std::max(routed.namesFound, tokens.size()), routed.namesCountStopped};
        Logger::info(QStringLiteral("AppDelegate: the selection names %1%2 names; the first %3 are searched")
                         .arg(routed.namesCountStopped ? QStringLiteral("at least ") : QString())
                         .arg(limit.names->found)
                         .arg(tokens.size()));
    }
    if (limit.items || limit.names)
        m_itemLimit = limit;
    const QString cutMessage =
        QStringLiteral("The selection is longer than 16 million characters; only its beginning was searched.");

    m_special = routed.special;
    if (located.isEmpty() && tokens.isEmpty()) {
        Logger::info(QStringLiteral("AppDelegate: No media path in selected text"));
        m_isLoadingImage = false;
        // A path that named a pipe, a socket or a device is why nothing opened: that is what the user is told.
        if (!m_special.isEmpty()) {
            m_context.tellNotRegular(std::exchange(m_special, {}));
            return;
        }
        PeekDiagnostics::increment(PeekDiagnostics::unrecognizedSelections);
        showError(routed.cut ? cutMessage : QStringLiteral("No image or video found in selection"), anchor);
        return;
    }
    if (routed.cut)
        showError(cutMessage, anchor);
    if (tokens.isEmpty()) {
        HistoryManager::shared().record(text, located);
        if (located.size() == 1 && isDocument(located.first().kind())) {
            hidePreviewKeepingContent();
            directOpen(located.first());
            return;
        }
        loadAndShowMedia(located, anchor, requestID);
        return;
    }

    QStringList uniqueTokens;
    QSet<QString> seen;
    for (const QString &token : std::as_const(tokens)) {
        if (!seen.contains(token)) {
            seen.insert(token);
            uniqueTokens.append(token);
        }
    }
    MediaInfo placeholder(QUrl::fromLocalFile(QStringLiteral("/dev/null")), true, MediaInfo::Kind::other);
    placeholder.searchToken = uniqueTokens.first();
    if (PreviewPanelPort *panel = m_context.ensurePreviewPanel())
        panel->showLoading({placeholder}, anchor);
    QPointer<RequestRoad> self(this);
    Dispatch::main(this, [self, text, located, uniqueTokens, anchor, requestID] {
        if (self)
            self->resolveAndShow(text, located, uniqueTokens, anchor, requestID);
    });
}

void RequestRoad::resolveAndShow(const QString &selectedText, const QList<DetectedPath> &resolved,
                                 const QStringList &tokens, const QPointF &anchor, quint64 requestID)
{
    if (isStale(requestID))
        return;
    struct Pass {
        QHash<QString, QList<QUrl>> results;
        int pending = 0;
    };
    auto pass = std::make_shared<Pass>();
    pass->pending = tokens.size();
    QPointer<RequestRoad> self(this);
    const auto finishOne = [self, pass, selectedText, resolved, tokens, anchor, requestID] {
        if (--pass->pending > 0)
            return;
        Dispatch::main(self.data(), [self, pass, selectedText, resolved, tokens, anchor, requestID] {
            if (self)
                self->mergeAndShow(selectedText, resolved, tokens, pass->results, anchor, requestID);
        });
    };
    for (const QString &token : tokens) {
        if (!m_context.fileNameResolver) {
            finishOne();
            continue;
        }
        m_context.fileNameResolver->resolve(token, tokenTimeout, matchesPerToken,
                                            [pass, token, finishOne](QList<FileNameResolver::Match> matches) {
                                                QList<QUrl> urls;
                                                for (const FileNameResolver::Match &match : matches)
                                                    urls.append(match.url);
                                                pass->results.insert(token, urls);
                                                finishOne();
                                            });
    }
}

void RequestRoad::mergeAndShow(const QString &selectedText, const QList<DetectedPath> &resolved,
                               const QStringList &tokens, const QHash<QString, QList<QUrl>> &results,
                               const QPointF &anchor, quint64 requestID)
{
    if (isStale(requestID))
        return;
    QList<int> counts;
    for (const QString &token : tokens)
        counts.append(results.value(token).size());
    QList<QUrl> merged;
    for (const auto &[token, match] : RequestRouting::fairMergeOrder(counts, resolved.size()))
        merged.append(results.value(tokens.at(token)).at(match));

    QList<DetectedPath> items = resolved;
    for (const QUrl &url : std::as_const(merged)) {
        items.append(m_context.pathDetector ? m_context.pathDetector->localKind(url.toLocalFile())
                                            : DetectedPath(DetectedPath::Kind::localImage, url));
    }
    if (items.isEmpty()) {
        const QString message =
            LanguageService::translation(QStringLiteral("No file found matching '%@'")).replace(QStringLiteral("%@"), tokens.first());
        Logger::info(
            QStringLiteral("AppDelegate: no file found for the %1 name(s) in the selection").arg(tokens.size()));
        if (m_context.previewPanel)
            m_context.previewPanel->updateTile(0, std::nullopt, message);
        m_context.tellNotRegular(std::exchange(m_special, {}));
        m_isLoadingImage = false;
        PeekDiagnostics::increment(PeekDiagnostics::missingFiles);
        // The names left unsearched may be the ones that would have been found.
        announceItemLimit(MediaRoute::Target::none, 0, anchor, requestID);
        if (m_openers)
            m_openers->promptForFullDiskAccessIfNeeded();
        return;
    }
    HistoryManager::shared().record(selectedText, items);
    if (items.size() == 1 && isDocument(items.first().kind())) {
        hidePreviewKeepingContent();
        directOpen(items.first());
        announceItemLimit(MediaRoute::Target::none, 1, anchor, requestID);
        return;
    }
    loadAndShowMedia(items, anchor, requestID);
    if (!m_context.previewPanel)
        return;
    for (int i = 0; i < merged.size(); ++i) {
        m_context.previewPanel->applyHint(int(resolved.size()) + i,
                                          RequestRouting::disambiguationHint(merged.at(i), StandardPaths::home()));
    }
}

void RequestRoad::recordSuccessOnce(quint64 requestID)
{
    if (m_successfulRequestID == requestID)
        return;
    m_successfulRequestID = requestID;
    PeekDiagnostics::recordSuccess(m_activeRequestStartedAt.msecsTo(QDateTime::currentDateTime()) / 1000.0);
}

void RequestRoad::loadAndShowMedia(const QList<DetectedPath> &requested, const QPointF &anchor, quint64 requestID)
{
    if (isStale(requestID))
        return;
    m_isLoadingImage = true;
    if (m_context.errorTooltip)
        m_context.errorTooltip->hide();
    // A FIFO, a socket or a device under any name would hold whatever opened it (the video player: the main
    // thread): it goes no further, and the user is told.
    QStringList special = std::exchange(m_special, {});
    const QList<DetectedPath> paths = m_context.openable(requested, special);
    m_context.tellNotRegular(special);
    if (paths.isEmpty() && !special.isEmpty()) {
        m_isLoadingImage = false;
        return;
    }
    QList<MediaInfo> infos;
    QList<MediaInfo::Kind> kinds;
    for (const DetectedPath &path : paths) {
        std::optional<MediaInfo> info = MediaInfo::from(path);
        if (!info)
            continue;
        info->sourceAppName = m_activeSourceAppName;
        kinds.append(info->kind());
        infos.append(*info);
    }
    if (infos.isEmpty()) {
        m_isLoadingImage = false;
        showError(QStringLiteral("No media to preview"), anchor);
        return;
    }
    const MediaRoute route = RequestRouting::routeFor(kinds);
    switch (route.target) {
    case MediaRoute::Target::imageInspector:
        m_successfulRequestID.reset();
        recordSuccessOnce(requestID);
        if (m_openers)
            m_openers->openImageInspect(infos, QList<std::optional<LoadedMedia>>(infos.size()), 0, route.mode);
        announceItemLimit(route.target, infos.size(), anchor, requestID);
        return;
    case MediaRoute::Target::videoCompare:
        m_successfulRequestID.reset();
        recordSuccessOnce(requestID);
        if (m_openers)
            m_openers->openVideoCompare(infos, 0, std::nullopt);
        announceItemLimit(route.target, infos.size(), anchor, requestID);
        return;
    case MediaRoute::Target::previewPanel:
    case MediaRoute::Target::none:
        break;
    }

    PreviewPanelPort *panel = m_context.ensurePreviewPanel();
    if (!panel || !m_context.imageLoader) {
        m_context.logMissing(QStringLiteral("preview panel"));
        m_isLoadingImage = false;
        return;
    }
    panel->showLoading(infos, anchor);
    announceItemLimit(route.target, infos.size(), anchor, requestID);
    auto loadedCount = std::make_shared<int>(0);
    QPointer<RequestRoad> self(this);
    m_context.imageLoader->loadMedia(
        paths,
        [self, requestID, loadedCount](int index, std::optional<LoadedMedia> media) {
            if (!self || self->isStale(requestID) || !self->m_context.previewPanel)
                return;
            self->m_context.previewPanel->updateTile(index, media, std::nullopt);
            if (!media)
                return;
            ++*loadedCount;
            self->recordSuccessOnce(requestID);
        },
        [self, requestID, loadedCount, paths] {
            if (!self || self->isStale(requestID))
                return;
            self->m_isLoadingImage = false;
            Logger::info(QStringLiteral("AppDelegate: Loaded %1/%2 media").arg(*loadedCount).arg(paths.size()));
            if (*loadedCount > 0)
                return;
            Logger::info(QStringLiteral("AppDelegate: All media failed to load, keeping panel visible with error state"));
            PeekDiagnostics::increment(PeekDiagnostics::loadFailures);
            const bool anyProtected = std::any_of(paths.begin(), paths.end(), [](const DetectedPath &path) {
                return path.url() && RequestRouting::isUnderProtectedDirectory(*path.url(), StandardPaths::home());
            });
            if (anyProtected && !self->m_context.desktop.fullDiskAccessGranted() && self->m_openers)
                self->m_openers->promptForFullDiskAccessIfNeeded();
        });
}

void RequestRoad::announceItemLimit(MediaRoute::Target target, qsizetype shown, const QPointF &anchor,
                                    quint64 requestID)
{
    if (!m_itemLimit || m_itemLimit->requestID != requestID)
        return;
    const ItemLimit limit = *std::exchange(m_itemLimit, std::nullopt);
    // Each cut as a count and the rule that made it.
    QList<std::pair<QString, QString>> cuts;
    if (limit.items) {
        cuts.append({LanguageService::translation(limit.items->atLeast ? QStringLiteral("%1 of at least %2 items shown")
                                                                       : QStringLiteral("%1 of %2 items shown"))
                         .arg(shown)
                         .arg(limit.items->found),
                     LanguageService::translation(
                         QStringLiteral("One selection opens at most %1 items, the first ones in its text."))
                         .arg(maxRoutedItems)});
    }
    if (limit.names) {
        cuts.append({LanguageService::translation(limit.names->atLeast
                                                      ? QStringLiteral("%1 of at least %2 names searched")
                                                      : QStringLiteral("%1 of %2 names searched"))
                         .arg(limit.namesSearched)
                         .arg(limit.names->found),
                     LanguageService::translation(
                         QStringLiteral("One selection searches at most %1 names on disk, the first ones in its text."))
                         .arg(maxSearchedNames)});
    }
    // The inspector's card: the first count as its title, the rest below it. The road's card: one text.
    const auto sentences = [](const std::pair<QString, QString> &cut) {
        return LanguageService::translation(QStringLiteral("%1. %2")).arg(cut.first, cut.second);
    };
    QString card = cuts.first().first + QLatin1Char('\n') + cuts.first().second;
    QString line = sentences(cuts.first());
    for (qsizetype i = 1; i < cuts.size(); ++i) {
        card += QLatin1Char('\n') + sentences(cuts.at(i));
        line += QLatin1Char(' ') + sentences(cuts.at(i));
    }
    // Said in the next turn of the event loop, once the window has shown its items: making the notice's own
    // window in the same turn would hold the main thread up for both. The inspector says it over its own window,
    // as its other notices; the other windows have no such place, so the road's own card says it beside the pointer.
    // Either is laid out whole and stays long enough to be read: it tells what the user did not get.
    QPointer<RequestRoad> self(this);
    // Opening the inspector ends the request, so the number is not asked again: one turn is all that passes.
    Dispatch::main(this, [self, target, card, line, anchor] {
        if (!self)
            return;
        ImageInspectorPort *inspector = self->m_openers ? self->m_openers->imageInspectWindow() : nullptr;
        if (target == MediaRoute::Target::imageInspector && inspector && inspector->window()->isVisible()) {
            inspector->showNotice(card);
            return;
        }
        if (self->m_context.errorTooltip)
            self->m_context.errorTooltip->show(line, anchor, InspectToastWindow::readingTime(line));
    });
}

void RequestRoad::directOpen(const DetectedPath &requested)
{
    QStringList special = std::exchange(m_special, {});
    const QList<DetectedPath> openable = m_context.openable({requested}, special);
    m_context.tellNotRegular(special);
    if (openable.isEmpty()) {
        m_isLoadingImage = false;
        return;
    }
    const DetectedPath &path = openable.first();
    std::optional<MediaInfo> info = MediaInfo::from(path);
    if (!info)
        return;
    info->sourceAppName = m_activeSourceAppName;
    const QUrl url = info->url();
    if (info->isLocal() && RequestRouting::isUnderProtectedDirectory(url, StandardPaths::home()) &&
        !m_context.desktop.fullDiskAccessGranted()) {
        if (m_openers)
            m_openers->promptForFullDiskAccessIfNeeded();
        return;
    }
    Logger::info(QStringLiteral("AppDelegate: single-hit shortcut → opening ") + Logger::redact(url.toString()));
    switch (info->kind()) {
    case MediaInfo::Kind::image:
    case MediaInfo::Kind::markdown:
    case MediaInfo::Kind::text:
    case MediaInfo::Kind::pdf:
    case MediaInfo::Kind::webPage:
        if (ContentPanelPort *panel = m_context.contentPanel()) {
            panel->load(*info);
            ControllerContext::present(panel->window());
        }
        return;
    case MediaInfo::Kind::video:
    case MediaInfo::Kind::other:
    case MediaInfo::Kind::folder:
        if (m_openers)
            m_openers->openOrReveal(*info, info->kind() == MediaInfo::Kind::video);
        return;
    }
}

quint64 RequestRoad::startExternalRequest()
{
    m_special.clear();
    m_activeRequestStartedAt = QDateTime::currentDateTime();
    m_activeSourceAppName.reset();
    return ++m_activeRequestID;
}
