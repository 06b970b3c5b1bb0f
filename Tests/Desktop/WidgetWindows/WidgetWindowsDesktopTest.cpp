#include "Media/MediaInfo.h"
#include "Support/TestEnvironment.h"
#include "UI/PanelButton.h"
#include "Widgets/WidgetTaskRecord.h"
#include "WidgetWindows/WidgetInputPanel.h"
#include "WidgetWindows/WidgetMaskCanvas.h"
#include "WidgetWindows/WidgetMaskEditorPanel.h"
#include "WidgetWindows/WidgetPanelParts.h"
#include "WidgetWindows/WidgetTextResultWindow.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QScreen>

#include <gtest/gtest.h>

using TestEnvironment::waitFor;

namespace {

bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

QPoint centreOf(QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

bool click(const QPoint &at)
{
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                    QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

void screenshot(const QString &name)
{
    const QString folder = QStringLiteral(TOBREL_BINARY_DIR "/desktop-screens");
    QDir().mkpath(folder);
    QApplication::processEvents();
    QScreen *screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0).save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void pause(int ms)
{
    waitFor([] { return false; }, ms);
}

PanelButton *buttonTitled(QWidget *window, const QString &title)
{
    for (PanelButton *button : window->findChildren<PanelButton *>())
        if (button->text() == title && button->isVisible())
            return button;
    return nullptr;
}

WidgetInputCapabilities caps(bool prompt, bool mask, qint64 minImages, qint64 maxImages)
{
    WidgetInputCapabilities c;
    c.acceptsPrompt = prompt;
    c.acceptsMask = mask;
    c.minImages = minImages;
    c.maxImages = maxImages;
    return c;
}

struct Host : QWidget {
    Host()
    {
        setWindowTitle(QStringLiteral("Host"));
        setGeometry(40, 60, 600, 480);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(0x30, 0x30, 0x38));
        setPalette(p);
        setAutoFillBackground(true);
    }
};

} // namespace

class WidgetWindowsOnTheDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display (run through tools/desktop-session)";
    }
};

TEST_F(WidgetWindowsOnTheDesktop, APromptAndAPaintedMaskReachTheHostOnRun)
{
    const QString sourcePath = TestEnvironment::makeFolder(QStringLiteral("desktop-source")) + QStringLiteral("/lake.png");
    QImage sourceImage(640, 480, QImage::Format_RGB32);
    sourceImage.fill(QColor(0x3A, 0x5F, 0x8F));
    ASSERT_TRUE(sourceImage.save(sourcePath));

    Host host;
    host.show();
    ASSERT_TRUE(waitFor([&] { return host.isVisible(); }));
    std::optional<WidgetTaskInput> received;

    auto *panel = new WidgetInputPanel(QStringLiteral("Magic Eraser"), QUrl::fromLocalFile(sourcePath), std::nullopt,
                                       caps(true, true, 1, 1));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<WidgetInputPanel> guard = panel;
    panel->onSubmit = [&](const WidgetTaskInput &input) { received = input; };
    panel->present(&host);
    ASSERT_TRUE(waitFor([&] { return panel->isActiveWindow(); }));
    EXPECT_EQ(panel->attachedWindow(), &host);
    ASSERT_TRUE(waitFor([&] { return !panel->baseImage().isNull(); }));
    pause(300);
    screenshot(QStringLiteral("widget-desktop-1-mask-panel"));

    ASSERT_TRUE(click(centreOf(panel->promptField()->editor())));
    ASSERT_TRUE(waitFor([&] { return panel->promptField()->editor()->hasFocus(); }));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"),
                         QStringLiteral("make the lake green")}));
    ASSERT_TRUE(waitFor([&] { return panel->promptField()->text() == QStringLiteral("make the lake green"); }));
    screenshot(QStringLiteral("widget-desktop-2-prompt-typed"));

    ASSERT_TRUE(click(centreOf(buttonTitled(panel, QStringLiteral("Draw mask")))));
    ASSERT_TRUE(waitFor([&] { return panel->maskEditor() && panel->maskEditor()->isVisible(); }));
    WidgetMaskEditorPanel *painter = panel->maskEditor();
    ASSERT_TRUE(waitFor([&] { return painter->isActiveWindow(); }));
    pause(300);
    screenshot(QStringLiteral("widget-desktop-3a-painter-open"));
    // A stroke across the lower-left part of the image: from (0.2, 0.2) to (0.4, 0.3), y from the bottom.
    WidgetMaskCanvas *canvas = painter->canvas();
    const QRectF r = canvas->imageRect();
    auto global = [&](qreal nx, qreal ny) {
        return canvas->mapToGlobal(QPointF(r.left() + nx * r.width(), r.bottom() - ny * r.height())).toPoint();
    };
    const QPoint from = global(0.2, 0.2), to = global(0.4, 0.3);
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(from.x()),
                         QString::number(from.y()), QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (int i = 1; i <= 10; ++i) {
        const QPoint at = from + (to - from) * i / 10;
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y())});
        // Let each move arrive on its own: queued moves are merged into one.
        pause(30);
    }
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(waitFor([&] { return canvas->strokes().size() == 1 && canvas->strokes()[0].points.size() > 2; }))
        << canvas->strokes().size() << " strokes; press at " << from.x() << "," << from.y() << " painter at "
        << painter->geometry().x() << "," << painter->geometry().y();
    screenshot(QStringLiteral("widget-desktop-3-mask-painted"));

    ASSERT_TRUE(click(centreOf(painter->useButton())));
    ASSERT_TRUE(waitFor([&] { return panel->maskURL().has_value(); }));
    EXPECT_FALSE(painter->isVisible());
    const QImage mask(panel->maskURL()->toLocalFile());
    EXPECT_EQ(mask.size(), QSize(640, 480));
    EXPECT_EQ(mask.pixel(int(0.3 * 640), int((1 - 0.25) * 480)), qRgba(255, 255, 255, 255));
    EXPECT_EQ(qAlpha(mask.pixel(600, 40)), 0);
    ASSERT_TRUE(waitFor([&] { return panel->runButton()->isEnabled() && !panel->maskPreviewImage().isNull(); }));
    pause(200);
    screenshot(QStringLiteral("widget-desktop-4-mask-chosen"));

    const std::optional<QUrl> maskURL = panel->maskURL(); // the panel deletes itself once closed
    ASSERT_TRUE(click(centreOf(panel->runButton())));
    ASSERT_TRUE(waitFor([&] { return received.has_value(); }));
    EXPECT_EQ(received->prompt, QStringLiteral("make the lake green"));
    EXPECT_EQ(received->mediaURLs, QList<QUrl>({QUrl::fromLocalFile(sourcePath)}));
    EXPECT_EQ(received->maskURL, maskURL);
    EXPECT_EQ(received->usesMultipleImages, false);
    EXPECT_TRUE(waitFor([&] { return guard.isNull(); }));
    screenshot(QStringLiteral("widget-desktop-5-after-run"));
}

