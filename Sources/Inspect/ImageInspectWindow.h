#pragma once

#include "Inspect/CompressionDialogPanel.h"
#include "Inspect/ImageExporter.h"
#include "Inspect/ImageInspectSession.h"
#include "Inspect/InspectImageViewport.h"
#include "Platform/Dispatch.h"
#include "Preview/DocumentActions.h"
#include "UI/ActionMenuPanel.h"
#include "Widgets/WidgetTaskRecord.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CaptureEditorView;
class FilePlaceholderView;
class FloatingPanel;
class ImageFilmstripView;
class OCRResultWindow;
class VexlaImageInspectorView;
class InspectDocumentView;
class QGraphicsOpacityEffect;
class ImageLoader;
class ImageRevealView;
class InspectImageSource;
class InspectNonHitTestingView;
class InspectRunningBorderView;
class InspectRunningIndicatorView;
struct InspectWidgetServices;
class WidgetInputPanel;
class WidgetResultURLButton;
class WidgetTextResultWindow;
class InspectToastWindow;
class InspectToolbarButton;
class MediaDropCanvasView;
class PathDetector;
class QTimer;
class TrafficLightButton;
class VexlaInspectTitlebar;
struct InspectLayoutFrames;

// The image inspector: a frameless dark window whose canvas shows one session of items (images, documents,
// other files) one at a time or two images compared side by side or under a slider, with a floating toolbar that
// hides itself while the pointer rests. Closing hides it; the owner keeps it and shows it again with the next
// session. Main thread.
class ImageInspectWindow : public QWidget {
    Q_OBJECT
public:
    // What the widget-run services answer about an item; until they are wired every query answers nothing.
    struct TaskQueries {
        std::function<std::optional<WidgetTaskRecord>(const QUrl &)> firstActiveRun;
        std::function<bool(const QUrl &)> isWidgetResult;
        std::function<std::optional<QString>(const QUrl &)> copyableResultURL;
        std::function<std::optional<std::pair<int, int>>(const ImageInspectSession &, int anchor)> comparePair;
        std::function<void(const QList<QUrl> &)> clearFailed;
    };

    // What the window hands on and cannot work without: a video to play, a document to read, a saved capture and
    // the links clicked in a document it shows.
    struct Actions {
        Actions(std::function<void(const MediaInfo &)> openVideo, std::function<void(const MediaInfo &)> openContent,
                std::function<void(const QUrl &)> captured, DocumentActions documents)
            : openVideo(std::move(openVideo))
            , openContent(std::move(openContent))
            , captured(std::move(captured))
            , documents(std::move(documents))
        {
        }
        std::function<void(const MediaInfo &)> openVideo; // a dropped or chosen video
        std::function<void(const MediaInfo &)> openContent; // a dropped document, for the content panel
        std::function<void(const QUrl &)> captured; // a capture saved to disk
        DocumentActions documents; // links in the document view, as in the program's other document windows
    };

    ImageInspectWindow(ImageLoader &loader, Actions actions, QWidget *parent = nullptr);
    ImageInspectWindow(std::unique_ptr<InspectImageSource> source, Actions actions, QWidget *parent = nullptr);
    ~ImageInspectWindow() override;

    using QWidget::show;
    void show(const QList<MediaInfo> &infos, const QList<std::optional<LoadedMedia>> &loaded, int focusedIndex,
              std::optional<ImageInspectSession::Mode> preferredMode);
    void appendImage(const MediaInfo &info);
    void appendOrFocusImage(const MediaInfo &info);
    void focus(int index);
    void navigate(int delta);

    const std::optional<ImageInspectSession> &session() const { return m_session; }
    std::optional<int> currentActionIndex() const;
    std::optional<MediaInfo> currentRevealInfo() const;
    bool activeItemIsImage() const;
    InspectToastWindow *toastWindow();
    TaskQueries taskQueries;

    const Actions &actions() const { return m_actions; }
    std::function<void()> onClose;
    // Opens a remote location with the desktop's handler (default: QDesktopServices).
    std::function<void(const QUrl &)> openExternally;
    // Shows local files in the file manager.
    std::function<void(const QStringList &)> revealFiles;

