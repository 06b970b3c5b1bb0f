#include "Core/Preferences.h"
#include "DesktopTools.h"
#include "Platform/StandardPaths.h"
#include "Platform/UserDefaults.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>

#include <gtest/gtest.h>

using DesktopTools::run;
using TestEnvironment::waitFor;

namespace {

const QString kBinary = QStringLiteral(TOBREL_BINARY_DIR "/tobrel");

bool xdotool(const QStringList &arguments)
{
    return run(QStringLiteral("xdotool"), arguments).has_value();
}

bool pointAt(QPoint global)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

void pause(int ms)
{
    waitFor([] { return false; }, ms);
}

// The visible windows of the process and their frames, as the X server has them.
QList<std::pair<QString, QRect>> windowsOf(qint64 pid)
{
    QList<std::pair<QString, QRect>> found;
    const QString ids = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                        QStringLiteral("--pid"), QString::number(pid)})
                            .value_or(QString());
    for (const QString &id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString shell = run(QStringLiteral("xdotool"),
                                  {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id})
                                  .value_or(QString());
        QHash<QString, int> v;
        for (const QString &line : shell.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            v.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
        found.append({id, QRect(v.value("X"), v.value("Y"), v.value("WIDTH"), v.value("HEIGHT"))});
    }
    return found;
}

// A visible window of the process that is none of `known` and no toast or menu.
std::optional<std::pair<QString, QRect>> newWindow(qint64 pid, const QStringList &known)
{
    for (const auto &window : windowsOf(pid))
        if (!known.contains(window.first) && window.second.width() >= 300)
            return window;
    return std::nullopt;
}

QStringList idsOf(qint64 pid)
{
    QStringList ids;
    for (const auto &window : windowsOf(pid))
        ids.append(window.first);
    return ids;
}

void screenshot(const QString &name, const QRect &region)
{
    const QString folder = QStringLiteral(TOBREL_BINARY_DIR "/desktop-shots");
    QDir().mkpath(folder);
    run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                                   QStringLiteral("%1x%2+%3+%4").arg(region.width()).arg(region.height())
                                       .arg(region.x()).arg(region.y()),
                                   folder + QLatin1Char('/') + name + QStringLiteral(".png")},
        10000);
}

QString writePhoto()
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 1600, 1200);
    gradient.setColorAt(0, QColor(60, 110, 190));
    gradient.setColorAt(1, QColor(220, 170, 110));
    p.fillRect(image.rect(), gradient);
    p.end();
    const QString path = TestEnvironment::makeFolder(QStringLiteral("capture-app")) + QStringLiteral("/photo.png");
    image.save(path, "png");
    return path;
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(2000);
}

} // namespace

TEST(CaptureDesktop, ACaptureOpensInANewInspectorBesideTheFirst)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
    Preferences::shared().setHasOfferedDefaultViewer(true);
    UserDefaults::standard().synchronize();
    const QString photo = writePhoto();

    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(kBinary, {});
    ASSERT_TRUE(app.waitForStarted());
    ASSERT_TRUE(waitFor([] { return DesktopTools::logLinesContaining("All components initialized") > 0; }, 15000));
    QStringList before; // the home window, shown at launch
    ASSERT_TRUE(waitFor([&] { return !(before = idsOf(app.processId())).isEmpty(); }, 10000));
    QProcess opener;
    opener.start(kBinary, {photo});
    ASSERT_TRUE(opener.waitForFinished(10000));

    std::optional<std::pair<QString, QRect>> first;
    ASSERT_TRUE(waitFor([&] { return (first = newWindow(app.processId(), before)).has_value(); }, 10000));
    pause(1500); // the full-resolution decode and the window's fit to it
    first = newWindow(app.processId(), before);
    ASSERT_TRUE(first);
    const QRect frame = first->second;
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), first->first}));
    ASSERT_TRUE(pointAt(frame.center()));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("equal")}));
    pause(300);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+x")}));
    pause(700);

    // A selection drawn by hand, then 16:9 from the list above the bar (centred, 24 above the bottom).
    const QPoint from = frame.topLeft() + QPoint(120, 120);
    ASSERT_TRUE(pointAt(from));
    ASSERT_TRUE(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    ASSERT_TRUE(pointAt(from + QPoint(150, 80)));
    ASSERT_TRUE(pointAt(from + QPoint(300, 160)));
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    const QPoint bar(frame.x() + int(std::round((frame.width() - 346) / 2.0)), frame.bottom() + 1 - 24 - 52);
    ASSERT_TRUE(pointAt(bar + QPoint(8 + 66, 8 + 18)));
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    pause(400);
    const QPoint list = bar + QPoint(8, -8 - 192);
    ASSERT_TRUE(pointAt(list + QPoint(66, 6 + 30 * 5 + 15)));
    pause(200);
    screenshot(QStringLiteral("capture-app-editor-list"), frame);
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    pause(200);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));

    // The crop, saved in Pictures/Tobrel, opens in a new inspector beside the first.
    const QDir folder(StandardPaths::pictures() + QStringLiteral("/Tobrel"));
    QStringList saved;
    ASSERT_TRUE(waitFor([&] {
        saved = folder.entryList({QStringLiteral("photo-capture-*.png")}, QDir::Files);
        return !saved.isEmpty();
    }, 10000));

    std::optional<std::pair<QString, QRect>> second;
    ASSERT_TRUE(waitFor([&] {
        second = newWindow(app.processId(), before + QStringList{first->first});
        return second.has_value();
    }, 10000));
    pause(400);
    screenshot(QStringLiteral("capture-app-result"), second->second.united(frame).adjusted(-10, -10, 10, 10));
    // Placed right of and below the first (28 points, then fitted to the crop around its own centre).
    EXPECT_GT(second->second.left(), frame.left());
    EXPECT_GT(second->second.center().y(), frame.top());
    const QImage written = QImageReader(folder.filePath(saved.first())).read();
    EXPECT_NEAR(double(written.width()) / written.height(), 16.0 / 9.0, 0.01) << saved.first().toStdString();
    stop(app);
}
