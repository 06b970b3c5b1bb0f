#include "Preview/MediaTileView.h"

#include "Core/LanguageService.h"
#include "Core/Logger.h"
#include "Media/FileTypeIcon.h"
#include "Platform/FileReveal.h"
#include "Platform/GStreamerPlayerTags.h"
#include "Platform/RegularFile.h"
#include "Preview/PreviewPanelParts.h"
#include "Preview/PreviewText.h"
#include "UI/FocusSweepLoadingView.h"
#include "UI/ImageResources.h"
#include "UI/PanelStyle.h"
#include "Video/PassthroughVideoOverlay.h"
#include "Video/WebMVideoView.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLinearGradient>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

bool isOpenableURL(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("file") || scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QIcon symbol(const QString &name, const QColor &tint)
{
    return previewSymbol(name, tint);
}

// The download indicator: the loading sweep drawn at a fifth of its size over the download button.
class SmallSweep : public QWidget {
public:
    explicit SmallSweep(QWidget *parent)
        : QWidget(parent)
        , m_timer(new QTimer(this))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(LanguageService::tr("Loading…"));
        m_timer->setInterval(33);
        connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        hide();
    }

    bool isRunning() const { return m_sweep && m_sweep->isLoading(); }
    void start()
    {
        // Made on the first download only: most tiles never need it.
        if (!m_sweep) {
            m_sweep = std::make_unique<FocusSweepLoadingView>();
            m_sweep->setShowsCaption(false);
            m_sweep->setAttribute(Qt::WA_DontShowOnScreen);
            m_sweep->resize(FocusSweepLoadingView::designSize);
            m_sweep->show();
        }
        m_sweep->setLoading(true);
        m_timer->start();
        show();
    }
    void stop()
    {
        if (m_sweep)
            m_sweep->setLoading(false);
        m_timer->stop();
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.scale(width() / double(FocusSweepLoadingView::designSize.width()),
                      height() / double(FocusSweepLoadingView::designSize.height()));
        if (m_sweep)
            m_sweep->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }

private:
    std::unique_ptr<FocusSweepLoadingView> m_sweep;
    QTimer *m_timer;
};

// One line cut in the middle to the label's width; the whole text stays as the label's tool tip.
void setMiddleElided(QLabel *label, const QString &text)
{
    label->setToolTip(text);
    label->setText(label->width() > 0 ? label->fontMetrics().elidedText(text, Qt::ElideMiddle, label->width()) : text);
}

// The masonry tile's rounded edge, laid over everything the tile holds: children are rectangles (the picture,
// a playing video, a web view), so the corners outside the rounded outline are painted in the grid's colour and
// the hairline is drawn on top.
class RoundedTileEdge : public QWidget {
public:
    explicit RoundedTileEdge(QWidget *tile)
        : QWidget(tile)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    static constexpr qreal radius = 14;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        painter.fillPath(outside.subtracted(outline), PanelStyle::canvas());
        painter.setPen(QPen(PanelStyle::hairline(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
    }
};

} // namespace

// Holds the picture, the scrim, the failure mark, the document icon and the players; never takes a click.
class MediaTileView::Container : public QWidget {
public:
    explicit Container(MediaTileView *tile)
        : QWidget(tile)
        , m_tile(tile)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), PanelStyle::canvas());
        const QImage &picture = m_tile->m_picture;
        if (!picture.isNull()) {
            const QSizeF size = picture.deviceIndependentSize();
            const bool fill = m_tile->m_style == MediaTileStyle::masonry;
            QSizeF scaled = size.scaled(QSizeF(this->size()), fill ? Qt::KeepAspectRatioByExpanding
                                                                    : Qt::KeepAspectRatio);
            const QRectF target(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
            painter.save();
            painter.setClipRect(rect());
            painter.drawImage(target, picture);
            painter.restore();
        }
        if (!m_tile->m_documentIcon.isNull()) {
            const QRectF icon = m_tile->m_layout.documentIcon.translated(-pos());
            painter.drawImage(icon, m_tile->m_documentIcon);
        }
        if (m_tile->m_scrimShown) {
            const QRectF scrim = m_tile->m_layout.scrim;
            const bool card = m_tile->m_style == MediaTileStyle::singleCard;
            QLinearGradient gradient(scrim.bottomLeft(), scrim.topLeft());
            gradient.setColorAt(0, QColor(0, 0, 0, int(255 * (card ? 0.94 : 0.92))));
            gradient.setColorAt(0.35, QColor(0, 0, 0, int(255 * (card ? 0.6 : 0.72))));
            gradient.setColorAt(1, QColor(0, 0, 0, 0));
            painter.fillRect(scrim, gradient);
        }
    }