    // The widget-run blocks of the action menu: the cancel entries of the active item's runs and the widget block
    // for an image that is ready or not. Until the widget runs join, the block is "Widget Market…" alone.
    struct WidgetMenuHooks {
        std::function<QList<ActionMenuEntry>(const MediaInfo &)> cancelEntries;
        std::function<std::optional<ActionMenuEntry>(const std::optional<MediaInfo> &, bool imageReady)> widgetBlock;
        std::function<bool(const MediaInfo &)> itemBusy;
        std::function<void()> toggleMarket;
    };
    WidgetMenuHooks widgetMenu;
    // Asks where to export (a save dialog by default; tests replace it). Nothing when the user cancelled.
    std::function<std::optional<QString>(const QString &proposedName, ImageExportFormat format)> chooseExportPath;
    // Asks for Base64 text (a window-modal dialog by default) and hands it over when the user converts.
    std::function<void(std::function<void(const QString &)>)> askBase64Text;

    // Image commands.
    void copyActiveImage();
    void copyActiveImageAsBase64();
    std::optional<QuickSaveSource> quickSaveSource() const;
    void quickSaveActiveImage();
    void exportActive(ImageExportFormat format);
    void presentBase64ImageInput();
    void decodeBase64Image(const QString &text);
    void compressImageTapped();
    void compressImage(int index, double quality, qint64 targetByteCount, bool keepOriginalDimensions);
    // A compression still running after this long shows its progress, with "Cancel".
    static constexpr int compressionProgressDelayMs = 1000;
    void recognizeTextTapped();
    void revealInFinderTapped();
    QList<ActionMenuEntry> buildActionEntries(bool includeWindowSettings);
    void actionsTapped();
    void presentContextMenu(const QPoint &globalPosition, std::optional<int> slot);

    ImageFilmstripView *filmstrip() const { return m_filmstrip; }
    VexlaImageInspectorView *infoView() const { return m_infoView; }
    FloatingPanel *infoPanel() const { return m_infoPanel; }
    OCRResultWindow *ocrWindow() const { return m_ocrWindow; }
    bool isOCRVisible() const { return m_ocrVisible; }
    CompressionDialogPanel *compressionDialog() const { return m_compressionDialog; }
    ActionMenuPanel *actionsPanel() const { return m_actionsPanel; }

    // Rendering and loading.
    void renderSession();
    // One render in the next turn of the event loop for however many load results arrive before it, so a batch of
    // a hundred items does not lay the window out a hundred times in a row.
    void renderSessionSoon();
    void fitWindowToImage(const QSizeF &size);
    void refitFocusedImageIfNeeded();
    InspectImageViewport *currentActionViewport() const;
    QList<InspectImageViewport *> activeViewports() const;
    // The image the image commands act on, turned as its pane shows it (a mirror is not applied).
    std::optional<QImage> currentActionImage() const;

    // Intake.
    void handleDroppedResource(const QUrl &url, const QPointF &point);
    bool pasteRemoteImageFromClipboard();
    bool pasteRemoteImage(const QString &text);
    static std::optional<QString> clipboardText();

    // Modes and view commands.
    void focusModeTapped();
    void activateCompare(ImageInspectSession::ComparisonStyle style);
    void compareFocusedWith(int index);
    void selectCompareSlot(int slot);
    void rotateActive(int quarters);
    void flipActive(bool horizontal);
    void toggleInfo();
    bool isInfoVisible() const { return m_infoVisible; }
    // While the information panel shows, it describes the item under the pointer (a point in the canvas): the
    // compared image the pointer is over, else the active one.
    void updateInfoHighlight(const QPointF &canvasPoint);
    void handleEscape();
    // Hides the window as its own close commands do, then calls onClose.
    void closeFromCommand();

    // Crop capture: freezes what the canvas shows and lays the crop editor over it; the saved crop goes to
    // the captured action.
    void beginCapture();
    void endCapture();
    void finishCapture(const QImage &image);
    std::optional<QImage> makeFrozenCapture() const;
    std::optional<QRectF> captureDisplayRect() const;
    CaptureEditorView *captureEditor() const;

    // Chrome.
    bool autoHideChromeEnabled() const { return m_autoHideChromeEnabled; }
    void setAutoHideChromeEnabled(bool enabled);
    bool chromeIsHidden() const { return m_chromeIsHidden; }
    bool isAutoHidePending() const { return m_autoHide.isPending(); }
    void handleAutoHideMouse(const QPointF &canvasPoint);
    bool isPointOverActiveImage(const QPointF &canvasPoint) const;
    // The toolbar shows its buttons and the point lies on it.
    bool isPointOverToolbar(const QPointF &canvasPoint) const;
    // An action menu of this window is open (and not on its way out).
    bool isActionMenuShown() const;
    void showChrome(bool animated);
    void hideChrome(bool animated);
    void resetAutoHideTimer();
    void layoutContent();

