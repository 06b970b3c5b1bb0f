#include "IgnoredInspectActions.h"
#include "InspectTaskServices.h"

#include "Inspect/ImageFilmstripView.h"
#include "Inspect/ImageInspectWindow.h"
#include "Inspect/InspectImageSource.h"
#include "Inspect/InspectWidgetRunningViews.h"
#include "Inspect/InspectWidgetServices.h"
#include "Media/ImageLoader.h"
#include "Support/TestEnvironment.h"
#include "UI/ActionMenuRow.h"
#include "WidgetTasks/TaskFixture.h"
#include "WidgetWindows/WidgetInputPanel.h"
#include "WidgetWindows/WidgetMaskEditorPanel.h"
#include "WidgetWindows/WidgetResultURLButton.h"
#include "WidgetWindows/WidgetTextResultWindow.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QJsonArray>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

// Widget runs from the inspector on a real X desktop against the fake backend, with pictures of each step under
// build/gallery ("inspect-widgets-…") to compare with the design: the "More" menu's widget block, the breathing
// marks, the result beside its source, the copy button read back with xclip, the input panel, stacked text
// windows and a failed run's menu with Retry.
namespace {

QByteArray scenePng(QColor sky, const QString &label)
{
    QImage image(1200, 800, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 1200, 800);
    gradient.setColorAt(0, sky.lighter(140));
    gradient.setColorAt(1, sky.darker(150));
    p.fillRect(image.rect(), gradient);
    p.setBrush(QColor(250, 214, 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(860, 220), 90, 90);
    QFont font;
    font.setPixelSize(90);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(image.rect(), Qt::AlignCenter, label);
    p.end();
    return pngBytes(image);
}

void save(const QString &name, const QRect &region)
{
    const QString folder = QStringLiteral(TOBREL_BINARY_DIR "/gallery");
    QDir().mkpath(folder);
    QScreen *screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0, region.x(), region.y(), region.width(), region.height())
        .save(folder + QStringLiteral("/inspect-widgets-") + name + QStringLiteral(".png"));
}

void settle(int ms)
{
    TestEnvironment::waitFor([] { return false; }, ms);
}

QRect around(const QWidget *window, int margin = 40)
{
    return window->frameGeometry().adjusted(-margin, -margin, margin, margin);
}

void xdotool(const QStringList &arguments)
{
    QProcess::execute(QStringLiteral("xdotool"), arguments);
}

void clickAt(const QPoint &point)
{
    xdotool({"mousemove", QString::number(point.x()), QString::number(point.y())});
    settle(200);
    xdotool({"click", "1"});
}

QString clipboardFromAnotherProgram()
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-o"});
    TestEnvironment::waitFor([&] { return xclip.state() == QProcess::NotRunning; }, 5000);
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

} // namespace

