// Gallery pages of the home, history, onboarding and preferences windows, in English and Simplified Chinese.
#include "Gallery.h"

#include "Core/Preferences.h"
#include "History/HistoryManager.h"
#include "Media/ImageLoader.h"
#include "Platform/UserDefaults.h"
#include "UI/HistoryTextField.h"
#include "Windows/HistoryWindow.h"
#include "Windows/HomeViews.h"
#include "Windows/HomeWindow.h"
#include "Windows/OnboardingWindow.h"
#include "Windows/PreferencesWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>

namespace {

struct Language {
    Preferences::AppLanguage language;
    const char *suffix;
};

const Language languages[] = {{Preferences::AppLanguage::english, "en"},
                              {Preferences::AppLanguage::chinese, "zh"}};

// A picture file of one colour with a few shapes, so thumbnails are recognisable.
QString makePicture(const QString &folder, const QString &name, const QColor &color, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color.lighter(150));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(size.width() * 0.55, size.height() * 0.15, size.width() * 0.3, size.width() * 0.3));
    p.setBrush(color.darker(160));
    p.drawPolygon(QPolygonF({QPointF(0, size.height()), QPointF(size.width() * 0.4, size.height() * 0.45),
                             QPointF(size.width() * 0.8, size.height())}));
    p.end();
    const QString path = folder + QLatin1Char('/') + name;
    image.save(path);
    return path;
}

struct Fixtures {
    QTemporaryDir root {QDir::tempPath() + QStringLiteral("/tobrel-gallery-windows-XXXXXX")};
    QString pictures;
    QString clip;
    std::unique_ptr<HistoryManager> history;
    std::unique_ptr<HistoryManager> emptyHistory;

    Fixtures()
    {
        pictures = root.path() + QStringLiteral("/Pictures");
        QDir().mkpath(pictures);
        const QList<std::pair<const char *, QColor>> colours = {
            {"Holiday Photo photo.jpg", QColor(0x3B, 0x6E, 0x9E)}, {"sunset.png", QColor(0xC2, 0x6A, 0x3A)},
            {"forest.webp", QColor(0x2F, 0x6B, 0x3F)},           {"portrait.png", QColor(0x7A, 0x4E, 0x8C)},
            {"result.png", QColor(0x8C, 0x7A, 0x3E)},
        };
        for (const auto &[name, colour] : colours)
            makePicture(pictures, QString::fromUtf8(name), colour, QSize(640, 420));
        clip = root.path() + QStringLiteral("/dive.mp4");
        QProcess::execute(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"),
                                                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                     QStringLiteral("testsrc=duration=75:size=320x240:rate=5"),
                                                     QStringLiteral("-y"), clip});
        const auto url = [](const QString &path) { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); };
        using Kind = HistoryRecord::Item::Kind;
        const auto item = [](Kind kind, const QString &value) {
            HistoryRecord::Item result;
            result.kind = kind;
            result.value = value;
            return result;
        };
        const QDateTime now = QDateTime::currentDateTime();
        const auto record = [](const QDateTime &when, QList<HistoryRecord::Item> items) {
            HistoryRecord result;
            result.timestamp = QDateTime::fromSecsSinceEpoch(when.toSecsSinceEpoch(), Qt::UTC);
            result.items = items;
            return result;
        };
        const QString notes = root.path() + QStringLiteral("/notes.md");
        QFile file(notes);
        if (file.open(QIODevice::WriteOnly))
            file.write("# Notes\n");
        const QList<HistoryRecord> records = {
            record(now.addSecs(-120), {item(Kind::localImage, url(pictures + QStringLiteral("/Holiday Photo photo.jpg"))),
                                       item(Kind::localVideo, url(clip))}),
            record(now.addSecs(-3600), {item(Kind::localImage, url(pictures + QStringLiteral("/result.png"))),
                                        item(Kind::localMarkdown, url(notes)),
                                        item(Kind::webPage, QStringLiteral("https://example.org/docs/intro"))}),
            record(now.addDays(-1), {item(Kind::localImage, url(pictures + QStringLiteral("/sunset.png"))),
                                     item(Kind::localImage, url(pictures + QStringLiteral("/missing.png")))}),
            record(now.addDays(-6), {item(Kind::localImage, url(pictures + QStringLiteral("/forest.webp"))),
                                     item(Kind::localFolder, url(pictures)),
                                     item(Kind::localImage, url(pictures + QStringLiteral("/portrait.png")))}),
        };
        const QString historyPath = root.path() + QStringLiteral("/history.json");
        QFile store(historyPath);
        if (store.open(QIODevice::WriteOnly))
            store.write(HistoryManager::encode(records));
        store.close();
        history = std::make_unique<HistoryManager>(historyPath);
        emptyHistory = std::make_unique<HistoryManager>(root.path() + QStringLiteral("/empty.json"));
    }
};

Fixtures &fixtures()
{
    static Fixtures instance;
    return instance;
}

// Runs the page once per language with the interface language set, then restores it.
void forEachLanguage(const std::function<void(const QString &suffix)> &page)
{
    Preferences &preferences = Preferences::shared();
    const Preferences::AppLanguage saved = preferences.appLanguage();
    for (const Language &language : languages) {
        preferences.setAppLanguage(language.language);
        page(QString::fromLatin1(language.suffix));
    }
    preferences.setAppLanguage(saved);
}

void settleUntil(GalleryContext &gallery, const std::function<bool()> &done, int ms = 4000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        gallery.settle(100);
    gallery.settle(150);
}