    InspectImageViewport *primaryViewport() const { return m_primaryViewport; }
    InspectImageViewport *secondaryViewport() const { return m_secondaryViewport; }
    ImageRevealView *sliderViewport() const { return m_sliderViewport; }
    QWidget *toolbarBar() const { return m_toolbarBar; }
    QList<InspectToolbarButton *> toolbarButtons() const;
    FilePlaceholderView *filePlaceholder() const { return m_filePlaceholder; }
    InspectDocumentView *documentView() const { return m_fileWebView; }
    // How many document loads the window started.
    int documentLoads() const { return m_documentLoads; }
    MediaDropCanvasView *canvas() const { return m_canvas; }
    std::optional<QSizeF> fittedImageSize() const { return m_fittedImageSize; }
    QSizeF aspectRatio() const { return m_aspectRatio; }

    static QRectF initialDesignFrame();

    // Widget runs on the shown image and their results (InspectWidgetRuns.cpp, InspectWidgetTextResults.cpp).
    // Attaching (once; the application's constructor attaches the shared services) fills the task hooks above;
    // without it the window offers the market alone.
    void attachWidgetRuns(const InspectWidgetServices &services);
    void runWidget(const QString &widgetID, const QString &commandID);
    void widgetMarketTapped();
    void widgetTasksDidChange();
    void selectWidgetResult(int index);
    std::optional<WidgetTaskRecord> currentWidgetResultRecord() const;
    bool isFocusedWidgetResult() const;
    void copyWidgetResultURL();
    void copyWidgetResultURLToPasteboard(const QString &text);
    void offerFailureActions(int index);
    void presentWidgetTextResult(const WidgetTaskRecord &record, const QUrl &output, const QUrl &source);
    void positionWidgetTextResults();
    void dismissWidgetTextResults();
    WidgetInputPanel *widgetInputPanel() const;
    // The open text-result windows in opening (stacking) order.
    QList<WidgetTextResultWindow *> widgetTextResultWindows() const;
    const QSet<QUuid> &handledWidgetTaskIDs() const;
    InspectRunningBorderView *runningImageBorder() const { return m_runningImageBorder; }
    InspectRunningIndicatorView *runningImageIndicator() const { return m_runningImageIndicator; }
    WidgetResultURLButton *copyResultURLButton() const { return m_copyResultURLButton; }

Q_SIGNALS:
    // The focused image's pixels reached the screen for the first time since it was assigned.
    void imageFramePainted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildUI();
    void applyWindowShape();
    void windowWillClose();
    void localizationDidChange();
    bool handleKey(QKeyEvent *event, bool override);
    bool routeGesture(QWidget *receiver, QEvent *event);
    bool startEdgeResize(const QPointF &windowPoint);
    void pollPointer();
    void syncViewport(const InspectViewportState &state, InspectImageViewport *source);
    void updateMediaToolbarVisibility(const MediaInfo &item);
    bool stripRule() const;
    bool shows(const QWidget *view) const;
    bool hasShownButton() const;
    void setChromeAlpha(qreal toolbar, qreal strip);
    // The opacity of a chrome view, made on first use.
    static QGraphicsOpacityEffect *opacityEffect(QWidget *widget);
    void setAspectRatioHint(const QSizeF &ratio);
    void activateWindowFront();

    void loadSessionImages(const QUuid &generation);
    // Starts the loads of the items at `from` and after in `order`, a step of them now and the next in a later turn.
    void loadSessionItems(const QList<QUrl> &order, qsizetype from, const QUuid &generation);
    static constexpr int loadsPerStep = 16;
    void loadDroppedItem(int index, const QUuid &generation);
    void loadFullResolutionForActiveItems(const QUuid &generation);
    // Lets go of the pictures a closed session showed, in the window and in the source's caches.
    void releaseImages(const QList<QUrl> &urls);
    void acceptFullResolution(const QUrl &url, const QUuid &generation, const std::optional<QImage> &image);
    void acceptPreview(const QUrl &url, const QUuid &generation, const std::optional<QImage> &image,
                       bool markFailure);
    void loadFileFacts(int index, const QUuid &generation);
    // The item's whole picture, with its preview from the same reading when none was asked for yet.
    void loadWholePicture(int index, const QUuid &generation);
    void loadFileContent(const MediaInfo &item);
    void handleDroppedImage(const QUrl &url, const QPointF &point);

    // The image tools' views: filmstrip, information panel, text-recognition panel.
    void buildToolViews();
    void layoutToolViews();
    void renderToolViews();
    void setInfoVisible(bool visible);
    void presentOCRWindow();
    void dismissOCRWindow();
    void insertCompressedImage(const QString &sourceKey, const QUuid &generation, const QString &path);
    void showActionsPanel(ActionMenuPanel *panel);
    void showToast(const QString &message, bool error = false);

