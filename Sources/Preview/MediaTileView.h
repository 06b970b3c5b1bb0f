#pragma once

#include "Media/MediaInfo.h"
#include "Preview/MediaTileLayout.h"
#include "Video/WebMVideoView.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class FocusSweepLoadingView;
class LoadFailedAnimationView;
class PassthroughVideoOverlay;
class QLabel;
class QMediaPlayer;
class QToolButton;

// One item of the quick-preview panel: the picture, a looping video or a document icon, with the name and facts
// on a dark scrim at the bottom. Starts loading; the panel calls setLoaded() or setFailed() when the loader answers.
// A click hands images and documents to onTileTap, opens videos and remote items outside, and only reveals local
// files and folders (a click never runs a program). Made by the panel with the item, a style and a frame. Main
// thread.
class MediaTileView : public QWidget {
    Q_OBJECT
public:
    enum class DownloadState { idle, downloading, downloaded, failed };

    // How the tile reaches the desktop; tests replace them. By default only file and http(s) URLs are opened
    // (xdg-open) and reveals go to the file manager.
    struct Desktop {
        std::function<void(const QUrl &)> open;
        std::function<void(const QString &)> reveal;
    };

    MediaTileView(const MediaInfo &info, MediaTileStyle style, const QRect &frame, QWidget *parent = nullptr);
    ~MediaTileView() override;

    const MediaInfo &info() const { return m_info; }
    void setInfo(const MediaInfo &info) { m_info = info; }
    MediaTileStyle style() const { return m_style; }

    void setLoaded(const LoadedMedia &media);
    void setFailed(const std::optional<QString> &message);
    void updateText(const MediaInfo &info);
    // Places the children for the current size; a later resize leaves them until the next call.
    void relayoutChildren();
    // Stops playback and releases the players.
    void teardown();
    void setDownloadState(DownloadState state, const std::optional<QString> &filePath);

    std::function<void()> onDownload;
    std::function<void()> onTileTap;
    std::function<void()> onOpenExternally;
    Desktop desktop;

    // What the tile shows, for its owner and tests.
    bool isLoading() const;
    bool isFailed() const { return m_failed; }
    DownloadState downloadState() const { return m_downloadState; }
    std::optional<QString> downloadedFilePath() const { return m_downloadedFilePath; }
    QString title() const;
    QString facts() const;
    QString location() const;
    bool factsInRed() const { return m_factsInRed; }
    QToolButton *downloadButton() const { return m_downloadButton; }
    QToolButton *locateButton() const { return m_locateButton; }
    QWidget *mediaContainer() const { return m_container; }
    QImage picture() const { return m_picture; }
    QMediaPlayer *player() const { return m_player; }
    WebMVideoView *webMPlayer() const { return m_webMView; }

    // The kind-dependent click, also reached by tests.
    void handleClick();
    void downloadTapped();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class Container;

    void attachPlayer(const QUrl &url);
    void showDocumentIcon(const MediaInfo &info);
    void installLocateButtonIfNeeded();
    void stopLoadingIndicator();
    void restyleDownloadButton();
    bool hasHint() const;

    MediaInfo m_info;
    MediaTileStyle m_style;
    MediaTileLayout m_layout;
    QWidget *m_container = nullptr;
    QImage m_picture;
    QImage m_documentIcon;
    bool m_scrimShown = false;
    bool m_failed = false;
    bool m_factsInRed = false;
    FocusSweepLoadingView *m_loadingIndicator = nullptr;
    LoadFailedAnimationView *m_failureMark = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_factsLabel = nullptr;
    QLabel *m_locationLabel = nullptr;
    QToolButton *m_downloadButton = nullptr;
    QWidget *m_downloadIndicator = nullptr;
    QToolButton *m_locateButton = nullptr;
    QWidget *m_roundedEdge = nullptr;
    DownloadState m_downloadState = DownloadState::idle;
    std::optional<QString> m_downloadedFilePath;
    QMediaPlayer *m_player = nullptr;
    // Loads of the clip after a player error.
    int m_playerReloads = 0;
    static constexpr int maxPlayerReloads = 3;
    PassthroughVideoOverlay *m_videoOverlay = nullptr;
    QPointer<WebMVideoView> m_webMView;
};