void historyPage(GalleryContext &gallery)
{
    forEachLanguage([&](const QString &suffix) {
        HistoryWindow::Openers openers([](const MediaInfo &) {}, [](const MediaInfo &) {},
                                       [](const QUrl &url) { return url.fileName() == QLatin1String("result.png"); });
        {
            HistoryWindow empty(*fixtures().emptyHistory, openers);
            empty.resize(1280, 800);
            empty.show();
            gallery.settle();
            gallery.grab(QStringLiteral("windows-history-empty-") + suffix, &empty);
        }
        HistoryWindow window(*fixtures().history, openers);
        window.resize(1280, 800);
        window.show();
        settleUntil(gallery, [&] {
            for (HistoryCardView *card : window.cards())
                if (card->overlay()->state == HistoryThumbOverlay::State::loading ||
                    (card->entry().info.kind() == MediaInfo::Kind::video && !card->overlay()->duration))
                    return false;
            return true;
        }, 8000);
        gallery.grab(QStringLiteral("windows-history-grouped-") + suffix, &window);
        if (!window.cards().isEmpty()) {
            window.cards()[0]->setHovering(true);
            if (window.cards().size() > 1)
                window.cards()[1]->setHovering(true);
            gallery.settle();
            gallery.grab(QStringLiteral("windows-history-hovered-") + suffix, &window);
        }
        window.searchBox()->field()->setText(QStringLiteral("photo"));
        settleUntil(gallery, [] { return false; }, 600);
        gallery.grab(QStringLiteral("windows-history-searched-") + suffix, &window);
        window.chips()[2]->onClick();
        gallery.settle();
        gallery.grab(QStringLiteral("windows-history-no-matches-") + suffix, &window);
    });
}

void homePage(GalleryContext &gallery)
{
    forEachLanguage([&](const QString &suffix) {
        UserDefaults defaults(fixtures().root.path() + QStringLiteral("/home-defaults-") + suffix + ".json");
        Preferences preferences(defaults);
        ImageLoader loader;
        {
            HomeWindow empty(loader, preferences, *fixtures().emptyHistory, HomeWindow::Openers({}, {}, {}, {}));
            empty.resize(1080, 720);
            empty.show();
            gallery.settle();
            gallery.grab(QStringLiteral("windows-home-empty-") + suffix, &empty);
        }
        HomeWindow window(loader, preferences, *fixtures().history, HomeWindow::Openers({}, {}, {}, {}));
        window.resize(1080, 720);
        window.show();
        settleUntil(gallery, [&] {
            for (RecentCardView *card : window.recentCards())
                if (card->stateLabel()->isVisible() && card->stateLabel()->text() != QStringLiteral("Failed to load") &&
                    card->stateLabel()->text() != QStringLiteral("载入失败"))
                    return false;
            return true;
        }, 8000);
        gallery.grab(QStringLiteral("windows-home-recent-") + suffix, &window);
        QList<QUrl> images;
        for (int i = 0; i < 24; ++i)
            for (const char *name : {"sunset.png", "forest.webp", "portrait.png"})
                if (images.size() < 24)
                    images.append(QUrl::fromLocalFile(fixtures().pictures + QLatin1Char('/') + QLatin1String(name)));
        window.showFolder(QUrl::fromLocalFile(fixtures().pictures), images);
        settleUntil(gallery, [] { return false; }, 1500);
        gallery.grab(QStringLiteral("windows-home-folder-") + suffix, &window);
    });
}

void onboardingPage(GalleryContext &gallery)
{
    forEachLanguage([&](const QString &suffix) {
        for (const bool missing : {false, true}) {
            OnboardingWindow::Checks checks;
            checks.accessibility = [] { return true; };
            checks.inputMonitoring = [missing] { return !missing; };
            checks.fullDiskAccess = [] { return true; };
            OnboardingWindow window(checks);
            window.resize(580, 650);
            window.show();
            gallery.settle(400);
            gallery.grab(QStringLiteral("windows-onboarding-") + (missing ? "missing-" : "allowed-") + suffix,
                         &window);
        }
    });
}

void preferencesPage(GalleryContext &gallery)
{
    forEachLanguage([&](const QString &suffix) {
        UserDefaults defaults(fixtures().root.path() + QStringLiteral("/prefs-defaults-") + suffix + ".json");
        Preferences preferences(defaults);
        preferences.setPeekEnabled(true);
        preferences.setAppLanguage(Preferences::shared().appLanguage());
        const QList<std::pair<Preferences::ActivationMode, const char *>> modes = {
            {Preferences::ActivationMode::optionSpace, "option-space"},
            {Preferences::ActivationMode::option, "option"},
            {Preferences::ActivationMode::custom, "custom"},
        };
        preferences.setCustomHotkeyModifiers((1ull << 18) | (1ull << 19));
        preferences.setCustomHotkeyKeyCode(40);
        for (const auto &[mode, name] : modes) {
            preferences.setActivationMode(mode);
            PreferencesWindow window(preferences, [] {});
            window.resize(780, 640);
            window.show();
            gallery.settle();
            gallery.grab(QStringLiteral("windows-preferences-") + name + QLatin1Char('-') + suffix, &window);
            if (mode == Preferences::ActivationMode::custom) {
                window.shortcutRow()->shortcutField()->startRecording();
                gallery.settle();
                gallery.grab(QStringLiteral("windows-preferences-recording-") + suffix, &window);
                window.shortcutRow()->shortcutField()->cancelRecording();
            }
        }
    });
}

} // namespace

TOBREL_GALLERY_PAGE("windows/history", historyPage);
TOBREL_GALLERY_PAGE("windows/home", homePage);
TOBREL_GALLERY_PAGE("windows/onboarding", onboardingPage);
TOBREL_GALLERY_PAGE("windows/preferences", preferencesPage);
