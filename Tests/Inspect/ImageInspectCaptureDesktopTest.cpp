#include "Capture/CaptureEditorView.h"
#include "Inspect/ImageInspectWindow.h"
#include "Media/ImageLoader.h"
#include "Platform/StandardPaths.h"
#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>

#include <gtest/gtest.h>

using TestEnvironment::waitFor;

namespace {

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool xdotool(const QStringList &arguments)
{
    return run(QStringLiteral("xdotool"), arguments);
}

// Moves the pointer to a point of a widget, as a user's hand would.
bool pointAt(const QWidget *widget, QPointF point)
{
    // Not --sync: it waits for a motion that never comes when the pointer is already there.
    const QPoint global = widget->mapToGlobal(point.toPoint());
    return xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())}) &&
           waitFor([&] { return QCursor::pos() == global; }, 3000);
}

void screenshot(const QString &name, const QRect &region)
{
    const QString folder = QStringLiteral(TOBREL_BINARY_DIR "/desktop-shots");
    QDir().mkpath(folder);
    run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                                   QStringLiteral("%1x%2+%3+%4").arg(region.width()).arg(region.height())
                                       .arg(region.x()).arg(region.y()),
                                   folder + QLatin1Char('/') + name + QStringLiteral(".png")});
}

QString writePhoto()
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 1600, 1200);
    gradient.setColorAt(0, QColor(60, 110, 190));
    gradient.setColorAt(1, QColor(220, 170, 110));
    p.fillRect(image.rect(), gradient);
    p.setBrush(QColor(250, 214, 120));
    p.drawEllipse(QPointF(1100, 350), 140, 140);
    p.end();
    const QString path = TestEnvironment::makeFolder(QStringLiteral("capture-desktop")) + QStringLiteral("/photo.png");
    QImageWriter(path, "png").write(image);
    return path;
}

} // namespace

// The whole road by hand on the desktop: zoom, Ctrl+Shift+X, a drag, 16:9 from the list, Return, and the PNG in
// the capture folder.
TEST(ImageInspectCaptureDesktop, ZoomCaptureDragPickARatioAndSave)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
    const QString photo = writePhoto();
    ImageLoader loader;
    QList<QUrl> captured;
    ImageInspectWindow window(loader, ImageInspectWindow::Actions([](const MediaInfo &) {}, [](const MediaInfo &) {},
                                                                  [&](const QUrl &url) { captured.append(url); },
                                                                  DocumentActions([](const QUrl &) {},
                                                                                  [](const MediaInfo &) {})));
    window.show({MediaInfo(QUrl::fromLocalFile(photo), true, MediaInfo::Kind::image)}, {std::nullopt}, 0,
                std::nullopt);
    InspectImageViewport *pane = window.primaryViewport();
    ASSERT_TRUE(waitFor([&] { return pane->image() && pane->image()->width() == 1600; }, 10000));
    window.raise();
    window.activateWindow();
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window.winId())}));
    ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }, 5000));

    ASSERT_TRUE(pointAt(pane, QPointF(pane->width() / 2.0, pane->height() / 2.0)));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("equal")}));
    ASSERT_TRUE(waitFor([&] { return pane->zoom() > 1; }, 3000));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+x")}));
    ASSERT_TRUE(waitFor([&] { return window.captureEditor() != nullptr; }, 3000));
    CaptureEditorView *editor = window.captureEditor();
    ASSERT_TRUE(waitFor([&] { return editor->hasFocus(); }, 3000));

    // A fresh selection drawn from near the top-left of the image.
    const QRectF image = editor->imageRect();
    const QPointF from = QPointF((image.topLeft() + QPointF(40, 40)).toPoint());
    ASSERT_TRUE(pointAt(editor, from));
    ASSERT_TRUE(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    ASSERT_TRUE(pointAt(editor, from + QPointF(120, 60)));
    ASSERT_TRUE(pointAt(editor, from + QPointF(200, 90)));
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(waitFor([&] { return editor->selection().topLeft() == from; }, 3000));
    EXPECT_NEAR(editor->selection().width(), 200, 1);
    EXPECT_NEAR(editor->selection().height(), 90, 1);

    QWidget *dropdown = editor->findChild<QWidget *>(QStringLiteral("captureDropdown"));
    QWidget *list = editor->findChild<QWidget *>(QStringLiteral("captureRatioList"));
    ASSERT_TRUE(pointAt(dropdown, QPointF(60, 18)));
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(waitFor([&] { return list->isVisible(); }, 3000));
    ASSERT_TRUE(pointAt(list, QPointF(60, 6 + 30 * 5 + 15)));
    QApplication::processEvents();
    screenshot(QStringLiteral("capture-editor-ratio-list"), window.frameGeometry());
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(waitFor([&] { return editor->ratio() == CaptureRatio::sixteenNine; }, 3000));
    EXPECT_FALSE(list->isVisible());
    const QRect crop = editor->pixelCrop();

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitFor([&] { return !captured.isEmpty(); }, 10000));
    EXPECT_FALSE(window.captureEditor());
    const QString saved = captured.first().toLocalFile();
    EXPECT_EQ(QFileInfo(saved).absolutePath(), StandardPaths::pictures() + QStringLiteral("/Tobrel"));
    EXPECT_EQ(QFileInfo(saved).fileName(),
              QStringLiteral("photo-capture-%1x%2.png").arg(crop.width()).arg(crop.height()));
    const QImage written = QImageReader(saved).read();
    EXPECT_EQ(written.size(), crop.size());
    EXPECT_NEAR(double(written.width()) / written.height(), 16.0 / 9.0, 0.01);
}
