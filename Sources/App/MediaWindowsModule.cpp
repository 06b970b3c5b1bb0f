#include "App/MediaWindowsModule.h"

#include "Core/Logger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLibrary>
#include <QPointer>
#include <QTimer>

#include <fstream>

#include <optional>

namespace {

struct LoadedModule {
    bool attempted = false;
    std::optional<WindowFactory> windows;
    // Handed over once the module is there; held weakly, so the loader ends with its owner.
    std::weak_ptr<ImageLoader> sharedLoader;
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

// The processor time spent busy and in all, summed over every core, from /proc/stat; nothing when unreadable.
std::optional<std::pair<quint64, quint64>> processorTimes()
{
    std::ifstream stat("/proc/stat");
    std::string label;
    if (!(stat >> label) || label != "cpu")
        return std::nullopt;
    quint64 total = 0, idle = 0, value = 0;
    for (int field = 0; field < 8 && (stat >> value); ++field) {
        total += value;
        if (field == 3 || field == 4) // idle, iowait
            idle += value;
    }
    return std::pair(total - idle, total);
}

// Samples the processor over `windowMs` and answers whether at least one core's worth of it was free.
class IdleProbe : public QObject {
public:
    IdleProbe(QObject *context, std::function<void(bool)> answer)
        : QObject(context)
        , m_answer(std::move(answer))
        , m_before(processorTimes())
    {
        QTimer::singleShot(windowMs, this, [this] {
            const auto after = processorTimes();
            bool idle = true;
            if (m_before && after && after->second > m_before->second) {
                const double busy = double(after->first - m_before->first) / double(after->second - m_before->second);
                const int cores = std::max(1, QThread::idealThreadCount());
                idle = (1.0 - busy) * cores >= 1.0;
            }
            m_answer(idle);
            deleteLater();
        });
    }
    static constexpr int windowMs = 250;

private:
    std::function<void(bool)> m_answer;
    std::optional<std::pair<quint64, quint64>> m_before;
};

void tryPreload(QPointer<QObject> context, qint64 deadline)
{
    if (!context || MediaWindowsModule::isLoaded() || loaded().attempted)
        return;
    new IdleProbe(context, [context, deadline](bool idle) {
        if (!context || loaded().attempted)
            return;
        if (idle || QDateTime::currentMSecsSinceEpoch() >= deadline) {
            Logger::info(idle ? QStringLiteral("MediaWindowsModule: loading the media windows while idle")
                              : QStringLiteral("MediaWindowsModule: loading the media windows (busy machine, waited long enough)"));
            MediaWindowsModule::load();
            return;
        }
        QTimer::singleShot(750, context, [context, deadline] { tryPreload(context, deadline); });
    });
}

} // namespace

namespace MediaWindowsModule {

void preloadWhenIdle(QObject *context)
{
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + 20000;
    QPointer<QObject> guard(context);
    QTimer::singleShot(600, context, [guard, deadline] { tryPreload(guard, deadline); });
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

bool load()
{
    LoadedModule &module = loaded();
    if (module.attempted)
        return module.windows.has_value();
    module.attempted = true;
    QElapsedTimer clock;
    clock.start();
    QStringList problems;
    for (const QString &path : candidatePaths()) {
        if (!QFileInfo(path).isFile())
            continue;
        // The library stays loaded for the rest of the run: the windows it made live on.
        QLibrary library(QFileInfo(path).canonicalFilePath());
        const auto add = reinterpret_cast<EntryPoint>(library.resolve(entryPoint));
        if (!add) {
            problems.append(library.errorString());
            continue;
        }
        WindowFactory windows;
        add(&windows);
        module.windows = std::move(windows);
        if (const std::shared_ptr<ImageLoader> loader = module.sharedLoader.lock())
            if (module.windows->shareImageLoader)
                module.windows->shareImageLoader(loader);
        Logger::info(QStringLiteral("MediaWindowsModule: media windows loaded in %1 ms").arg(clock.elapsed()));
        return true;
    }
    if (problems.isEmpty())
        problems.append(QStringLiteral("no tobrel-media.so next to the program or in ../lib/tobrel"));
    Logger::error(QStringLiteral("MediaWindowsModule: the media windows cannot be loaded: ") +
                  problems.join(QStringLiteral("; ")));
    return false;
}

void addOnDemand(WindowFactory &windows)
{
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
}

} // namespace MediaWindowsModule
