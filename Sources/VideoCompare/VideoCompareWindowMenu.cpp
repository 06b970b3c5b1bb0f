// The video window's More menu and the toolbar actions it shares: reveal, pin on top, mute per pane and the
// widget market.
#include "VideoCompare/VideoCompareWindow.h"

#include "Core/LanguageService.h"
#include "Inspect/InspectChrome.h"
#include "Platform/FileReveal.h"
#include "Platform/WindowHints.h"
#include "UI/ActionMenuPanel.h"
#include "UI/InspectToastWindow.h"
#include "VideoCompare/VideoComparePane.h"
#include "VideoCompare/VideoFilmstripView.h"
#include "VideoCompare/VideoMoreMenu.h"
#include "VideoCompare/VideoPlaybackBar.h"
#include "WidgetTasks/WidgetTaskManager.h"
#include "WidgetWindows/WidgetMarketPanel.h"
#include "Widgets/WidgetRegistry.h"

#include <QPointer>

namespace {

// The item of the active pane: the compare slot's in compare mode, the focused one otherwise.
std::optional<MediaInfo> currentItemOf(const VideoCompareSelection &selection, const QList<MediaInfo> &infos)
{
    const QList<int> shown = selection.activeIndices(int(infos.size()));
    const int position = selection.mode == VideoCompareMode::compare ? selection.activeCompareSlot : 0;
    if (position < 0 || position >= shown.size() || shown[position] < 0 || shown[position] >= infos.size())
        return std::nullopt;
    return infos[shown[position]];
}

// The first shown item that is a local file, left pane first.
std::optional<QString> firstShownLocalFile(const QList<int> &shown, const QList<MediaInfo> &infos)
{
    for (int index : shown)
        if (index >= 0 && index < infos.size() && infos[index].isLocal())
            return infos[index].url().toLocalFile();
    return std::nullopt;
}

void toggleMuteOf(VideoComparePane *pane)
{
    pane->setMuted(!pane->isMuted());
}

} // namespace

void VideoCompareWindow::buildMenuControls()
{
    revealFiles = [](const QStringList &paths) { FileReveal::reveal(paths); };
    toggleWidgetMarket = [this] { WidgetMarketPanel::shared().toggle(this); };

    // Reveal and pin are reached through the More menu; their buttons keep the state the menu shows.
    m_revealButton = makeToolbarButton(
        QStringLiteral("folder"), QStringLiteral("Reveal in Finder"), QString(), [this] { revealTapped(); });
    m_pinButton
        = makeToolbarButton(QStringLiteral("pin"), QStringLiteral("Pin on Top"), QString(), [this] { pinTapped(); });
    m_revealButton->hide();
    m_pinButton->hide();

    connect(m_captureButton, &QAbstractButton::clicked, this, &VideoCompareWindow::captureTapped);
    connect(m_widgetMarketButton, &QAbstractButton::clicked, this, &VideoCompareWindow::widgetMarketTapped);
    connect(m_moreButton, &QAbstractButton::clicked, this, &VideoCompareWindow::moreTapped);
}

ActionMenuPanel *VideoCompareWindow::actionsPanel() const
{
    return m_actionsPanel;
}

InspectToastWindow *VideoCompareWindow::toastWindow()
{
    if (!m_toastWindow) {
        m_toastWindow = new InspectToastWindow();
        connect(this, &QObject::destroyed, m_toastWindow, &QObject::deleteLater);
        m_toastWindow->setRoom([window = QPointer<VideoCompareWindow>(this)] {
            return window ? window->toastRoom() : QRect();
        });
    }
    return m_toastWindow;
}

QRect VideoCompareWindow::toastRoom() const
{
    constexpr int margin = 12;
    const int width = int(size().width() - (m_infoVisible ? infoPanelWidth(size().width()) : 0));
    const int top = std::max(m_identityBar->geometry().bottom(), m_toolbar->geometry().bottom()) + 1 + margin;
    int bottom = m_playbackBar->geometry().top() - margin;
    if (!m_filmstrip->isHidden())
        bottom = std::min(bottom, m_filmstrip->geometry().top() - margin);
    return QRect(0, top, std::max(width, 0), std::max(bottom - top, 0));
}

void VideoCompareWindow::presentActionsPanel(ActionMenuPanel *panel)
{
    m_actionsPanel = panel;
}

