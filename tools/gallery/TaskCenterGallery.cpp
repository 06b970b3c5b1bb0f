// Gallery pages of the task center: its controls in every state, each in English and in Chinese.
#include "Gallery.h"

#include "Core/LanguageService.h"
#include "Core/Preferences.h"
#include "UI/HistoryStyle.h"
#include "UI/HistoryTextField.h"
#include "UI/PanelStyle.h"
#include "Platform/StandardPaths.h"
#include "Platform/SafeFile.h"
#include "WidgetWindows/TaskActionButton.h"
#include "WidgetWindows/TaskCenterServices.h"
#include "WidgetWindows/WidgetTaskCenterWindow.h"
#include "WidgetWindows/TaskGhostButton.h"
#include "WidgetWindows/TaskPillBar.h"
#include "WidgetWindows/TaskSearchBox.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QEnterEvent>
#include <QLabel>

#include <memory>

namespace {

using Gallery::inBothLanguages;

void hoverOver(QWidget *widget)
{
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(widget, &enter);
}

QLabel *caption(QWidget *parent, const QString &text, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #8a8a90; font-size: 11px;"));
    label->move(x, y);
    return label;
}

// Every control state at scale 1 (top) and at the window's minimum-size scale (bottom).
void controlsPage(GalleryContext &gallery)
{
    inBothLanguages([&](const QString &suffix) {
        auto tr = [](const char *key) { return LanguageService::tr(key); };
        auto host = std::make_unique<QWidget>();
        host->setAutoFillBackground(true);
        QPalette palette = host->palette();
        palette.setColor(QPalette::Window, HistoryStyle::background());
        host->setPalette(palette);
        host->resize(980, 560);
        for (qreal scale : {1.0, 0.579}) {
            const int top = scale == 1.0 ? 20 : 300;
            caption(host.get(), QStringLiteral("uiScale %1").arg(scale), 20, top);
            // Ghost buttons: plain, hovered, active (a chosen sort order), danger, disabled.
            struct Ghost {
                const char *icon;
                QColor tint;
                bool danger, hovered, active, enabled;
            } ghosts[] = {
                {"TaskIconRefresh", PanelStyle::textPrimary(), false, false, false, true},
                {"TaskIconRefresh", PanelStyle::textPrimary(), false, true, false, true},
                {"MarketIconSort", PanelStyle::textSecondary(), false, false, true, true},
                {"HistoryClear", PanelStyle::failure(), true, false, false, true},
                {"HistoryClear", PanelStyle::failure(), true, false, false, false},
                {"HistoryClose", PanelStyle::textPrimary(), false, false, false, true},
            };
            int x = 20;
            for (const Ghost &ghost : ghosts) {
                auto *button = new TaskGhostButton(QString::fromLatin1(ghost.icon), ghost.tint, ghost.danger, {},
                                                   host.get());
                button->setGeometry(x, top + 24, int(32 * scale), int(32 * scale));
                button->setUiScale(scale);
                button->setActive(ghost.active);
                button->setButtonEnabled(ghost.enabled);
                if (ghost.hovered)
                    hoverOver(button);
                x += 48;
            }
            // Action buttons: the detail pane's seven, one hovered and one disabled.
            struct Action {
                const char *label;
                const char *icon;
                TaskActionButton::Style style;
            } actions[] = {
                {"Show Source", "HistoryFocus", TaskActionButton::Style::ghost},
                {"Cancel", "TaskIconCancel", TaskActionButton::Style::danger},
                {"Show in Image Inspect", "HistoryFocus", TaskActionButton::Style::ghost},
                {"Copy URL", "ToastCopy", TaskActionButton::Style::ghost},
                {"Reveal in Finder", "HistoryFolder", TaskActionButton::Style::ghost},
                {"Retry", "TaskIconRetry", TaskActionButton::Style::primary},
                {nullptr, "HistoryClear", TaskActionButton::Style::danger},
            };
            x = 20;
            int row = top + 72;
            for (int i = 0; i < 9; ++i) {
                const Action &action = actions[std::min(i, 6)];
                auto *button = new TaskActionButton(
                    action.label ? std::optional<QString>(tr(action.label)) : std::nullopt,
                    QString::fromLatin1(action.icon), i == 8 ? TaskActionButton::Style::primary : action.style, {},
                    host.get());
                const int width = int(std::ceil(button->designWidth() * scale));
                if (x + width > 960) {
                    x = 20;
                    row += int(48 * scale);
                }
                button->setGeometry(x, row, width, int(36 * scale));
                button->setUiScale(scale);
                if (i == 7)
                    hoverOver(button);
                if (i == 8)
                    button->setButtonEnabled(false);
                x += width + 8;
            }
            // Search boxes: empty, with text and focus.
            row += int(56 * scale);
            auto *empty = new TaskSearchBox(host.get());
            empty->setGeometry(20, row, int(312 * scale), int(36 * scale));
            empty->setUiScale(scale);
            auto *typed = new TaskSearchBox(host.get());
            typed->setGeometry(40 + int(312 * scale), row, int(312 * scale), int(36 * scale));
            typed->setUiScale(scale);
            typed->setText(QStringLiteral("upscale"));
            // Pill bars: counts with "All" selected, "Done" selected, and without counts.
            row += int(52 * scale);
            const QStringList titles{tr("All"), tr("Running"), tr("Done"), tr("Failed")};
            for (int i = 0; i < 3; ++i) {
                auto *pills = new TaskPillBar(titles, host.get());
                pills->setGeometry(20 + i * 320, row, 312, int(30 * scale));
                pills->setUiScale(scale);
                pills->setCounts({12, 3, 7, 2});
                pills->setSelectedSegment(i == 1 ? 2 : 0);
                pills->setShowsCounts(i != 2);
            }
            if (scale == 1.0)
                typed->field()->setFocus();
        }
        host->show();
        gallery.settle(300);
        gallery.grab(QStringLiteral("task-center-controls") + suffix, host.get());
    });
}

// A picture standing for a user's photo: sky, sun and hills in the given colours.
QString picture(const QString &name, const QColor &sky, const QColor &ground, const QSize &size = {1200, 800})
{
    const QString folder = StandardPaths::home() + QStringLiteral("/Pictures/task-gallery");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    if (QFile::exists(path))
        return path;
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, sky);
    gradient.setColorAt(1, sky.darker(170));
    p.fillRect(image.rect(), gradient);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF4, 0xBF, 0x4F));
    p.drawEllipse(QPointF(size.width() * 0.7, size.height() * 0.3), size.height() * 0.09, size.height() * 0.09);
    p.setBrush(ground);
    QPolygonF hills;
    hills << QPointF(0, size.height()) << QPointF(0, size.height() * 0.68) << QPointF(size.width() * 0.35, size.height() * 0.5)
          << QPointF(size.width() * 0.62, size.height() * 0.7) << QPointF(size.width(), size.height() * 0.56)
          << QPointF(size.width(), size.height());
    p.drawPolygon(hills);
    p.end();
    image.save(path);
    return path;
}

