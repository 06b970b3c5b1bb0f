#pragma once

#include "Media/MediaInfo.h"
#include "UI/ActionMenuEntry.h"
#include "VideoCompare/VideoCompareSelection.h"
#include "VideoCompare/VideoTechnicalMetadata.h"
#include "VideoCompare/VideoWidgetRuns.h"

#include <QElapsedTimer>
#include <QImage>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ActionMenuPanel;
class CaptureEditorView;
class InspectNonHitTestingView;
class InspectToastWindow;
class InspectToolbarButton;
class MediaDropCanvasView;
class PathDetector;
class QTimer;
class TrafficLightButton;
class VexlaInspectTitlebar;
class VideoComparePane;
class VideoFilmstripView;
class VideoInformationView;
class VideoMetadataLoader;
class VideoPlaybackBar;
class VideoTimeLabel;
class VideoTransport;
class WarmVideoTimeline;
class WidgetResultURLButton;
class WidgetVideoInputPanel;
struct WidgetCommand;
struct WidgetManifest;

// The window that plays videos: one ("focus") or two side by side in lockstep ("compare"), on a dark frameless
// canvas with its own title strip, a floating toolbar and one transport bar. Made only by the controller through
// create(); at most one exists. Every change of what is shown goes through render(). Main thread.
class VideoCompareWindow : public QWidget {
    Q_OBJECT
public:
    // Makes the pane of one item (its index and URL) inside the canvas.
    using PaneFactory = std::function<VideoComparePane *(int index, const QUrl &url, QWidget *parent)>;

    // What the window hands on and cannot work without: a saved capture and a picture for the image inspector
    // (dropped, or a widget's image result).
    struct Actions {
        Actions(std::function<void(const QUrl &)> captured, std::function<void(const MediaInfo &)> openImage)
            : captured(std::move(captured))
            , openImage(std::move(openImage))
        {
        }
        std::function<void(const QUrl &)> captured;
        std::function<void(const MediaInfo &)> openImage;
    };

    // Nothing when the list holds no video; other items are left out. Without a factory the panes are
    // VideoInspectViewports.
    static std::unique_ptr<VideoCompareWindow> create(const QList<MediaInfo> &infos, int focusedIndex,
        bool startsInCompare, Actions actions, PaneFactory makePane = {}, QWidget *parent = nullptr);
    ~VideoCompareWindow() override;

    static QString formatTime(double seconds);
    // The mode and target size the window was fitted to, e.g. "focus-1920.0x1080.0".
    static QString fitSignature(VideoCompareMode mode, const QSizeF &target);
    // The size the shown videos ask for: two compare videos scaled to a common height, side by side with a
    // 2-point gap; otherwise the first one's.
    static QSizeF fitTarget(VideoCompareMode mode, const QList<QSizeF> &naturalSizes);
    // The content size a fit asks for: focus 560 × 900 (portrait) or 1120 × 700, compare the target; scaled into
    // 96 % of the visible area, never below the minimum size.
    static QSizeF fittedContentSize(VideoCompareMode mode, const QSizeF &target, const QSizeF &visible);

    const QList<MediaInfo> &infos() const { return m_infos; }
    const QList<double> &durations() const { return m_durations; }
    const QList<std::optional<VideoTechnicalMetadata>> &videoMetadata() const { return m_videoMetadata; }
    const VideoCompareSelection &selection() const { return m_selection; }
    QList<int> activeIndices() const { return m_selection.activeIndices(int(m_infos.size())); }
    const QList<VideoComparePane *> &viewports() const { return m_viewports; }
    VideoTransport *transport() const { return m_transport; }
    quint64 generation() const { return m_generation; }
    QString fittedVideoSignature() const { return m_fittedVideoSignature; }

    void render();
    void focusTapped();
    void compareTapped();
    void selectVideo(int index);
    void playTapped();
    void replayTapped();
    // Escape: back to focus mode from compare mode, else close.
    void cancelOperation();
    bool pasteRemoteVideoFromClipboard();
    void handleDroppedResource(const QUrl &url, const QPointF &point);
    void layoutContent();
    void fitWindowToActiveVideosIfNeeded();

