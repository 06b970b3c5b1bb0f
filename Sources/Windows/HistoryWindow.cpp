#include "Windows/HistoryWindow.h"

#include "Core/LanguageService.h"
#include "Core/Preferences.h"
#include "Core/ScreenManager.h"
#include "History/HistoryManager.h"
#include "Media/DecodeLimiter.h"
#include "Media/ImageDecoder.h"
#include "Media/ImageLoader.h"
#include "Media/MeasuredVideoLengths.h"
#include "Media/VideoProbe.h"
#include "Platform/Dispatch.h"
#include "Platform/FileReveal.h"
#include "Platform/NotificationCenter.h"
#include "UI/ByteCountFormat.h"
#include "UI/HistoryEmptyView.h"
#include "UI/HistoryStyle.h"
#include "UI/HistoryTextField.h"
#include "UI/LocaleText.h"
#include "UI/TrafficLightButton.h"
#include "Windows/HistoryGridLayout.h"
#include "Windows/HistoryText.h"
#include "Windows/WindowAlerts.h"
#include "Windows/WindowChrome.h"

#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace {

constexpr QSize designSize(1280, 800);

bool isSearchShortcut(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::ControlModifier && event->key() == Qt::Key_F;
}

} // namespace

HistoryWindow::HistoryWindow(HistoryManager &history, Openers openers, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_history(history)
    , m_openers(std::move(openers))
    , m_imageLoader(std::make_unique<ImageLoader>())
    , m_probeLimiter(DecodeLimiter::create(2))
{
    if (!m_openers.reveal)
        m_openers.reveal = [](const QStringList &paths) { FileReveal::reveal(paths); };
    if (!m_openers.openExternal)
        m_openers.openExternal = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    clock = [] { return QDateTime::currentDateTime(); };
    m_thumbnailCache.setMaxCost(400);

    setWindowTitle(LanguageService::tr("Preview History"));
    setMinimumSize(1000, 560);
    WindowChrome::fillBackground(this, HistoryStyle::background());
    buildUI();

    setGeometry(ScreenManager::centeredFrame(QSizeF(designSize), QCursor::pos()).toRect());
    layoutContent();

    // A player measured a video whose file claims another length: its cards show the measured one.
    connect(&MeasuredVideoLengths::shared(), &MeasuredVideoLengths::measured, this,
            [this](const QString &path, double seconds) { showMeasuredDuration(path, seconds); });

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(
        HistoryManager::didChange, this,
        [this](const Notification &) { Dispatch::main(this, [this] { rebuildEntries(); }); }, &m_history);
    center.addObserver(Preferences::languageDidChange, this, [this](const Notification &) { languageChanged(); });
    Dispatch::main(this, [this] { layoutContent(); });
}

HistoryWindow::~HistoryWindow()
{
    NotificationCenter::defaultCenter().removeObservers(this);
}

QList<HistoryChipView *> HistoryWindow::chips() const
{
    QList<HistoryChipView *> views;
    for (const auto &chip : m_chips)
        views.append(chip.second);
    return views;
}

void HistoryWindow::buildUI()
{
    m_titlebar = new HistoryTitlebar(this);
    m_titlebar->title = LanguageService::tr("Preview History");
    m_closeTrafficButton = new TrafficLightButton(QColor(0xED, 0x6A, 0x5E), [this] { close(); }, this);
    m_minimizeTrafficButton =
        new TrafficLightButton(QColor(0xF4, 0xBF, 0x4F), [this] { WindowChrome::minimize(this); }, this);
    m_zoomTrafficButton = new TrafficLightButton(QColor(0x61, 0xC5, 0x54), [this] { WindowChrome::zoom(this); }, this);

    m_searchBox = new HistorySearchBox(this);
    m_searchBox->resize(320, 40);
    m_searchBox->onChange = [this] { applyFilter(); };
    m_searchBox->setGraphicsEffect(new QGraphicsOpacityEffect(m_searchBox));

    for (const HistoryFilter filter : HistoryFilters::all()) {
        auto *chip = new HistoryChipView(this);
        chip->onClick = [this, filter] {
            m_selectedFilter = filter;
            applyFilter();
        };
        m_chips.append({filter, chip});
    }

    m_clearButton = new HistoryClearButton(this);
    m_clearButton->resize(132, 32);
    m_clearButton->onClick = [this] { clearTapped(); };

    m_divider = new QWidget(this);
    WindowChrome::fillBackground(m_divider, HistoryStyle::hairline());

    m_gridDocView = new QWidget;
    m_scrollView = WindowChrome::makeDocumentScrollArea(this, m_gridDocView, Qt::ScrollBarAsNeeded, this);
    WindowChrome::styleScrollBars(m_scrollView);
    m_emptyView = new HistoryEmptyView(this);
    m_fadeView = new HistoryFadeView(this);

    rebuildEntries();
}

void HistoryWindow::resizeEvent(QResizeEvent *)
{
    layoutContent();
}

bool HistoryWindow::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && isSearchShortcut(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

bool HistoryWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport narrows when the vertical scroller appears: the columns follow its width.
    if (watched == m_scrollView->viewport() && event->type() == QEvent::Resize)
        layoutGrid();
    return QWidget::eventFilter(watched, event);
}

void HistoryWindow::keyPressEvent(QKeyEvent *event)
{
    if (isSearchShortcut(event)) {
        m_searchBox->focusAndSelectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HistoryWindow::layoutContent()
{
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0)
        return;
    m_titlebar->setGeometry(0, 0, w, 52);
    m_closeTrafficButton->setGeometry(20, 18, 12, 12);
    m_minimizeTrafficButton->setGeometry(40, 18, 12, 12);
    m_zoomTrafficButton->setGeometry(60, 18, 12, 12);
    m_searchBox->setGeometry(40, 68, 320, 40);
    qreal x = 384;
    for (const auto &[filter, chip] : m_chips) {
        const qreal chipWidth = chip->preferredWidth();
        chip->setGeometry(QRectF(x, 72, chipWidth, 32).toRect());
        x += chipWidth + 8;
    }
    m_clearButton->setGeometry(w - 172, 72, 132, 32);
    m_divider->setGeometry(0, 124, w, 1);
    m_scrollView->setGeometry(0, 125, w, h - 125);
    m_emptyView->setGeometry(m_scrollView->geometry());
    m_fadeView->setGeometry(0, h - 100, w, 100);
    layoutGrid();
}

void HistoryWindow::layoutGrid()
{
    qreal available = m_scrollView->viewport()->width();
    if (available <= 0)
        available = m_scrollView->width();
    if (available <= 0)
        return;
    QList<qsizetype> sizes;
    for (const Group &group : m_groups)
        sizes.append(group.entries.size());
    const HistoryGridLayout layout = HistoryGridLayout::compute(sizes, available);
    qsizetype cardIndex = 0;
    for (qsizetype g = 0; g < m_headers.size() && g < layout.headers.size(); ++g) {
        m_headers[g]->setGeometry(layout.headers[g].toRect());
        for (const QRectF &frame : layout.cards[g])
            if (cardIndex < m_cards.size())
                m_cards[cardIndex++]->setGeometry(frame.toRect());
    }
    const qreal height = std::max<qreal>(layout.documentHeight, m_scrollView->viewport()->height());
    m_gridDocView->resize(int(available), int(height));
}

void HistoryWindow::rebuildEntries()
{
    QList<HistoryEntry> result = HistoryEntry::distinct(m_history.records());
    for (HistoryEntry &entry : result) {
        const MediaInfo &info = entry.info;
        entry.isResult = info.kind() == MediaInfo::Kind::image && info.isLocal() && m_openers.isCompletedOutput(info.url());
    }
    m_entries = result;
    applyFilter();
}

void HistoryWindow::applyFilter()
{
    const QString query = m_searchBox->field()->text().trimmed();
    const QString match = query.toLower();
    QList<HistoryEntry> searched;
    for (const HistoryEntry &entry : std::as_const(m_entries))
        if (query.isEmpty() || HistoryText::displayName(entry.info.url()).toLower().contains(match))
            searched.append(entry);

    for (const auto &[filter, chip] : std::as_const(m_chips)) {
        int count = 0;
        for (const HistoryEntry &entry : std::as_const(searched))
            count += HistoryFilters::admits(filter, entry.info.kind()) ? 1 : 0;
        chip->count = count;
        chip->title = LanguageService::translation(HistoryFilters::titleKey(filter));
        chip->isActive = filter == m_selectedFilter;
        chip->isDimmed = (filter != HistoryFilter::all && count == 0) || m_entries.isEmpty();
        chip->update();
    }

    QList<HistoryEntry> shown;
    for (const HistoryEntry &entry : std::as_const(searched))
        if (HistoryFilters::admits(m_selectedFilter, entry.info.kind()))
            shown.append(entry);

    m_titlebar->subtitle = query.isEmpty()
                               ? LanguageService::tr("%d previews").replace(QLatin1String("%d"),
                                                                           QString::number(m_entries.size()))
                               : LanguageService::tr("%d results").replace(QLatin1String("%d"),
                                                                          QString::number(shown.size()));
    m_titlebar->update();
    m_clearButton->setVisible(!m_entries.isEmpty());
    static_cast<QGraphicsOpacityEffect *>(m_searchBox->graphicsEffect())->setOpacity(m_entries.isEmpty() ? 0.5 : 1);

    if (query.isEmpty()) {
        m_groups = dayGroups(shown);
    } else {
        m_groups.clear();
        if (!shown.isEmpty())
            m_groups.append(
                Group {LanguageService::tr("Results for “%@”").replace(QLatin1String("%@"), query), shown});
    }
    rebuildCards(query, !query.isEmpty());

    if (shown.isEmpty()) {
        if (m_entries.isEmpty()) {
            m_emptyView->icon = QStringLiteral("HistoryFocus");
            m_emptyView->heading = LanguageService::tr("No previews yet");
            m_emptyView->detail = LanguageService::tr("Select a file path or image link anywhere and use your Tobrel "
                                                      "shortcut.\nEverything you preview shows up here.");
        } else {
            m_emptyView->icon = QStringLiteral("HistorySearch");
            m_emptyView->heading = LanguageService::tr("No matches");
            m_emptyView->detail = LanguageService::tr("Try a different filename or filter.");
        }
        m_emptyView->update();
        m_emptyView->show();
        m_scrollView->hide();
        m_fadeView->hide();
    } else {
        m_emptyView->hide();
        m_scrollView->show();
        m_fadeView->show();
    }
    layoutContent();
    // Shown once placed, so a rebuild of hundreds of cards moves none of them on screen.
    for (HistorySectionHeader *header : std::as_const(m_headers))
        header->show();
    for (HistoryCardView *card : std::as_const(m_cards))
        card->show();
}

QList<HistoryWindow::Group> HistoryWindow::dayGroups(const QList<HistoryEntry> &list) const
{
    const QDateTime now = clock();
    QList<HistoryEntry> today;
    QList<HistoryEntry> yesterday;
    QList<HistoryEntry> earlier;
    for (const HistoryEntry &entry : list) {
        switch (HistoryText::dayOf(entry.timestamp, now)) {
        case HistoryText::Day::today:
            today.append(entry);
            break;
        case HistoryText::Day::yesterday:
            yesterday.append(entry);
            break;
        case HistoryText::Day::earlier:
            earlier.append(entry);
            break;
        }
    }
    QList<Group> groups;
    if (!today.isEmpty())
        groups.append(Group {LanguageService::tr("Today"), today});
    if (!yesterday.isEmpty())
        groups.append(Group {LanguageService::tr("Yesterday"), yesterday});
    if (!earlier.isEmpty())
        groups.append(Group {LanguageService::tr("Earlier"), earlier});
    return groups;
}

void HistoryWindow::rebuildCards(const QString &highlight, bool flat)
{
    qDeleteAll(m_headers);
    qDeleteAll(m_cards);
    m_headers.clear();
    m_cards.clear();
    for (const Group &group : std::as_const(m_groups)) {
        auto *header = new HistorySectionHeader(group.title, int(group.entries.size()), m_gridDocView);
        m_headers.append(header);
        for (const HistoryEntry &entry : group.entries) {
            auto *card = new HistoryCardView(entry, highlight, metaText(entry, flat), m_gridDocView);
            const MediaInfo info = entry.info;
            const QString value = entry.storedValue;
            QPointer<HistoryWindow> window(this);
            card->onOpen = [window, info] {
                if (window)
                    window->handleTileTap(info);
            };
            card->onReveal = [window, info] {
                if (window)
                    window->reveal(info.url());
            };
            card->onRemove = [window, value] {
                if (window)
                    window->m_history.remove(value);
            };
            m_cards.append(card);
            loadThumbnail(entry, card);
            loadExtras(entry, card, flat);
        }
    }
}

QString HistoryWindow::metaText(const HistoryEntry &entry, bool flat, const QString &size) const
{
    QStringList pieces;
    pieces << HistoryText::formatName(entry.info);
    pieces << (size.isEmpty() ? m_sizeCache.value(entry.info.url().toLocalFile()) : size);
    pieces << HistoryText::timeText(entry.timestamp, flat, clock(), LocaleText::interfaceLocale());
    pieces.removeAll(QString());
    return pieces.join(QStringLiteral(" · "));
}

void HistoryWindow::loadThumbnail(const HistoryEntry &entry, HistoryCardView *card)
{
    const QUrl url = entry.info.url();
    const QString key = url.toString(QUrl::FullyEncoded);
    if (const QImage *cached = m_thumbnailCache.object(key)) {
        card->showThumbnail(*cached);
        return;
    }
    QPointer<HistoryCardView> weakCard(card);
    switch (entry.info.kind()) {
    case MediaInfo::Kind::image:
        if (entry.info.isLocal()) {
            const QString path = url.toLocalFile();
            QPointer<HistoryWindow> window(this);
            Dispatch::background([window, path, url, key, weakCard] {
                std::optional<QImage> image = ImageDecoder::thumbnail(path, 720);
                Dispatch::main([window, image = std::move(image), url, key, weakCard] {
                    if (!window)
                        return;
                    if (!image) {
                        window->loadFullImage(url, key, weakCard);
                        return;
                    }
                    window->m_thumbnailCache.insert(key, new QImage(*image));
                    if (weakCard)
                        weakCard->showThumbnail(*image);
                });
            });
        } else {
            loadFullImage(url, key, card);
        }
        return;
    case MediaInfo::Kind::video:
        m_imageLoader->loadVideoThumbnail(url, thumbnailCompletion(key, card));
        return;
    default:
        card->setThumbnailState(HistoryThumbOverlay::State::document);
        return;
    }
}

void HistoryWindow::loadFullImage(const QUrl &url, const QString &key, HistoryCardView *card)
{
    m_imageLoader->loadImage(url, thumbnailCompletion(key, card));
}

std::function<void(std::optional<QImage>)> HistoryWindow::thumbnailCompletion(const QString &key, HistoryCardView *card)
{
    QPointer<HistoryWindow> window(this);
    QPointer<HistoryCardView> weakCard(card);
    return [window, key, weakCard](std::optional<QImage> image) {
        if (image && !image->isNull()) {
            if (window)
                window->m_thumbnailCache.insert(key, new QImage(*image));
            if (weakCard)
                weakCard->showThumbnail(*image);
        } else if (weakCard) {
            // A picture or video with nothing to show says so rather than loading forever.
            weakCard->setThumbnailState(HistoryThumbOverlay::State::failed);
        }
    };
}

void HistoryWindow::loadExtras(const HistoryEntry &entry, HistoryCardView *card, bool flat)
{
    if (!entry.info.isLocal())
        return;
    const QString path = entry.info.url().toLocalFile();
    QPointer<HistoryCardView> weakCard(card);
    if (const auto cached = m_sizeCache.constFind(path); cached != m_sizeCache.constEnd()) {
        card->setMetaText(metaText(entry, flat, *cached));
    } else {
        const QLocale locale = LocaleText::interfaceLocale();
        QPointer<HistoryWindow> window(this);
        Dispatch::background([window, path, entry, flat, weakCard, locale] {
            const QFileInfo info(path);
            if (!info.exists())
                return;
            const QString size = ByteCountFormat::file(info.size(), locale);
            Dispatch::main([window, path, entry, flat, weakCard, size] {
                if (!window)
                    return;
                window->m_sizeCache.insert(path, size);
                if (weakCard)
                    weakCard->setMetaText(window->metaText(entry, flat, size));
            });
        });
    }
    if (entry.info.kind() != MediaInfo::Kind::video)
        return;
    if (const auto cached = m_durationCache.constFind(path); cached != m_durationCache.constEnd()) {
        card->setDuration(*cached);
        return;
    }
    const QUrl url = entry.info.url();
    QPointer<HistoryWindow> window(this);
    m_probeLimiter->submit([window, url, path, weakCard] {
        const std::optional<double> duration = VideoProbe::probe(url).duration;
        if (!duration)
            return;
        Dispatch::main([window, path, weakCard, seconds = *duration] {
            if (!window)
                return;
            const QString text = HistoryText::durationText(seconds);
            window->m_durationCache.insert(path, text);
            if (weakCard)
                weakCard->setDuration(text);
        });
    });
}

void HistoryWindow::showMeasuredDuration(const QString &path, double seconds)
{
    const QString text = HistoryText::durationText(seconds);
    for (HistoryCardView *card : std::as_const(m_cards)) {
        const MediaInfo &info = card->entry().info;
        if (info.kind() != MediaInfo::Kind::video || !info.isLocal())
            continue;
        const QString cardPath = info.url().toLocalFile();
        if (QFileInfo(cardPath).absoluteFilePath() != path)
            continue;
        m_durationCache.insert(cardPath, text);
        card->setDuration(text);
    }
    for (auto it = m_durationCache.begin(); it != m_durationCache.end(); ++it)
        if (QFileInfo(it.key()).absoluteFilePath() == path)
            it.value() = text;
}

void HistoryWindow::handleTileTap(const MediaInfo &info)
{
    switch (info.kind()) {
    case MediaInfo::Kind::image:
    case MediaInfo::Kind::video:
        m_openers.openMedia(info);
        return;
    case MediaInfo::Kind::markdown:
    case MediaInfo::Kind::text:
    case MediaInfo::Kind::pdf:
    case MediaInfo::Kind::webPage:
        m_openers.openContent(info);
        return;
    case MediaInfo::Kind::other:
    case MediaInfo::Kind::folder:
        if (info.isLocal())
            reveal(info.url());
        else
            openRemote(info.url());
        return;
    }
}

void HistoryWindow::reveal(const QUrl &url)
{
    if (url.isLocalFile())
        m_openers.reveal({url.toLocalFile()});
}

void HistoryWindow::openRemote(const QUrl &url)
{
    // Stored values come from a file anyone could have edited: only web addresses reach the desktop's opener.
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        m_openers.openExternal(url);
}

void HistoryWindow::clearTapped()
{
    WindowAlerts::Alert alert;
    alert.icon = QMessageBox::Warning;
    alert.text = LanguageService::tr("Clear all history?");
    alert.informativeText =
        LanguageService::tr("This removes the saved list of past previews. It does not affect any actual files.");
    alert.buttons = {LanguageService::tr("Clear"), LanguageService::tr("Cancel")};
    QPointer<HistoryWindow> window(this);
    WindowAlerts::showSheet(this, alert, [window](int answer) {
        if (window && answer == 0)
            window->m_history.clear();
    });
}

void HistoryWindow::languageChanged()
{
    setWindowTitle(LanguageService::tr("Preview History"));
    m_titlebar->title = LanguageService::tr("Preview History");
    m_searchBox->updatePlaceholder();
    applyFilter();
}