private:
    MediaTileView *m_tile;
};

MediaTileView::MediaTileView(const MediaInfo &info, MediaTileStyle style, const QRect &frame, QWidget *parent)
    : QWidget(parent)
    , m_info(info)
    , m_style(style)
{
    setGeometry(frame);
    setAttribute(Qt::WA_StyledBackground, false);
    desktop.open = [](const QUrl &url) {
        if (isOpenableURL(url))
            QDesktopServices::openUrl(url);
    };
    desktop.reveal = [](const QString &path) { FileReveal::reveal({path}); };

    m_container = new Container(this);

    const bool card = style == MediaTileStyle::singleCard;
    const auto label = [this](const QFont &font, const QColor &color) {
        auto *result = new QLabel(this);
        result->setFont(font);
        QPalette palette = result->palette();
        palette.setColor(QPalette::WindowText, color);
        result->setPalette(palette);
        result->setAttribute(Qt::WA_TransparentForMouseEvents);
        result->hide();
        return result;
    };
    m_titleLabel = label(PanelStyle::systemFont(card ? 17 : 14, QFont::Bold), PanelStyle::textPrimary());
    m_titleLabel->setToolTip(PreviewText::itemName(info));
    m_factsLabel = label(PanelStyle::systemFont(card ? 13 : 12, QFont::Medium),
                         card ? PanelStyle::textSecondary() : PanelStyle::withAlpha(PanelStyle::textPrimary(), 0.85));
    m_factsLabel->setWordWrap(true);
    m_factsLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (!card)
        m_locationLabel = label(PanelStyle::systemFont(10, QFont::Medium), PanelStyle::textSecondary());

    m_loadingIndicator = new FocusSweepLoadingView(this);
    m_loadingIndicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_loadingIndicator->setLoading(true);

    m_downloadButton = makePreviewSymbolButton(QStringLiteral("arrow.down.circle.fill"), Qt::white, this);
    connect(m_downloadButton, &QToolButton::clicked, this, &MediaTileView::downloadTapped);
    m_downloadIndicator = new SmallSweep(this);
    // Remote items can be saved from the start; local ones are already on disk.
    m_downloadButton->setVisible(!info.isLocal());
    restyleDownloadButton();

    installLocateButtonIfNeeded();
    if (!card)
        m_roundedEdge = new RoundedTileEdge(this);
    relayoutChildren();
}

MediaTileView::~MediaTileView()
{
    teardown();
}

bool MediaTileView::hasHint() const
{
    return m_info.disambiguationHint && isDisplayableValue(*m_info.disambiguationHint);
}

bool MediaTileView::isLoading() const
{
    return m_loadingIndicator->isLoading();
}

QString MediaTileView::title() const
{
    return m_titleLabel->toolTip();
}

QString MediaTileView::facts() const
{
    return m_factsLabel->text();
}

QString MediaTileView::location() const
{
    return m_locationLabel ? m_locationLabel->toolTip() : QString();
}