TEST_F(WidgetWindowsOnTheDesktop, EveryLayoutOpensAsAChildOfTheHost)
{
    Host host;
    host.show();
    ASSERT_TRUE(waitFor([&] { return host.isVisible(); }));
    struct Row {
        const char *name;
        WidgetInputCapabilities capabilities;
    } rows[] = {
        {"image-text", caps(true, false, 1, 1)},
        {"image-mask", caps(false, true, 1, 1)},
        {"multiple-images", caps(true, false, 2, 4)},
    };
    for (const Row &row : rows) {
        WidgetInputPanel panel(QStringLiteral("Layouts"), QUrl::fromLocalFile(QStringLiteral("/missing.png")),
                               QImage(320, 200, QImage::Format_RGB32), row.capabilities);
        panel.present(&host);
        ASSERT_TRUE(waitFor([&] { return panel.isVisible(); })) << row.name;
        pause(300);
        screenshot(QStringLiteral("widget-desktop-layout-") + QString::fromUtf8(row.name));
        // Hiding the host takes the child with it.
        host.hide();
        EXPECT_FALSE(panel.isVisible()) << row.name;
        host.show();
        waitFor([&] { return host.isVisible(); });
    }
}

TEST_F(WidgetWindowsOnTheDesktop, TextResultPanelsStackBesideTheHostAndFollowIt)
{
    Host host;
    host.show();
    ASSERT_TRUE(waitFor([&] { return host.isVisible(); }));
    pause(300);
    WidgetTaskRecord task;
    task.widgetName = QStringLiteral("Describe Image");
    MediaInfo source(QUrl::fromLocalFile(QStringLiteral("/pictures/lake.png")), true, MediaInfo::Kind::image);
    source.dimensions = QSizeF(640, 480);
    std::vector<std::unique_ptr<WidgetTextResultWindow>> panels;
    for (int i = 0; i < 3; ++i) {
        auto panel = std::make_unique<WidgetTextResultWindow>();
        panel->showLoading(task, source, std::nullopt);
        if (i > 0)
            panel->showResult(QStringLiteral("Result number %1: a calm lake under a blue sky.").arg(i + 1));
        panel->attachTo(&host);
        panels.push_back(std::move(panel));
        for (int k = 0; k < int(panels.size()); ++k)
            panels[k]->position(&host, k, int(panels.size()));
    }
    pause(400);
    const QRect visible = host.screen()->availableGeometry();
    for (int k = 0; k < 3; ++k) {
        const QRectF expected =
            WidgetTextResultWindow::stackedFrame(host.frameGeometry(), visible, k, 3);
        EXPECT_NEAR(panels[k]->geometry().x(), expected.x(), 2) << k;
        EXPECT_EQ(panels[k]->width(), int(expected.width())) << k;
        EXPECT_EQ(panels[k]->height(), int(expected.height())) << k;
    }
    EXPECT_EQ(panels[1]->x() - panels[0]->x(), panels[2]->x() - panels[1]->x());
    screenshot(QStringLiteral("widget-desktop-6-text-results"));

    const QPoint before = panels[0]->pos();
    host.move(host.pos() + QPoint(-20, 30));
    EXPECT_TRUE(waitFor([&] { return panels[0]->pos() == before + QPoint(-20, 30); }, 3000));
    screenshot(QStringLiteral("widget-desktop-7-text-results-moved"));
}