    // A pair that shows a widget result beside its source, for the focused index; set by the owner (default:
    // the widget task list).
    std::function<std::optional<std::pair<int, int>>(const QList<MediaInfo> &, int focused)> widgetComparePair;

    const Actions &actions() const { return m_actions; }

    // Chrome, for the owner's tests and the gallery.
    MediaDropCanvasView *canvas() const { return m_canvas; }
    VideoPlaybackBar *toolbar() const { return m_toolbar; }
    VideoPlaybackBar *playbackBar() const { return m_playbackBar; }
    InspectToolbarButton *playButton() const { return m_playButton; }
    InspectToolbarButton *focusButton() const { return m_focusButton; }
    InspectToolbarButton *compareButton() const { return m_compareButton; }
    WarmVideoTimeline *timeline() const { return m_timeline; }
    VideoTimeLabel *currentLabel() const { return m_currentLabel; }
    VideoTimeLabel *durationLabel() const { return m_durationLabel; }
    // The first show waits for the shown videos' natural sizes (the probe started with the window), so that the
    // window maps already fitted to them. The probe answers in well under 100 ms on an idle machine, but its time
    // grows with the machine's load (over 2 s above a load of about 45 on eight cores): for local files the show
    // waits for the probe's answer, up to firstShowLimitMs, and maps at the initial frame only when no size came.
    // A remote video's probe waits on the network: with one shown, the wait is firstShowWaitMs.
    static constexpr int firstShowWaitMs = 2000;
    static constexpr int firstShowLimitMs = 15000;
    void setVisible(bool visible) override;
    // How long the filmstrip's first-frame reads wait after the panes' first frames, and at most.
    static constexpr int thumbnailSettleMs = 1000;
    static constexpr int thumbnailHoldLimitMs = 3000;
    // How long after a WebM pane's first frame its still is taken for the tile, when no poster came first.
    static constexpr int webMSnapshotDelayMs = 800;

    // Widget runs on the shown videos: starting them, their results, the run looks, the copy button, the failed-run menu.
    static QString failureReason(const std::optional<QString> &errorMessage);
    // Uses these services from now on; the runs completed by now never become results here.
    void setWidgetRuns(VideoWidgetRuns runs);
    void runWidget(const WidgetManifest &widget, const WidgetCommand &command);
    void widgetTasksDidChange();
    void updateWidgetTaskIndicators();
    std::optional<WidgetTaskRecord> currentWidgetResultRecord() const;
    void copyWidgetResultURL();
    // After a filmstrip click has selected the item: the menu of its last run when that run failed.
    void offerFailureActions(int index);
    std::optional<std::pair<int, int>> widgetResultPair(int focused) const;
    WidgetVideoInputPanel *widgetInputPanel() const;
    WidgetResultURLButton *copyResultURLButton() const { return m_copyResultURLButton; }
    const QSet<QString> &generatedResultPaths() const { return m_generatedResultPaths; }
    // More menu, reveal, pin, mute and frame capture (VideoCompareWindowMenu.cpp, VideoCompareWindowCapture.cpp).
    void moreTapped();
    // The More menu of a right click on a pane, its top-left corner at the desktop point.
    void presentMuteMenu(const QPoint &globalPosition);
    QList<ActionMenuEntry> buildMoreEntries();
    void toggleMute(int slot);
    void revealTapped();
    void pinTapped();
    void widgetMarketTapped();
    void captureTapped();
    // Where one or two frames stand in the image a capture of the shown panes freezes: each at the taller one's
    // height, left to right with a gap of 2.
    static QList<QRectF> joinedFrameLayout(const QList<QSizeF> &frames);
    bool isPinned() const { return m_isPinned; }
    ActionMenuPanel *actionsPanel() const;
    CaptureEditorView *captureEditor() const;
    InspectToastWindow *toastWindow();
    // Where its toasts lie: the middle of the video area, clear of the title strip, the toolbar, the filmstrip and
    // the playback bar.
    QRect toastRoom() const;
    InspectToolbarButton *captureButton() const { return m_captureButton; }
    InspectToolbarButton *moreButton() const { return m_moreButton; }
    InspectToolbarButton *pinButton() const { return m_pinButton; }
    InspectToolbarButton *revealButton() const { return m_revealButton; }
    // Shows files selected in the file manager (default: FileReveal).
    std::function<void(const QStringList &paths)> revealFiles;
    // Shows or hides the widget market beside the window (default: the shared market panel).
    std::function<void()> toggleWidgetMarket;
    // The More menu's widget commands; the widget runs fill it.
    std::function<void(const WidgetManifest &, const WidgetCommand &)> runWidgetCommand;

Q_SIGNALS:
    // Every shown pane has painted its first frame since the last render.
    void panesPainted();
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    VideoCompareWindow(const QList<MediaInfo> &videos, int focusedIndex, bool startsInCompare, Actions actions,
        PaneFactory makePane, QWidget *parent);