void MediaTileView::relayoutChildren()
{
    m_layout = MediaTileLayout::frames(m_style, QSizeF(size()), hasHint());
    const auto place = [](QWidget *widget, const QRectF &frame) {
        if (widget)
            widget->setGeometry(frame.toRect());
    };
    place(m_container, m_layout.container);
    place(m_failureMark, m_layout.failureMark);
    place(m_loadingIndicator, m_layout.loading);
    place(m_titleLabel, m_layout.title);
    place(m_factsLabel, m_layout.facts);
    place(m_locationLabel, m_layout.location);
    place(m_downloadButton, m_layout.download);
    setMiddleElided(m_titleLabel, m_titleLabel->toolTip());
    if (m_locationLabel)
        setMiddleElided(m_locationLabel, m_locationLabel->toolTip());
    place(m_locateButton, m_layout.locate);
    // A fifth of the indicator, centred where the full one would be.
    const QRectF indicator = m_layout.downloadIndicator;
    place(m_downloadIndicator, QRectF(indicator.center() - QPointF(indicator.width() / 10, indicator.height() / 10),
                                      indicator.size() / 5));
    if (m_roundedEdge) {
        m_roundedEdge->setGeometry(rect());
        m_roundedEdge->raise();
    }
    if (m_videoOverlay)
        m_videoOverlay->setGeometry(m_container->rect());
    if (m_webMView)
        m_webMView->setGeometry(m_container->rect());
    const int button = int(m_layout.download.width() * 0.7);
    m_downloadButton->setIconSize(QSize(button, button));
    if (m_locateButton)
        m_locateButton->setIconSize(QSize(button, button));
    update();
    m_container->update();
}

void MediaTileView::stopLoadingIndicator()
{
    if (m_loadingIndicator->isLoading())
        m_loadingIndicator->setLoading(false);
    m_loadingIndicator->hide();
}

void MediaTileView::setLoaded(const LoadedMedia &media)
{
    stopLoadingIndicator();
    m_failed = false;
    if (m_failureMark)
        m_failureMark->hide();
    m_scrimShown = true;
    for (QLabel *label : {m_titleLabel, m_factsLabel, m_locationLabel})
        if (label)
            label->show();
    switch (media.kind()) {
    case LoadedMedia::Kind::image:
        m_picture = media.image();
        break;
    case LoadedMedia::Kind::video:
        attachPlayer(media.videoURL());
        break;
    case LoadedMedia::Kind::openable:
        showDocumentIcon(media.info());
        break;
    }
    updateText(media.info());
    m_container->update();
}

void MediaTileView::setFailed(const std::optional<QString> &message)
{
    stopLoadingIndicator();
    m_failed = true;
    // Made on the first failure only: its animation is decoded when it is made.
    if (!m_failureMark) {
        m_failureMark = new LoadFailedAnimationView(m_container);
        m_failureMark->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_failureMark->setGeometry(m_layout.failureMark.toRect());
    }
    m_failureMark->show();
    m_picture = QImage();
    m_scrimShown = true;
    const auto showFailureText = [this](const QString &text) {
        m_factsLabel->setText(text);
        QPalette palette = m_factsLabel->palette();
        palette.setColor(QPalette::WindowText, PanelStyle::failure());
        m_factsLabel->setPalette(palette);
        m_factsInRed = true;
    };
    const bool masonry = m_style == MediaTileStyle::masonry;
    if (m_info.searchToken && !m_info.searchToken->isEmpty()) {
        setMiddleElided(m_titleLabel, *m_info.searchToken);
        showFailureText(message.value_or(LanguageService::tr("No matching file found")));
    } else if (masonry) {
        showFailureText(message.value_or(LanguageService::tr("Failed to load")));
    }
    // A tile standing in for a bare name has no location of its own: its URL is only a placeholder.
    if (masonry && m_locationLabel && !(m_info.searchToken && !m_info.searchToken->isEmpty())) {
        setMiddleElided(m_locationLabel, m_info.url().isLocalFile() ? m_info.url().toLocalFile() : m_info.url().path());
        m_locationLabel->show();
    }
    m_titleLabel->show();
    m_factsLabel->show();
    m_container->update();
}