void VideoCompareWindow::moreTapped()
{
    // A second press opens a fresh menu rather than closing the shown one.
    if (m_actionsPanel)
        m_actionsPanel->dismissChain();
    auto *panel = new ActionMenuPanel(buildMoreEntries(), ActionMenuPanel::Style::More);
    presentActionsPanel(panel);
    ActionMenuPanel::animateMoreButtonPress(m_moreButton);
    panel->presentBelowToolbar(m_toolbar->mapToGlobal(QPoint(m_toolbar->width(), m_toolbar->height())));
}

void VideoCompareWindow::presentMuteMenu(const QPoint &globalPosition)
{
    if (m_actionsPanel)
        m_actionsPanel->dismissChain();
    auto *panel = new ActionMenuPanel(buildMoreEntries(), ActionMenuPanel::Style::Context);
    presentActionsPanel(panel);
    panel->present(globalPosition);
}

QList<ActionMenuEntry> VideoCompareWindow::buildMoreEntries()
{
    VideoMoreMenu::State state;
    state.comparePair = m_selection.mode == VideoCompareMode::compare && m_viewports.size() == 2;
    for (const VideoComparePane *pane : std::as_const(m_viewports))
        state.paneMuted << pane->isMuted();
    state.revealEnabled = firstShownLocalFile(activeIndices(), m_infos).has_value();
    state.isPinned = m_isPinned;
    state.widgets = WidgetRegistry::shared().compatible(QStringLiteral("video"));
    if (const std::optional<MediaInfo> item = currentItemOf(m_selection, m_infos))
        state.currentItemActiveRuns = WidgetTaskManager::shared().activeRecords(item->url());

    // Rows act on the window only while it exists; the single mute row keeps to the pane it was made for.
    const QPointer<VideoCompareWindow> self(this);
    const QPointer<VideoComparePane> firstPane(m_viewports.value(0));
    const bool pair = state.comparePair;
    VideoMoreMenu::Actions actions;
    actions.info = [self] {
        if (self)
            self->infoTapped();
    };
    actions.toggleMute = [self, firstPane, pair](int slot) {
        if (!self)
            return;
        if (pair)
            self->toggleMute(slot);
        else if (firstPane)
            toggleMuteOf(firstPane);
    };
    actions.replay = [self] {
        if (self)
            self->replayTapped();
    };
    actions.reveal = [self] {
        if (self)
            self->revealTapped();
    };
    actions.pin = [self] {
        if (self)
            self->pinTapped();
    };
    actions.market = [self] {
        if (self)
            self->widgetMarketTapped();
    };
    actions.runWidget = [self](const WidgetManifest &widget, const WidgetCommand &command) {
        if (self && self->runWidgetCommand)
            self->runWidgetCommand(widget, command);
    };
    actions.cancelRun = [](const QUuid &id) { WidgetTaskManager::shared().cancel(id); };
    return VideoMoreMenu::entries(state, actions);
}

void VideoCompareWindow::toggleMute(int slot)
{
    if (slot < 0 || slot >= m_viewports.size())
        return;
    toggleMuteOf(m_viewports[slot]);
}

void VideoCompareWindow::revealTapped()
{
    // Only local files: a remote item's cached download is never shown.
    if (const std::optional<QString> path = firstShownLocalFile(activeIndices(), m_infos); path && revealFiles)
        revealFiles({*path});
}

void VideoCompareWindow::pinTapped()
{
    m_isPinned = !m_isPinned;
    m_pinButton->setActive(m_isPinned);
    const QString tip = LanguageService::tr(m_isPinned ? "Unpin" : "Pin on Top");
    m_pinButton->setToolTip(tip);
    m_pinButton->setAccessibleName(tip);
    WindowHints::setKeepAbove(this, m_isPinned);
}

void VideoCompareWindow::widgetMarketTapped()
{
    if (toggleWidgetMarket)
        toggleWidgetMarket();
}

void VideoCompareWindow::renderMenuState()
{
    ++m_frameCaptureGeneration;
    m_shouldResumeAfterCapture = false;
    m_revealButton->setEnabled(firstShownLocalFile(activeIndices(), m_infos).has_value());
}

void VideoCompareWindow::closeMenuAndCapture()
{
    if (m_actionsPanel)
        m_actionsPanel->dismissChain();
    m_actionsPanel = nullptr;
    if (m_toastWindow)
        m_toastWindow->hide();
    ++m_frameCaptureGeneration;
    m_shouldResumeAfterCapture = false;
}