    void buildUI();
    InspectToolbarButton *makeToolbarButton(const QString &symbol, const QString &tooltip, const QString &designIcon,
        std::function<void()> action);
    void appendItem(const MediaInfo &item);
    void stopAndRender();
    void pausePlayback();
    void loadDurations();
    void applyFacts(int index, quint64 generation, double duration, const VideoTechnicalMetadata &metadata,
        const std::optional<QSizeF> &dimensions, const std::optional<qint64> &fileSize);
    void updatePaneDurations();
    void redim();
    void probeWebMSizes();
    std::optional<QSizeF> naturalSizeOfSlot(int slot) const;
    void handleDroppedVideo(const QUrl &url, const QPointF &point);
    bool takesPaste() const;
    std::optional<MediaInfo> pastedRemoteVideo() const;
    bool hasModalChild() const;
    bool handleKey(QKeyEvent *event);
    void liveResizeEnded();
    void runClosingSequence();

    QList<MediaInfo> m_infos;
    QList<double> m_durations;
    // Lengths learnt by playing a video to its end where its file declared another, by address: they outlast the
    // panes of a render.
    QHash<QUrl, double> m_measuredDurations;
    QList<std::optional<VideoTechnicalMetadata>> m_videoMetadata;
    VideoCompareSelection m_selection;
    QList<VideoComparePane *> m_viewports;

    // Widget runs (VideoCompareWindowWidgets.cpp).
    void buildWidgetRunsUI();
    void layoutWidgetRuns(double contentWidth, const QRectF &toolbarFrame);
    void closeWidgetRuns();
    void insertWidgetResult(const QUrl &result, const QUrl &source);
    void copyWidgetResultURLToPasteboard(const QString &text);
    void presentFailureMenu(const WidgetTaskRecord &record, const QRectF &tile);
    std::optional<MediaInfo> currentItem() const;
    void lendTaskLookupsToFilmstrip();
    VideoWidgetRuns m_widgetRuns;
    std::function<void()> m_stopObservingRuns;
    QSet<QUuid> m_handledWidgetTaskIDs;
    // Failed runs already said (or failed before the runs were lent); a retried run leaves it.
    QSet<QUuid> m_announcedFailureIDs;
    QPointer<WidgetVideoInputPanel> m_widgetInputPanel;
    WidgetResultURLButton *m_copyResultURLButton = nullptr;
    Actions m_actions;
    PaneFactory m_makePane;
    std::unique_ptr<PathDetector> m_pathDetector;
    VideoTransport *m_transport = nullptr;
    VideoMetadataLoader *m_metadataLoader = nullptr;
    quint64 m_generation = 0;
    QString m_fittedVideoSignature;
    bool m_layoutScheduled = false;
    QTimer *m_liveResize = nullptr;
    QSize m_requestedSize;
    QElapsedTimer m_programmaticResize;
    bool m_closed = false;
    // The first show is held back until the window is fitted to its videos, or the wait is over.
    bool m_hasBeenShown = false;
    bool m_showPending = false;
    // Items whose probe has answered, with a size or without.
    QSet<int> m_sizeAnswered;
    void finishPendingShow();
    // A probe answered for `index`: a first show waiting for it goes ahead once no shown local item can still get
    // a size.
    void sizeAnswered(int index);