void MediaTileView::updateText(const MediaInfo &info)
{
    const PreviewText::TileText text = PreviewText::tile(info);
    setMiddleElided(m_titleLabel, text.title);
    m_factsLabel->setText(text.facts);
    if (m_locationLabel && !text.location.isEmpty()) {
        setMiddleElided(m_locationLabel, text.location);
        m_locationLabel->show();
    }
}

void MediaTileView::attachPlayer(const QUrl &url)
{
    if (m_player || m_webMView)
        return;
    // The player opens its file on the main thread, blocking: a FIFO or a device swapped in for the clip would hold
    // the program for ever. The tile keeps its still.
    if (url.isLocalFile() && RegularFile::isSpecial(url.toLocalFile())) {
        Logger::error(QStringLiteral("MediaTileView: not a regular file, not played: ") + Logger::redact(url.toLocalFile()));
        return;
    }
    if (url.path().toLower().endsWith(QLatin1String(".webm"))) {
        auto *view = new WebMVideoView(url, m_container);
        view->setGeometry(m_container->rect());
        QPointer<WebMVideoView> weak(view);
        view->onReady = [weak](double, QSizeF) {
            if (weak)
                weak->play();
        };
        view->show();
        m_webMView = view;
        return;
    }
    m_videoOverlay = new PassthroughVideoOverlay(m_container);
    m_videoOverlay->setGravity(m_style == MediaTileStyle::masonry ? PassthroughVideoOverlay::Gravity::fill
                                                                  : PassthroughVideoOverlay::Gravity::fit);
    m_videoOverlay->setGeometry(m_container->rect());
    m_videoOverlay->show();
    GStreamerPlayerTags::keepFromSinks();
    m_player = new QMediaPlayer(this);
    // No audio output: the tile's video always plays muted.
    m_player->setVideoSink(m_videoOverlay->videoSink());
    m_player->setLoops(QMediaPlayer::Infinite);
    // Qt's player fails the whole pipeline when the main thread is late to take a frame, as on a busy machine: the
    // tile loads its clip again and plays on from where it stood, a few times at most.
    m_playerReloads = 0;
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this, url](QMediaPlayer::Error error, const QString &text) {
        if (error == QMediaPlayer::NoError || m_playerReloads >= maxPlayerReloads)
            return;
        ++m_playerReloads;
        Logger::warning(
            QStringLiteral("MediaTileView: player error %1: %2; loading the clip again").arg(int(error)).arg(text));
        QTimer::singleShot(0, this, [player = QPointer<QMediaPlayer>(m_player), url] {
            if (!player)
                return;
            const qint64 position = player->position();
            player->setSource(QUrl());
            if (url.isLocalFile() && RegularFile::isSpecial(url.toLocalFile()))
                return;
            player->setSource(url);
            player->setPosition(position);
            player->play();
        });
    });
    m_player->setSource(url);
    m_player->play();
}

void MediaTileView::showDocumentIcon(const MediaInfo &info)
{
    m_documentIcon = FileTypeIcon::makeImage(info, QSizeF(220, 220), devicePixelRatioF());
}

void MediaTileView::installLocateButtonIfNeeded()
{
    const MediaInfo::Kind kind = m_info.kind();
    if (!m_info.isLocal() ||
        (kind != MediaInfo::Kind::markdown && kind != MediaInfo::Kind::text && kind != MediaInfo::Kind::folder))
        return;
    m_locateButton = makePreviewSymbolButton(QStringLiteral("folder.fill"), Qt::white, this);
    m_locateButton->setIcon(symbol(QStringLiteral("folder.fill"), Qt::white));
    m_locateButton->setAccessibleName(LanguageService::tr("Reveal in Finder"));
    m_locateButton->setToolTip(LanguageService::tr("Reveal in Finder"));
    connect(m_locateButton, &QToolButton::clicked, this, [this] { desktop.reveal(m_info.url().toLocalFile()); });
}

