#pragma once

#include "App/WindowPorts.h"

#include <QMenuBar>
#include <QPointer>
#include <QWidget>

#include <memory>

// Window doubles for the controller: each is a plain widget that records what the controller asked of it; a
// test closes one with closeWindow(), which calls onClose as an adapter would.

template <typename Port>
class FakeWindow : public Port {
public:
    FakeWindow() { m_widget->resize(400, 300); }
    ~FakeWindow() override { delete m_widget.data(); }
    QWidget *window() const override { return m_widget; }
    void closeWindow()
    {
        m_widget->hide();
        if (this->onClose)
            this->onClose();
    }

private:
    QPointer<QWidget> m_widget = new QWidget;
};

class FakePreviewPanel : public FakeWindow<PreviewPanelPort> {
public:
    void showLoading(const QList<MediaInfo> &infos, const QPointF &anchor) override
    {
        if (showCount == 0)
            firstShown = infos;
        shown = infos;
        lastAnchor = anchor;
        ++showCount;
        tiles.clear();
        hints.clear();
        window()->setVisible(!infos.isEmpty());
        if (afterShowLoading)
            afterShowLoading();
    }
    void updateTile(int index, const std::optional<LoadedMedia> &media,
                    const std::optional<QString> &failedMessage) override
    {
        tiles.append({index, media.has_value()});
        if (failedMessage)
            failures.append(*failedMessage);
    }
    void applyHint(int index, const std::optional<QString> &hint) override { hints.append({index, hint.value_or(QString())}); }
    void forceHidePanel(bool dismissContent) override
    {
        hides.append(dismissContent);
        window()->hide();
    }
    bool contentPanelOpenedByTileClick() const override { return openedByTileClick; }

    QList<MediaInfo> shown;
    // What the first show held: names may resolve within the same turn, before a test looks.
    QList<MediaInfo> firstShown;
    QPointF lastAnchor;
    int showCount = 0;
    QList<QPair<int, bool>> tiles;
    QStringList failures;
    QList<QPair<int, QString>> hints;
    QList<bool> hides;
    bool openedByTileClick = false;
    std::function<void()> afterShowLoading;
};

class FakeContentPanel : public FakeWindow<ContentPanelPort> {
public:
    void load(const MediaInfo &info) override { loaded.append(info); }
    void dismiss() override
    {
        ++dismissals;
        window()->hide();
    }
    void escapePressed() override { ++escapes; }
    QList<MediaInfo> loaded;
    int dismissals = 0;
    int escapes = 0;
};

class FakeInspector : public FakeWindow<ImageInspectorPort> {
public:
    void show(const QList<MediaInfo> &infos, const QList<std::optional<LoadedMedia>> &loaded, int focusedIndex,
              std::optional<Mode> mode) override
    {
        shown = infos;
        loadedCount = int(loaded.size());
        focused = focusedIndex;
        shownMode = mode;
        window()->show();
    }
    void appendImage(const MediaInfo &info) override { appended.append(info); }
    void showToast(const QString &message) override { toasts.append(message); }
    void showNotice(const QString &message) override { notices.append(message); }
    void closeProgrammatically() override { window()->hide(); }

    QList<MediaInfo> shown;
    int loadedCount = 0;
    int focused = -1;
    std::optional<Mode> shownMode;
    QList<MediaInfo> appended;
    QStringList toasts;
    QStringList notices;
};

class FakeVideoCompare : public FakeWindow<VideoComparePort> {
public:
    QList<MediaInfo> infos;
    int focused = 0;
    bool startsInCompare = false;
};

class FakeHome : public FakeWindow<HomeWindowPort> {
public:
    void rebuildRecent() override { ++rebuilds; }
    void showFolder(const QUrl &folder, const QList<QUrl> &images) override
    {
        shownFolder = folder;
        folderImages = images;
    }
    void setMenuBar(QMenuBar *bar) override
    {
        menuBar = bar;
        bar->setParent(window());
    }
    int rebuilds = 0;
    QUrl shownFolder;
    QList<QUrl> folderImages;
    QMenuBar *menuBar = nullptr;
};

class FakeHistory : public FakeWindow<HistoryWindowPort> {
public:
    void rebuildEntries() override { ++rebuilds; }
    int rebuilds = 0;
};

class FakeTaskCenter : public FakeWindow<TaskCenterPort> {
public:
    void refresh() override { ++refreshes; }
    int refreshes = 0;
};

