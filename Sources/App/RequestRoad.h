#pragma once

#include "App/RequestRouting.h"
#include "App/SelectedTextExtractor.h"
#include "Detection/DetectedPath.h"
#include "Detection/PathDetector.h"
#include "Platform/FrontmostApplication.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QUrl>

#include <optional>

struct ControllerContext;
class WindowOpeners;

// The Vova request road: from a hotkey press to the window that shows what the selected text names. A press
// reads the selection of the application the user works in, finds paths, URLs and bare names in it, resolves the
// names on disk and routes the items to the inspector, video compare, the content panel or the preview panel.
// Every asynchronous step carries its request's number and is dropped when a newer request or a dismissal has
// moved the number on. AppDelegate makes one and keeps it. Main thread.
class RequestRoad : public QObject {
    Q_OBJECT
public:
    RequestRoad(ControllerContext &context, QObject *parent = nullptr);
    ~RequestRoad() override;

    void setOpeners(WindowOpeners *openers) { m_openers = openers; }

    // A press of the hotkey; `windowAtPress` is the window that was active when its key went down (read on the
    // keyboard's own thread), which the selection is read from whatever has taken the focus since.
    void previewModeActivated(const std::optional<ApplicationWindow> &windowAtPress = std::nullopt);
    void previewModeDeactivated();
    void systemDidWake();
    // Starts a request; a given text is used instead of reading the selection.
    void activatePreview(const std::optional<QString> &injectedText = std::nullopt);
    void proceedWithPreview(const QString &text, const QPointF &anchor, quint64 requestID);
    // Selections longer than this (UTF-16 units) are searched off the main thread.
    static constexpr qsizetype detectionOnWorkerAbove = 64 * 1024;
    // A selection of a whole log can name tens of thousands of paths. At most this many located items go on to the
    // windows and the history, and at most this many names are searched on disk (each search is a folder walk and
    // plocate runs), the first ones of the text in each case.
    static constexpr qsizetype maxRoutedItems = 100;
    static constexpr qsizetype maxSearchedNames = 16;
    // Names past those searched are counted up to this many, so the user is told how many were left out.
    static constexpr qsizetype maxCountedNames = 1000;
    void invalidateActiveRequest();
    std::optional<qint32> sourceAppPIDForSelection(const std::optional<ApplicationWindow> &frontmost);

    // The bare-name pass: resolves every token at once, merges the matches fairly and routes the items.
    void resolveAndShow(const QString &selectedText, const QList<DetectedPath> &resolved, const QStringList &tokens,
                        const QPointF &anchor, quint64 requestID);
    // Routes located items by their kinds (see RequestRouting::routeFor).
    void loadAndShowMedia(const QList<DetectedPath> &paths, const QPointF &anchor, quint64 requestID);
    // One document straight to the content panel (other kinds: opened or revealed by the desktop).
    void directOpen(const DetectedPath &path);

    // A request that does not come from the hotkey (a batch of opened files): a new number, no source app.
    quint64 startExternalRequest();

    quint64 activeRequestID() const { return m_activeRequestID; }
    // When the last request started (the road's making, before the first).
    const QDateTime &activeRequestStartedAt() const { return m_activeRequestStartedAt; }
    bool isLoadingImage() const { return m_isLoadingImage; }
    bool isCheckingVisibleSelection() const { return m_isCheckingVisibleSelection; }
    std::optional<quint64> successfulRequestID() const { return m_successfulRequestID; }
    const std::optional<QString> &lastSelectedText() const { return m_lastSelectedText; }

    static bool isDocument(DetectedPath::Kind kind);

private:
    void dismissPreview(bool invalidate);
    void handleSelection(const std::optional<SelectionResult> &result, const QPointF &anchor, quint64 requestID);
    void handleQuickCheck(const std::optional<SelectionResult> &result);
    // What a request goes on with: the first located items and searched names, and how many more were left out.
    struct Routed {
        QList<DetectedPath> located;
        QStringList tokens;
        qsizetype leftOut = 0;
        bool cut = false; // the selection was too long to search whole
        // Located items the text gave in all, and whether the search stopped before its end (the count is then
        // only where it stood).
        qsizetype locatedFound = 0;
        bool countStopped = false;
        // The same for the names to search for on disk.
        qsizetype namesFound = 0;
        bool namesCountStopped = false;
        // Paths the text named that are no regular file (a FIFO, a socket, a device): told, never opened.
        QStringList special;
    };
    // Any thread: a huge detection is sorted (and dropped) where it was made, not on the main thread.
    static Routed sortDetected(const PathDetector::Detection &detection);
    void routeDetected(const QString &text, const Routed &routed, const QPointF &anchor, quint64 requestID);
    void mergeAndShow(const QString &selectedText, const QList<DetectedPath> &resolved, const QStringList &tokens,
                      const QHash<QString, QList<QUrl>> &results, const QPointF &anchor, quint64 requestID);
    void showError(const QString &key, const QPointF &anchor);
    // Tells the user, in the window that shows them, that the items are the first ones of more.
    void announceItemLimit(MediaRoute::Target target, qsizetype shown, const QPointF &anchor, quint64 requestID);
    void hidePreviewKeepingContent();
    void recordSuccessOnce(quint64 requestID);
    bool isStale(quint64 requestID) const { return requestID != m_activeRequestID; }

    ControllerContext &m_context;
    WindowOpeners *m_openers = nullptr;

    quint64 m_activeRequestID = 0;
    QDateTime m_activeRequestStartedAt = QDateTime::currentDateTime();
    std::optional<quint64> m_successfulRequestID;
    bool m_isLoadingImage = false;
    bool m_isCheckingVisibleSelection = false;
    std::optional<QString> m_activeSelectionText;
    std::optional<QString> m_activeSourceAppName;
    std::optional<QString> m_lastSelectedText;
    std::optional<ApplicationWindow> m_lastSourceApp;
    // What a request left out: how many the text named, and whether that count is only where the search stopped.
    struct LeftOut {
        qsizetype found = 0;
        bool atLeast = false;
    };
    // A request whose located items were cut at maxRoutedItems, or whose names were cut at maxSearchedNames.
    struct ItemLimit {
        quint64 requestID = 0;
        std::optional<LeftOut> items;
        std::optional<LeftOut> names;
        qsizetype namesSearched = 0;
    };
    std::optional<ItemLimit> m_itemLimit;
    // What the request's text named that is no regular file, told with what the items come to.
    QStringList m_special;
    // The window active when the hotkey of the press being started went down.
    std::optional<ApplicationWindow> m_windowAtPress;
};