TEST(InspectWidgetsDesktop, RunsResultsAndTheirWindowsOnTheDesktop)
{
    TaskFixture tasks(QStringLiteral("inspect-widgets-desktop"));
    tasks.tasks->publishFile(QStringLiteral("result.png"), scenePng(QColor(40, 150, 110), "Upscaled"), "image/png");
    WidgetManifest &widget = tasks.installed.first();
    widget.name = QStringLiteral("Upscale");
    WidgetCommand prompt = widget.commands.first();
    prompt.id = QStringLiteral("restyle");
    prompt.name = QStringLiteral("Restyle");
    prompt.inputTypes = {"image", "prompt"};
    WidgetManifest second = TaskFixture::widget(QStringLiteral("restyle"), 3);
    second.name = QStringLiteral("Restyle");
    second.commands = {prompt};
    second.localizations.reset();
    widget.localizations.reset();
    tasks.installed.append(second);
    tasks.makeManager();

    ImageLoader loader;
    ImageInspectWindow window(std::make_unique<LoaderImageSource>(loader), ignoredInspectActions());
    InspectWidgetServices services = inspectServices(tasks);
    services.serviceBaseURL = [] { return QStringLiteral("https://service.example.test"); };
    window.attachWidgetRuns(services);

    const QUrl harbour = QUrl::fromLocalFile(tasks.writeInput("harbour.png", scenePng(QColor(60, 110, 190), "Harbour")));
    const QUrl meadow = QUrl::fromLocalFile(tasks.writeInput("meadow.png", scenePng(QColor(190, 150, 80), "Meadow")));
    window.setGeometry(120, 80, 1000, 680);
    window.show({MediaInfo(harbour, true, MediaInfo::Kind::image), MediaInfo(meadow, true, MediaInfo::Kind::image)},
                QList<std::optional<LoadedMedia>>(2), 0, ImageInspectSession::Mode::browse);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window.session()->imageAt(0).has_value(); }, 8000));
    settle(600);

    // The "More" menu with its widget block; the one-click command is chosen in the "Widgets" submenu.
    window.actionsTapped();
    settle(400);
    ActionMenuPanel *menu = window.actionsPanel();
    ASSERT_NE(menu, nullptr);
    ActionMenuRow *widgets = menu->rows().first();
    ASSERT_EQ(widgets->entry().title, QStringLiteral("Widgets"));
    xdotool({"mousemove", QString::number(widgets->mapToGlobal(widgets->rect().center()).x()),
             QString::number(widgets->mapToGlobal(widgets->rect().center()).y())});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return menu->childPanel() != nullptr; }, 3000));
    settle(500);
    save("more-menu", around(&window, 260));
    // Held in processing until the test moves the task's clock past 60 s.
    QList<TaskRoutes::Step> script = {{0, QJsonObject{{"status", "running"}, {"progress", 40}}}};
    script += tasks.tasks->completedWithFile(QStringLiteral("result.png"));
    script.last().atSeconds = 60;
    tasks.tasks->queueScript(script);
    ActionMenuRow *upscale = menu->childPanel()->rows().first();
    clickAt(upscale->mapToGlobal(upscale->rect().center()));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return tasks.manager->records().size() == 1; }, 3000));
    ASSERT_TRUE(tasks.runUntil([&] { return tasks.manager->records().first().phase == WidgetTaskPhase::processing; }, 8000));
    xdotool({"mousemove", "1400", "900"});
    settle(700);
    EXPECT_FALSE(window.runningImageBorder()->isHidden());
    EXPECT_FALSE(window.runningImageIndicator()->isHidden());
    save("running", around(&window));

    // The result joins right after its source, selected, with the copy button.
    tasks.clock.advance(90);
    const QUuid id = tasks.manager->records().first().id;
    ASSERT_TRUE(tasks.runUntilEnded(id));
    const WidgetTaskRecord record = *tasks.record(id);
    ASSERT_EQ(record.phase, WidgetTaskPhase::completed);
    ASSERT_GE(window.session()->infos.size(), 3);
    ASSERT_EQ(window.session()->infos.at(1).url(), QUrl::fromLocalFile(*record.outputPath));
    EXPECT_EQ(window.session()->focusedIndex, 1);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window.session()->imageAt(1).has_value(); }, 8000));
    settle(600);
    save("result-selected", around(&window));

    // The stored address is on the test backend's (plain http) host; refreshing gives no https address, so the
    // stored one is copied, read back by another program.
    WidgetResultURLButton *copy = window.copyResultURLButton();
    ASSERT_FALSE(copy->isHidden());
    window.activateWindow();
    clickAt(copy->mapToGlobal(copy->rect().center()));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return QGuiApplication::clipboard()->text() == *record.outputURLString; }, 5000));
    EXPECT_EQ(clipboardFromAnotherProgram(), *record.outputURLString);
    settle(300);
    save("url-copied", around(&window));
    settle(2500);

    // A prompt command opens the input panel over the inspector.
    window.focus(0);
    window.runWidget(QStringLiteral("restyle"), QStringLiteral("restyle"));
    ASSERT_NE(window.widgetInputPanel(), nullptr);
    settle(900);
    save("input-panel", window.widgetInputPanel()->frameGeometry().united(window.frameGeometry()).adjusted(-20, -20, 20, 20));
    window.widgetInputPanel()->close();

    // A text result with three files: three stacked windows beside the inspector.
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("text-result"));
    TestEnvironment::writeFile(folder + "/captions/caption.txt", "A quiet harbour at dawn, three boats moored.");
    TestEnvironment::writeFile(folder + "/captions/caption 2.txt", "Keywords: harbour, boats, sunrise, calm water.");
    TestEnvironment::writeFile(folder + "/captions/caption 10.txt", "Alt text: boats in a harbour under a pale sun.");
    WidgetTaskRecord text = record;
    text.id = QUuid::createUuid();
    text.widgetName = QStringLiteral("Caption");
    window.setGeometry(40, 60, 900, 620);
    window.presentWidgetTextResult(text, QUrl::fromLocalFile(folder + "/captions"), harbour);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window.widgetTextResultWindows().size() == 3; }, 5000));
    settle(900);
    save("text-results", QRect(0, 0, QGuiApplication::primaryScreen()->geometry().width(),
                               QGuiApplication::primaryScreen()->geometry().height()));
    window.dismissWidgetTextResults();
    window.setGeometry(120, 80, 1000, 680);

    // A failed run: its menu sits above the thumbnail; Retry runs it again.
    tasks.tasks->queueScript({{0, QJsonObject{{"status", "failed"}, {"error", "The model could not read this image."}}}});
    window.focus(2);
    const std::optional<QUuid> failed = tasks.manager->start(tasks.installed.first(), tasks.installed.first().commands.first(),
                                                             MediaInfo(meadow, true, MediaInfo::Kind::image), std::nullopt);
    ASSERT_TRUE(failed && tasks.runUntilEnded(*failed));
    ASSERT_EQ(tasks.record(*failed)->phase, WidgetTaskPhase::failed);
    settle(400);
    window.showChrome(false);
    window.filmstrip()->onSelect(2);
    ASSERT_NE(window.actionsPanel(), nullptr);
    settle(500);
    const QRect tile = *window.filmstrip()->screenFrame(2);
    EXPECT_LE(window.actionsPanel()->frameGeometry().bottom(), tile.top());
    save("failure-menu", around(&window, 120));
    ActionMenuRow *retry = window.actionsPanel()->rows()[2]; // separators have no row
    ASSERT_EQ(retry->entry().title, QStringLiteral("Retry"));
    tasks.tasks->queueScript({{0, QJsonObject{{"status", "running"}}}});
    window.actionsPanel()->chooseRow(retry);
    // Retry starts the command again on the same image as a new run.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return tasks.manager->activeRecords(meadow).size() == 1; }, 5000));
    const QList<WidgetTaskRecord> records = tasks.manager->records(); // cancelling changes the list
    for (const WidgetTaskRecord &r : records)
        tasks.manager->cancel(r.id);
}
