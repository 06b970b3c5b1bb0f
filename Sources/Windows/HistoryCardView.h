#pragma once

#include "History/HistoryRecord.h"
#include "Media/MediaInfo.h"
#include "UI/HoverWidget.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

// One distinct location of the preview history, as the history window shows it.
struct HistoryEntry {
    MediaInfo info;
    QDateTime timestamp; // of the newest record holding it
    bool isResult = false; // the output of a completed widget run
    QString storedValue; // the history item's value, for removal

    // Each location of `records` (newest first) that is a medium, once: the first record holding its value wins.
    // None is marked a result.
    static QList<HistoryEntry> distinct(const QList<HistoryRecord> &records);
};

// What the thumbnail shows over (or instead of) its picture: a loading or failure message, a document tile, the
// play disc and duration of a video, the "Result" badge, the hover wash. Never takes the mouse.
class HistoryThumbOverlay : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, loaded, failed, document };

    explicit HistoryThumbOverlay(QWidget *parent = nullptr);

    State state = State::loading;
    bool isVideo = false;
    bool isResult = false;
    bool hovering = false;
    QString extensionLabel;
    std::optional<QString> duration;

    static qreal durationPillWidth(const QString &duration);
    static qreal resultPillWidth(const QString &label);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The round 30 × 30 buttons over a hovered card ("Reveal in Files", "Remove from History"). A press runs onClick
// and goes no further.
class HistoryActionButton : public HoverWidget {
    Q_OBJECT
public:
    HistoryActionButton(const QString &icon, const QString &tooltip, QWidget *parent = nullptr);

    const QString iconName;
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

// A card of the history grid: a rounded thumbnail (278 : 188) over the name, with the search match in the accent
// colour, and a meta line. Hovering outlines the thumbnail and shows the buttons (reveal only for local items).
// A press opens the item; the second press of a double click does not open it again. Made by the history window.
class HistoryCardView : public QWidget {
    Q_OBJECT
public:
    HistoryCardView(const HistoryEntry &entry, const QString &highlight, const QString &meta,
                    QWidget *parent = nullptr);

    std::function<void()> onOpen;
    std::function<void()> onReveal;
    std::function<void()> onRemove;

    const HistoryEntry &entry() const { return m_entry; }
    const QString &highlight() const { return m_highlight; }
    QString metaText() const { return m_metaText; }
    void setMetaText(const QString &text);
    bool hovering() const { return m_hovering; }
    void setHovering(bool hovering);

    void showThumbnail(const QImage &image);
    void setThumbnailState(HistoryThumbOverlay::State state);
    void setDuration(const std::optional<QString> &duration);

    HistoryThumbOverlay *overlay() const { return m_overlay; }
    HistoryActionButton *revealButton() const { return m_revealButton; }
    HistoryActionButton *removeButton() const { return m_removeButton; }

    // "FOLDER", "WEB", the upper-cased extension or "FILE".
    static QString documentLabel(const MediaInfo &info);
    // W × 188 / 278, rounded half away from zero.
    static qreal thumbnailHeight(qreal width);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QRectF thumbnailRect() const;

    HistoryEntry m_entry;
    QString m_highlight;
    QString m_metaText;
    QImage m_thumbnail;
    bool m_hovering = false;
    HistoryThumbOverlay *m_overlay = nullptr;
    HistoryActionButton *m_revealButton = nullptr;
    HistoryActionButton *m_removeButton = nullptr;
};