    MediaDropCanvasView *m_canvas = nullptr;
    InspectNonHitTestingView *m_canvasBorder = nullptr;
    VexlaInspectTitlebar *m_identityBar = nullptr;
    TrafficLightButton *m_closeTrafficButton = nullptr;
    TrafficLightButton *m_minimizeTrafficButton = nullptr;
    TrafficLightButton *m_zoomTrafficButton = nullptr;
    VideoPlaybackBar *m_toolbar = nullptr;
    InspectToolbarButton *m_captureButton = nullptr;
    InspectToolbarButton *m_focusButton = nullptr;
    InspectToolbarButton *m_compareButton = nullptr;
    InspectToolbarButton *m_widgetMarketButton = nullptr;
    InspectToolbarButton *m_moreButton = nullptr;
    VideoPlaybackBar *m_playbackBar = nullptr;
    InspectToolbarButton *m_playButton = nullptr;
    WarmVideoTimeline *m_timeline = nullptr;
    VideoTimeLabel *m_currentLabel = nullptr;
    VideoTimeLabel *m_separatorLabel = nullptr;
    VideoTimeLabel *m_durationLabel = nullptr;

    // More menu, reveal, pin, mute and frame capture.
    void buildMenuControls();
    void renderMenuState();
    void closeMenuAndCapture();
    bool captureEditorTakesKey(const QKeyEvent *event) const;
    void presentActionsPanel(ActionMenuPanel *panel);
    double captureTime() const;
    void captureCurrentFrame(double seconds, std::function<void(std::optional<QImage>)> completion);
    std::function<void(std::optional<QImage>)> finishCapture(double seconds, quint64 token);
    void completeCapture(const std::optional<QImage> &image, double seconds, bool resumePlayback);
    void finishCaptureEditor(const QImage &image);
    void endCaptureEditor();
    void resumeAfterCapture();
    QPointer<ActionMenuPanel> m_actionsPanel;
    bool m_isPinned = false;
    InspectToolbarButton *m_pinButton = nullptr;
    InspectToolbarButton *m_revealButton = nullptr;
    quint64 m_frameCaptureGeneration = 0;
    bool m_shouldResumeAfterCapture = false;
    QPointer<CaptureEditorView> m_captureEditor;
    bool m_resumeAfterCaptureEditor = false;
    std::optional<QString> m_captureSourceName;
    InspectToastWindow *m_toastWindow = nullptr;

    // Filmstrip and information panel (VideoCompareWindowStrip.cpp).
public:
    // Shows or hides the information panel.
    void infoTapped();
    bool isInfoVisible() const { return m_infoVisible; }
    VideoFilmstripView *filmstrip() const { return m_filmstrip; }
    VideoInformationView *infoPanel() const { return m_infoPanel; }
    // The information panel's width in a content area `width` wide: min(W - 320, 434), never below 0.
    static double infoPanelWidth(double width);
    // The transport bar and, inside it, the timeline and the time labels, widened to fit their texts.
    void placeTransportBar();
    static int timeLabelWidth(const QString &text, int designWidth);


private:
    void buildFilmstripAndInfo();
    void holdThumbnailsWhilePanesStart();
    void renderFilmstrip();
    void setFilmstripThumbnail(int index, const QImage &image);
    // Places the information panel at the right and returns the width left for the content.
    double layoutInfoPanel(const QSize &size);
    void refreshInfoPanel();
    // Wheel and pinch events over the shown filmstrip: the wheel scrolls it, a pinch goes nowhere.
    bool routeFilmstripGesture(QObject *watched, QEvent *event);

    VideoFilmstripView *m_filmstrip = nullptr;
    VideoInformationView *m_infoPanel = nullptr;
    bool m_infoVisible = false;
    // The standardized paths of the items this window inserted as widget results; the filmstrip marks them. It
    // never shrinks. The widget runs fill it.
    QSet<QString> m_generatedResultPaths;
    // Runs after a filmstrip click has selected its item (the widget runs offer a failed run's actions there).
    std::function<void(int index)> m_filmstripSelectFollowUp;
};