    // Widget runs (InspectWidgetRuns.cpp, InspectWidgetTextResults.cpp).
    struct WidgetRunState;
    void updateRunningImageIndicator(const ImageInspectSession &session);
    void presentWidgetTextArtifact(const WidgetTaskRecord &record, const QUrl &file, const MediaInfo &source,
                                   const std::optional<QImage> &sourceImage);
    void raiseWidgetTextResult(WidgetTextResultWindow *window);
    void closeWidgetWindows();

    Actions m_actions;
    std::unique_ptr<InspectImageSource> m_source;
    std::unique_ptr<PathDetector> m_pathDetector;
    std::optional<ImageInspectSession> m_session;
    QUuid m_loadGeneration = QUuid::createUuid();
    // The items of this load whose preview was asked for (once each: a shown one's with its whole).
    QSet<QUrl> m_previewsAsked;
    // Since the last show(): the log says when its pictures came and were first painted.
    QElapsedTimer m_shownClock;
    QUuid m_fileContentGeneration = QUuid::createUuid();
    bool m_autoHideChromeEnabled = true;
    bool m_chromeIsHidden = false;
    bool m_isClosingProgrammatically = false;
    bool m_infoVisible = false;
    bool m_swallowNextKey = false;
    std::optional<QSizeF> m_fittedImageSize;
    QSizeF m_aspectRatio;
    Dispatch::DelayedCall m_autoHide;
    QTimer *m_pointerPoll = nullptr;
    QTimer *m_renderSoon = nullptr;
    QPoint m_lastPolledPointer;
    // Where a press on the backdrop began: the window moves once the pointer moves from there.
    std::optional<QPointF> m_backdropPressedAt;
    qreal m_toolbarAlpha = 1;
    quint64 m_chromeAnimation = 0;

    MediaDropCanvasView *m_canvas = nullptr;
    QWidget *m_frostedBase = nullptr;
    InspectImageViewport *m_primaryViewport = nullptr;
    InspectImageViewport *m_secondaryViewport = nullptr;
    ImageRevealView *m_sliderViewport = nullptr;
    InspectNonHitTestingView *m_compareDivider = nullptr;
    InspectDocumentView *m_fileWebView = nullptr;
    // The document the view holds, and whether its last load failed: it loads again only then or when it
    // becomes the focused item anew.
    QString m_documentKey;
    bool m_documentFailed = false;
    int m_documentLoads = 0;
    FilePlaceholderView *m_filePlaceholder = nullptr;
    InspectNonHitTestingView *m_taskOverlayShade = nullptr;
    VexlaInspectTitlebar *m_titlebar = nullptr;
    TrafficLightButton *m_closeTrafficButton = nullptr;
    TrafficLightButton *m_minimizeTrafficButton = nullptr;
    TrafficLightButton *m_zoomTrafficButton = nullptr;
    QWidget *m_toolbarShadow = nullptr;
    QWidget *m_toolbarBar = nullptr;
    InspectToolbarButton *m_focusIconButton = nullptr;
    InspectToolbarButton *m_compareIconButton = nullptr;
    InspectToolbarButton *m_sliderIconButton = nullptr;
    InspectToolbarButton *m_captureIconButton = nullptr;
    InspectToolbarButton *m_widgetMarketButton = nullptr;
    InspectToolbarButton *m_actionsButton = nullptr;
    InspectRunningBorderView *m_runningImageBorder = nullptr;
    InspectRunningIndicatorView *m_runningImageIndicator = nullptr;
    WidgetResultURLButton *m_copyResultURLButton = nullptr;
    InspectToastWindow *m_toastWindow = nullptr;
    QPointer<CaptureEditorView> m_captureEditor;
    QPointer<QWidget> m_captureReturnResponder;
    std::unique_ptr<InspectLayoutFrames> m_frames;
    // The size and corner radius the window's mask was last cut for (an opaque window only).
    std::optional<std::pair<QSize, qreal>> m_maskCut;

    ImageFilmstripView *m_filmstrip = nullptr;
    VexlaImageInspectorView *m_infoView = nullptr;
    FloatingPanel *m_infoPanel = nullptr;
    OCRResultWindow *m_ocrWindow = nullptr;
    bool m_ocrVisible = false;
    QUuid m_ocrGeneration = QUuid::createUuid();
    QPointer<CompressionDialogPanel> m_compressionDialog;
    QPointer<CompressionDimmerView> m_compressionDimmer;
    QPointer<ActionMenuPanel> m_actionsPanel;
    std::unique_ptr<WidgetRunState> m_widgetRuns;
};