// Every window the controller made, in order, so a test can reach the one it needs.
struct FakeWindows {
    QList<FakeInspector *> inspectors;
    QList<FakeVideoCompare *> videoWindows;
    QList<FakeWindow<WindowPort> *> viewers;
    QList<FakeHome *> homes;
    QList<FakeHistory *> histories;
    QList<FakeWindow<PreferencesWindowPort> *> preferences;
    QList<FakeWindow<WindowPort> *> onboardings;
    QList<FakeTaskCenter *> taskCenters;
    FakePreviewPanel *previewPanel = nullptr;
    std::unique_ptr<FakeContentPanel> contentPanel = std::make_unique<FakeContentPanel>();
    bool contentPanelMade = false;
    QList<WidgetTaskRecord> records;
    bool previewPanelOnFirstUse = false;

    WindowFactory factory()
    {
        WindowFactory f;
        f.previewPanelOnFirstUse = previewPanelOnFirstUse;
        f.previewPanel = [this] {
            auto panel = std::make_unique<FakePreviewPanel>();
            previewPanel = panel.get();
            return panel;
        };
        f.contentPanel = [this](bool create) -> ContentPanelPort * {
            contentPanelMade = contentPanelMade || create;
            return contentPanelMade ? contentPanel.get() : nullptr;
        };
        f.imageInspector = [this](std::shared_ptr<ImageLoader>) {
            auto window = std::make_unique<FakeInspector>();
            inspectors.append(window.get());
            return window;
        };
        f.videoCompare = [this](const QList<MediaInfo> &infos, int focused, bool compare) {
            auto window = std::make_unique<FakeVideoCompare>();
            window->infos = infos;
            window->focused = focused;
            window->startsInCompare = compare;
            videoWindows.append(window.get());
            return window;
        };
        f.viewerWindow = [this](const MediaInfo &) {
            auto window = std::make_unique<FakeWindow<WindowPort>>();
            viewers.append(window.get());
            return window;
        };
        f.homeWindow = [this](std::shared_ptr<ImageLoader>) {
            auto window = std::make_unique<FakeHome>();
            homes.append(window.get());
            return window;
        };
        f.historyWindow = [this] {
            auto window = std::make_unique<FakeHistory>();
            histories.append(window.get());
            return window;
        };
        f.preferencesWindow = [this] {
            auto window = std::make_unique<FakeWindow<PreferencesWindowPort>>();
            preferences.append(window.get());
            return window;
        };
        f.onboardingWindow = [this] {
            auto window = std::make_unique<FakeWindow<WindowPort>>();
            onboardings.append(window.get());
            return window;
        };
        f.taskCenter = [this] {
            auto window = std::make_unique<FakeTaskCenter>();
            taskCenters.append(window.get());
            return window;
        };
        f.taskRecords = [this] { return records; };
        f.activeTaskCount = [] { return 0; };
        return f;
    }
};

// The desktop as the controller sees it, in memory.
struct FakeDesktop {
    std::optional<ApplicationWindow> frontmost =
        ApplicationWindow{0x400001, 0x400000, 4242, QStringLiteral("Editor"), QStringLiteral("editor")};
    QList<quint64> existingWindows{0x400001};
    QList<quint64> activated;
    QPointF mouse{500, 400};
    bool permissions = true;
    bool fullDiskAccess = true;
    QList<QUrl> opened;
    QStringList revealed;
    QList<AlertSpec> alerts;
    int alertAnswer = 1;
    bool isDefaultViewer = false;
    int defaultChecks = 0;
    int registrations = 0;
    std::optional<QString> registrationError;
    QList<QUrl> chosenFiles;

    DesktopPorts ports()
    {
        DesktopPorts p;
        p.frontmostApplication = [this] { return frontmost; };
        p.describeWindow = [this](quint64 id) -> std::optional<ApplicationWindow> {
            if (!existingWindows.contains(id))
                return std::nullopt;
            return ApplicationWindow{id, 0x400000, 4242, QStringLiteral("Editor"), QStringLiteral("editor")};
        };
        p.activateWindow = [this](quint64 id) { activated.append(id); };
        p.mouseLocation = [this] { return mouse; };
        p.inputMonitoringGranted = [this] { return permissions; };
        p.accessibilityGranted = [this] { return permissions; };
        p.fullDiskAccessGranted = [this] { return fullDiskAccess; };
        p.openURL = [this](const QUrl &url) { opened.append(url); };
        p.reveal = [this](const QString &path) { revealed.append(path); };
        p.runAlert = [this](const AlertSpec &alert) {
            alerts.append(alert);
            return alertAnswer;
        };
        p.chooseFiles = [this](bool, std::function<void(QList<QUrl>)> done) { done(chosenFiles); };
        p.isDefaultImageViewer = [this](QObject *, std::function<void(bool)> done) {
            ++defaultChecks;
            done(isDefaultViewer);
        };
        p.makeDefaultViewer = [this](QObject *, std::function<void(std::optional<QString>)> done) {
            ++registrations;
            done(registrationError);
        };
        return p;
    }
};