void MediaTileView::teardown()
{
    if (m_player) {
        // The player goes later than this tile may: nothing it reports on the way reaches the tile.
        m_player->disconnect(this);
        m_player->stop();
        m_player->setVideoSink(nullptr);
        m_player->deleteLater();
        m_player = nullptr;
    }
    if (m_webMView) {
        m_webMView->pause();
        m_webMView = nullptr;
    }
}

void MediaTileView::restyleDownloadButton()
{
    switch (m_downloadState) {
    case DownloadState::idle:
        m_downloadButton->setIcon(symbol(QStringLiteral("arrow.down.circle.fill"), Qt::white));
        m_downloadButton->setAccessibleName(LanguageService::tr("Download"));
        break;
    case DownloadState::downloading:
        break;
    case DownloadState::downloaded:
        m_downloadButton->setIcon(symbol(QStringLiteral("folder.fill"), Qt::white));
        m_downloadButton->setAccessibleName(LanguageService::tr("Reveal in Finder"));
        m_downloadButton->setToolTip(LanguageService::tr("Reveal in Finder"));
        break;
    case DownloadState::failed:
        m_downloadButton->setIcon(symbol(QStringLiteral("exclamationmark.circle.fill"), PanelStyle::failure()));
        m_downloadButton->setAccessibleName(LanguageService::tr("Download failed"));
        break;
    }
}

void MediaTileView::setDownloadState(DownloadState state, const std::optional<QString> &filePath)
{
    m_downloadState = state;
    m_downloadedFilePath = filePath;
    auto *indicator = static_cast<SmallSweep *>(m_downloadIndicator);
    if (state == DownloadState::downloading) {
        m_downloadButton->hide();
        if (!indicator->isRunning())
            indicator->start();
        return;
    }
    m_downloadButton->show();
    restyleDownloadButton();
    if (indicator->isRunning())
        indicator->stop();
}

void MediaTileView::downloadTapped()
{
    switch (m_downloadState) {
    case DownloadState::idle:
    case DownloadState::failed:
        if (onDownload)
            onDownload();
        break;
    case DownloadState::downloading:
        break;
    case DownloadState::downloaded:
        if (m_downloadedFilePath)
            desktop.reveal(*m_downloadedFilePath);
        break;
    }
}

void MediaTileView::handleClick()
{
    // A tile standing in for a bare name names no file yet: its URL is only a placeholder, never revealed.
    if (m_info.searchToken && !m_info.searchToken->isEmpty())
        return;
    switch (m_info.kind()) {
    case MediaInfo::Kind::image:
    case MediaInfo::Kind::markdown:
    case MediaInfo::Kind::text:
    case MediaInfo::Kind::pdf:
    case MediaInfo::Kind::webPage:
        if (onTileTap)
            onTileTap();
        return;
    case MediaInfo::Kind::video:
        desktop.open(m_info.url());
        return;
    case MediaInfo::Kind::other:
    case MediaInfo::Kind::folder:
        // Local items, programs and application folders included, are only shown in the file manager: a click
        // here must never start something the selection happened to name.
        if (m_info.isLocal())
            desktop.reveal(m_info.url().toLocalFile());
        else
            desktop.open(m_info.url());
        if (m_info.kind() == MediaInfo::Kind::folder && onOpenExternally)
            onOpenExternally();
        return;
    }
}

void MediaTileView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        handleClick();
    event->accept();
}

void MediaTileView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_style == MediaTileStyle::singleCard) {
        painter.fillRect(rect(), PanelStyle::canvas());
        return;
    }
    // The outline and the corners are the rounded edge's, above the children.
    painter.fillRect(rect(), PanelStyle::glassCard());
}
