#include "App/MediaWindowsModule.h"

#include "Core/Logger.h"

#include "Media/ImageLoader.h"
#include "Media/MemoryImageCache.h"
#include "Media/VideoThumbnailSource.h"
#include "Platform/Dispatch.h"
#include "Platform/StandardPaths.h"
#include "UI/LocaleText.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryFile>
#include <QWidget>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLibrary>
#include <QTimer>

#include <future>
#include <optional>
#include <utility>

#include <malloc.h>

namespace {

// What mapping the module's libraries gave: its entry point, or why there is none.
struct Mapped {
    MediaWindowsModule::EntryPoint add = nullptr;
    QStringList problems;
};

struct LoadedModule {
    // The windows were added (or found missing) on the main thread; nothing is loaded again.
    bool attempted = false;
    std::optional<WindowFactory> windows;
    // Handed over once the module is there; held weakly, so the loader ends with its owner.
    std::weak_ptr<ImageLoader> sharedLoader;
    // The mapping under way or done: every caller waits for this one.
    std::shared_future<Mapped> mapping;
    std::function<void()> afterLoad;
    // What waits for the load without holding the main thread (video stills asked for before it).
    QList<std::function<void()>> whenLoaded;
    QElapsedTimer clock;
};

LoadedModule &loaded()
{
    static LoadedModule module;
    return module;
}

// The module's maker behind `member`, loading the module first; an empty maker when it cannot be loaded.
template <typename Maker>
const Maker &maker(Maker WindowFactory::*member)
{
    static const Maker none;
    if (!MediaWindowsModule::load())
        return none;
    return (*loaded().windows).*member;
}

// Any thread: maps the module and the libraries it needs (most of the load's time), running their initializers.
Mapped mapLibraries()
{
    Mapped mapped;
    for (const QString &path : MediaWindowsModule::candidatePaths()) {
        if (!QFileInfo(path).isFile())
            continue;
        // The library stays loaded for the rest of the run: the windows it makes live on.
        QLibrary library(QFileInfo(path).canonicalFilePath());
        mapped.add = reinterpret_cast<MediaWindowsModule::EntryPoint>(library.resolve(MediaWindowsModule::entryPoint));
        if (mapped.add)
            return mapped;
        mapped.problems.append(library.errorString());
    }
    if (mapped.problems.isEmpty())
        mapped.problems.append(QStringLiteral("no tobrel-media.so next to the program or in ../lib/tobrel"));
    return mapped;
}

void startMapping();

// The media loader's video stills until the module is there: a still asked for starts the load (or waits for the
// one under way) and is then made by the module's own source, which replaced this one.
class StillsOnDemand : public VideoThumbnailSource, public std::enable_shared_from_this<StillsOnDemand> {
public:
    void makeThumbnail(const QUrl &url, std::function<void(std::optional<QImage>)> completion) override
    {
        auto forward = [self = shared_from_this(), url, completion = std::move(completion)] {
            const std::shared_ptr<VideoThumbnailSource> source = ImageLoader::videoThumbnailSource();
            if (!source || source == self) {
                QTimer::singleShot(0, QCoreApplication::instance(), [completion] { completion(std::nullopt); });
                return;
            }
            source->makeThumbnail(url, completion);
        };
        if (loaded().attempted) {
            forward();
            return;
        }
        loaded().whenLoaded.append(std::move(forward));
        startMapping();
    }
};

void startMapping()
{
    LoadedModule &module = loaded();
    if (module.mapping.valid())
        return;
    module.clock.start();
    module.mapping = std::async(std::launch::async, [] {
                         Mapped mapped = mapLibraries();
                         // The windows are added on the main thread, as soon as it is free. A press that came first
                         // has added them already and does its first-time work itself.
                         if (QCoreApplication *app = QCoreApplication::instance())
                             QMetaObject::invokeMethod(app, [] {
                                 if (loaded().attempted)
                                     return;
                                 if (MediaWindowsModule::load() && loaded().afterLoad)
                                     std::exchange(loaded().afterLoad, {})();
                             }, Qt::QueuedConnection);
                         return mapped;
                     }).share();
}

} // namespace

