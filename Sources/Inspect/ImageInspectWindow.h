#pragma once

#include "Inspect/ImageInspectSession.h"
#include "Inspect/InspectImageViewport.h"
#include "Platform/Dispatch.h"
#include "Widgets/WidgetTaskRecord.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CaptureEditorView;
class FilePlaceholderView;
class InspectDocumentView;
class QGraphicsOpacityEffect;
class ImageLoader;
class ImageRevealView;
class InspectImageSource;
class InspectNonHitTestingView;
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

    explicit ImageInspectWindow(ImageLoader &loader, QWidget *parent = nullptr);
    explicit ImageInspectWindow(std::unique_ptr<InspectImageSource> source, QWidget *parent = nullptr);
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

    std::function<void()> onClose;
    std::function<void(const MediaInfo &)> onOpenVideo;
    std::function<void(const MediaInfo &)> onOpenContent;
    std::function<void(const QUrl &)> onCaptured;
    // Opens a remote location with the desktop's handler (default: QDesktopServices).
    std::function<void(const QUrl &)> openExternally;
    // Shows local files in the file manager.
    std::function<void(const QStringList &)> revealFiles;

    // Rendering and loading.
    void renderSession();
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
    void handleEscape();
    // Hides the window as its own close commands do, then calls onClose.
    void closeFromCommand();

    // Crop capture: freezes what the canvas shows and lays the crop editor over it; the saved crop goes to
    // onCaptured.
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
    void setChromeAlpha(qreal toolbar, qreal strip);
    // The opacity of a chrome view, made on first use.
    static QGraphicsOpacityEffect *opacityEffect(QWidget *widget);
    void setAspectRatioHint(const QSizeF &ratio);
    void activateWindowFront();

    void loadSessionImages(const QUuid &generation);
    void loadDroppedItem(int index, const QUuid &generation);
    void loadFullResolutionForActiveItems(const QUuid &generation);
    void acceptFullResolution(const QUrl &url, const QUuid &generation, const std::optional<QImage> &image);
    void acceptPreview(const QUrl &url, const QUuid &generation, const std::optional<QImage> &image,
                       bool markFailure);
    void loadFileFacts(int index, const QUuid &generation);
    void loadFileContent(const MediaInfo &item);
    void handleDroppedImage(const QUrl &url, const QPointF &point);

    std::unique_ptr<InspectImageSource> m_source;
    std::unique_ptr<PathDetector> m_pathDetector;
    std::optional<ImageInspectSession> m_session;
    QUuid m_loadGeneration = QUuid::createUuid();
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
    QPoint m_lastPolledPointer;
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
    InspectNonHitTestingView *m_runningImageBorder = nullptr;
    InspectNonHitTestingView *m_runningImageIndicator = nullptr;
    QWidget *m_copyResultURLButton = nullptr;
    InspectToastWindow *m_toastWindow = nullptr;
    QPointer<CaptureEditorView> m_captureEditor;
    QPointer<QWidget> m_captureReturnResponder;
    std::unique_ptr<InspectLayoutFrames> m_frames;
};