QDateTime minutesAgo(int minutes)
{
    return QDateTime::currentDateTimeUtc().addSecs(-60 * minutes);
}

WidgetTaskRecord galleryRun(WidgetTaskPhase phase, const QString &widget, const QString &command, const QString &source,
                            int minutes, int seconds)
{
    WidgetTaskRecord record;
    record.id = QUuid::createUuid();
    record.widgetID = QStringLiteral("gallery-") + command.toLower();
    record.widgetName = widget;
    record.commandID = command.toLower();
    record.commandName = command;
    record.sourceURL = QUrl::fromLocalFile(source).toString(QUrl::FullyEncoded);
    record.createdAt = minutesAgo(minutes);
    record.updatedAt = record.createdAt.addSecs(seconds);
    record.phase = phase;
    record.outputTypes = QStringList{QStringLiteral("image")};
    return record;
}

// Runs in every phase, newest first, over real picture files.
QList<WidgetTaskRecord> galleryRuns()
{
    const QString harbour = picture(QStringLiteral("harbour.png"), QColor(0x3A, 0x5F, 0x8F), QColor(0x2E, 0x4A, 0x2C));
    const QString portrait = picture(QStringLiteral("portrait.png"), QColor(0x7A, 0x4E, 0x8F), QColor(0x3B, 0x2E, 0x4A), {900, 1200});
    const QString meadow = picture(QStringLiteral("meadow.png"), QColor(0x8F, 0xB8, 0xDE), QColor(0x4C, 0x7A, 0x3A));
    const QString street = picture(QStringLiteral("street at night.png"), QColor(0x1F, 0x26, 0x3A), QColor(0x55, 0x3F, 0x2A));
    const QString upscaled = picture(QStringLiteral("harbour.Upscale 4x.png"), QColor(0x45, 0x6F, 0xA0), QColor(0x36, 0x58, 0x30), {1600, 1066});
    const QString caption = StandardPaths::home() + QStringLiteral("/Pictures/task-gallery/meadow.Describe.txt");
    SafeFile::write(caption, QStringLiteral("A green meadow under a pale blue sky, with rolling hills and a low sun in the "
                                           "upper right. The light is soft and warm; no people or buildings are visible.")
                                 .toUtf8());

    QList<WidgetTaskRecord> runs;
    WidgetTaskRecord running = galleryRun(WidgetTaskPhase::processing, QStringLiteral("Image Studio"),
                                          QStringLiteral("Remove Background"), portrait, 1, 40);
    running.progress = 37;
    running.remoteTaskID = QStringLiteral("t-401");
    runs.append(running);
    WidgetTaskRecord queued = galleryRun(WidgetTaskPhase::processing, QStringLiteral("Image Studio"),
                                         QStringLiteral("Colorize"), street, 2, 10);
    queued.queuePosition = 3;
    queued.estimatedWaitSeconds = 45;
    runs.append(queued);
    WidgetTaskRecord done = galleryRun(WidgetTaskPhase::completed, QStringLiteral("Image Studio"),
                                       QStringLiteral("Upscale 4x"), harbour, 9, 12);
    done.outputPath = upscaled;
    done.remoteTaskID = QStringLiteral("t-398");
    done.showResultURL = true;
    done.outputURLString = QStringLiteral("https://img.host.example/i/harbour-4x.png");
    runs.append(done);
    WidgetTaskRecord text = galleryRun(WidgetTaskPhase::completed, QStringLiteral("Vision Notes"),
                                       QStringLiteral("Describe"), meadow, 26, 7);
    text.outputPath = caption;
    text.outputTypes = QStringList{QStringLiteral("text")};
    runs.append(text);
    WidgetTaskRecord failed = galleryRun(WidgetTaskPhase::failed, QStringLiteral("Image Studio"),
                                         QStringLiteral("Colorize"), street, 60 * 3, 31);
    failed.progress = 64;
    failed.errorMessage = QStringLiteral("The worker ran out of GPU memory.");
    failed.remoteTaskID = QStringLiteral("t-377");
    runs.append(failed);
    runs.append(galleryRun(WidgetTaskPhase::cancelled, QStringLiteral("Image Studio"), QStringLiteral("Upscale 4x"),
                           portrait, 60 * 26, 4));
    return runs;
}