namespace MediaWindowsModule {

void loadInBackground(QObject *context, int delayMs, std::function<void()> afterLoad)
{
    loaded().afterLoad = std::move(afterLoad);
    QTimer::singleShot(delayMs, context, [] {
        if (loaded().attempted || loaded().mapping.valid())
            return;
        Logger::info(QStringLiteral("MediaWindowsModule: loading the media windows in the background"));
        startMapping();
    });
}

QStringList candidatePaths()
{
    const QString folder = QCoreApplication::applicationDirPath();
    return {folder + QStringLiteral("/tobrel-media.so"), folder + QStringLiteral("/../lib/tobrel/tobrel-media.so")};
}

bool isLoaded()
{
    return loaded().windows.has_value();
}

bool isLoading()
{
    return !loaded().attempted && loaded().mapping.valid();
}

bool load()
{
    LoadedModule &module = loaded();
    if (module.attempted)
        return module.windows.has_value();
    startMapping();
    const Mapped &mapped = module.mapping.get();
    module.attempted = true;
    if (mapped.add) {
        WindowFactory windows;
        mapped.add(&windows);
        module.windows = std::move(windows);
        if (const std::shared_ptr<ImageLoader> loader = module.sharedLoader.lock())
            if (module.windows->shareImageLoader)
                module.windows->shareImageLoader(loader);
        Logger::info(QStringLiteral("MediaWindowsModule: media windows loaded in %1 ms").arg(module.clock.elapsed()));
    } else {
        Logger::error(QStringLiteral("MediaWindowsModule: the media windows cannot be loaded: ") +
                      mapped.problems.join(QStringLiteral("; ")));
    }
    for (const std::function<void()> &waiting : std::exchange(module.whenLoaded, {}))
        waiting();
    return module.windows.has_value();
}

namespace {

// A window's first paint on screen writes the whole of a new backing store, whose memory the system hands out a page at
// a time as it is first written: for a window the size of a screen, tens of milliseconds of the main thread in the
// turn that shows it. The hidden window's native window and backing store are made now, at the size it will show at,
// and written once, so that the show finds them ready.
void writeBackingStoreOnce(QWidget *window)
{
    window->winId();
    QBackingStore *store = window->backingStore();
    if (!store || window->size().isEmpty())
        return;
    const QRect area(QPoint(0, 0), window->size());
    store->resize(area.size());
    store->beginPaint(area);
    if (QPaintDevice *device = store->paintDevice()) {
        QPainter painter(device);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(area, Qt::transparent);
    }
    store->endPaint();
}

} // namespace

void warmUp(const std::shared_ptr<ImageLoader> &loader, ImageInspectorPort *inspector, PreviewPanelPort *previewPanel,
            std::function<void()> done)
{
    if (!loader)
        return;
    QElapsedTimer clock;
    clock.start();
    if (QWidget *window = inspector ? inspector->window() : nullptr; window && !window->isVisible()) {
        QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
        window->render(&image);
        writeBackingStoreOnce(window);
    }
    if (previewPanel) {
        // What a press shows while it resolves bare names.
        MediaInfo placeholder(QUrl::fromLocalFile(QStringLiteral("/dev/null")), true, MediaInfo::Kind::other);
        placeholder.searchToken = QStringLiteral("file.txt");
        previewPanel->drawLoadingOffScreen({placeholder});
        if (QWidget *window = previewPanel->window(); window && !window->isVisible())
            writeBackingStoreOnce(window);
    }
    const qint64 windowsMs = clock.elapsed();
    const QString folder = StandardPaths::privateTemporaryFolder();
    if (folder.isEmpty()) {
        if (done)
            done();
        return;
    }
    // A photo-sized picture of our own, written off the main thread, then read back as a press reads one.
    Dispatch::background([folder, weak = std::weak_ptr<ImageLoader>(loader), windowsMs, done] {
        LocaleText::mediumDateShortTime(QDateTime::currentDateTime(), QLocale());
        QTemporaryFile file(folder + QStringLiteral("/warm-XXXXXX.jpg"));
        file.setAutoRemove(false);
        QImage picture(2400, 1600, QImage::Format_RGB32);
        picture.fill(QColor(90, 110, 140));
        if (!file.open() || !picture.save(&file, "JPEG", 85)) {
            if (done)
                Dispatch::main(done);
            return;
        }
        file.close();
        const QString path = file.fileName();
        Dispatch::main([path, weak, windowsMs, done] {
            const std::shared_ptr<ImageLoader> loader = weak.lock();
            if (!loader) {
                QFile::remove(path);
                return;
            }
            auto clock = std::make_shared<QElapsedTimer>();
            clock->start();
            // As the inspector asks for a new picture: its preview, its file facts and its full decode at once, on
            // the loader's own threads. The picture then leaves the caches: it is never shown.
            const QUrl url = QUrl::fromLocalFile(path);
            auto pending = std::make_shared<int>(4);
            auto finishOne = [path, url, clock, windowsMs, pending, weak, done] {
                if (--*pending > 0)
                    return;
                if (const std::shared_ptr<ImageLoader> loader = weak.lock()) {
                    const QString key = url.toString(QUrl::FullyEncoded);
                    loader->imageCache().remove(key);
                    loader->originalImageCache().remove(key);
                }
                QFile::remove(path);
                // The allocator keeps the heap's freed top for the frames to come (AllocatorSettings); what
                // the warm-up itself left there goes back now.
                ::malloc_trim(0);
                Logger::info(QStringLiteral("MediaWindowsModule: first-use work done off screen (windows %1 ms, "
                                            "decode %2 ms)").arg(windowsMs).arg(clock->elapsed()));
                if (done)
                    done();
            };
            // The inspector draws its pictures scaled to its view, smoothly.
            auto drawScaled = [](const std::optional<QImage> &picture) {
                if (!picture)
                    return;
                QImage view(picture->size() / 3, QImage::Format_ARGB32_Premultiplied);
                QPainter painter(&view);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(view.rect(), *picture);
            };
            loader->loadImage(url, [drawScaled, finishOne](std::optional<QImage> preview) {
                drawScaled(preview);
                finishOne();
            });
            loader->loadFullResolutionImage(url, [drawScaled, finishOne](std::optional<QImage> picture) {
                drawScaled(picture);
                finishOne();
            });
            loader->loadTechnicalMetadata(url, [finishOne](ImageTechnicalMetadata) { finishOne(); });
            loader->loadFileSize(url, [finishOne](std::optional<qint64>) { finishOne(); });
        });
    });
}

void addOnDemand(WindowFactory &windows)
{
    ImageLoader::setVideoThumbnailSource(std::make_shared<StillsOnDemand>());
    windows.previewPanelOnFirstUse = true;
    windows.previewPanel = []() -> std::unique_ptr<PreviewPanelPort> {
        const auto &make = maker(&WindowFactory::previewPanel);
        return make ? make() : nullptr;
    };
    windows.contentPanel = [](bool create) -> ContentPanelPort * {
        // Before the module is loaded no content panel can exist.
        if (!create && !isLoaded())
            return nullptr;
        const auto &make = maker(&WindowFactory::contentPanel);
        return make ? make(create) : nullptr;
    };
    windows.imageInspector = [](std::shared_ptr<ImageLoader> loader) -> std::unique_ptr<ImageInspectorPort> {
        const auto &make = maker(&WindowFactory::imageInspector);
        return make ? make(std::move(loader)) : nullptr;
    };
    windows.videoCompare = [](const QList<MediaInfo> &infos, int focusedIndex,
                              bool startsInCompare) -> std::unique_ptr<VideoComparePort> {
        const auto &make = maker(&WindowFactory::videoCompare);
        return make ? make(infos, focusedIndex, startsInCompare) : nullptr;
    };
    windows.viewerWindow = [](const MediaInfo &info) -> std::unique_ptr<WindowPort> {
        const auto &make = maker(&WindowFactory::viewerWindow);
        return make ? make(info) : nullptr;
    };
    windows.signInPanel = []() -> SignInPresenter * {
        const auto &make = maker(&WindowFactory::signInPanel);
        return make ? make() : nullptr;
    };
    windows.shareImageLoader = [](std::shared_ptr<ImageLoader> loader) {
        if (isLoaded()) {
            if (loaded().windows->shareImageLoader)
                loaded().windows->shareImageLoader(std::move(loader));
            return;
        }
        loaded().sharedLoader = loader;
    };
    windows.prepareWebPages = [] {
        if (isLoaded() && loaded().windows->prepareWebPages)
            loaded().windows->prepareWebPages();
    };
    windows.whenPlayersReady = [](QObject *context, std::function<void()> ready) {
        const auto &when = maker(&WindowFactory::whenPlayersReady);
        if (when)
            when(context, std::move(ready));
        else
            ready();
    };
}

} // namespace MediaWindowsModule