struct GalleryTasks {
    QList<WidgetTaskRecord> records = galleryRuns();
    std::function<void()> changed;
    TaskCenterServices services()
    {
        TaskCenterServices s;
        s.records = [this] { return records; };
        s.activeCount = [this] {
            return int(std::count_if(records.begin(), records.end(), [](const auto &r) { return isActive(r.phase); }));
        };
        s.installedWidgets = [] { return QList<WidgetManifest>(); };
        s.observe = [this](QObject *, std::function<void()> handler) { changed = std::move(handler); };
        return s;
    }
};

qsizetype rowOf(const WidgetTaskCenterWindow &window, const QString &command, WidgetTaskPhase phase)
{
    const QList<WidgetTaskRecord> &rows = window.visibleRecords();
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows[i].commandName == command && rows[i].phase == phase)
            return i;
    return 0;
}

// The window at its design size and at its minimum, empty, without matches and with a run of each phase selected.
void windowPage(GalleryContext &gallery)
{
    inBothLanguages([&](const QString &suffix) {
        for (const QSize size : {WidgetTaskCenterWindow::designSize, WidgetTaskCenterWindow::minimumDesignSize}) {
            const QString tag = QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
            auto name = [&](const char *state) { return QStringLiteral("task-center-window-") + QString::fromLatin1(state) + tag + suffix; };
            {
                GalleryTasks tasks;
                tasks.records.clear();
                WidgetTaskCenterWindow window(tasks.services());
                window.resize(size);
                window.refresh();
                gallery.settle(150);
                gallery.grab(name("no-runs"), &window);
            }
            GalleryTasks tasks;
            WidgetTaskCenterWindow window(tasks.services());
            window.resize(size);
            window.refresh();
            window.searchBox()->setText(QStringLiteral("zebra"));
            gallery.settle(150);
            gallery.grab(name("no-matches"), &window);
            window.searchBox()->setText(QString());
            const struct {
                const char *state;
                const char *command;
                WidgetTaskPhase phase;
            } states[] = {
                {"running", "Remove Background", WidgetTaskPhase::processing},
                {"completed-image", "Upscale 4x", WidgetTaskPhase::completed},
                {"completed-text", "Describe", WidgetTaskPhase::completed},
                {"failed", "Colorize", WidgetTaskPhase::failed},
                {"cancelled", "Upscale 4x", WidgetTaskPhase::cancelled},
            };
            for (const auto &state : states) {
                window.selectRow(rowOf(window, QString::fromLatin1(state.command), state.phase));
                // Long enough for a result shown after a running run to finish its 1.6 s hand-over.
                gallery.settle(state.phase == WidgetTaskPhase::completed ? 1900 : 700);
                gallery.grab(name(state.state), &window);
            }
            // The done hand-over: the running run finishes while it is shown.
            window.selectRow(0);
            gallery.settle(200);
            tasks.records[0].phase = WidgetTaskPhase::completed;
            tasks.records[0].outputPath = tasks.records[2].outputPath;
            if (tasks.changed)
                tasks.changed();
            gallery.settle(300);
            gallery.grab(name("done-handover"), &window);
        }
    });
}

} // namespace

TOBREL_GALLERY_PAGE("task-center/controls", controlsPage);
TOBREL_GALLERY_PAGE("task-center/window", windowPage);
