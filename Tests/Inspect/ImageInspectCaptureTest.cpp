#include "FakeImageSource.h"

#include "Capture/CaptureEditorView.h"
#include "Capture/CaptureGeometry.h"
#include "Inspect/ImageInspectWindow.h"
#include "Platform/StandardPaths.h"
#include "Support/TestEnvironment.h"
#include "UI/ActionMenuPanel.h"
#include "UI/InspectToastWindow.h"
#include "UI/MediaDropCanvasView.h"
#include "UI/ToastPanelContent.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using Kind = FakeImageSource::Kind;
using Mode = ImageInspectSession::Mode;

namespace {

QUrl shot(const QString &name)
{
    return QUrl::fromLocalFile(QStringLiteral("/shots/") + name);
}

// A picture whose every pixel differs from its neighbours, so a cut shows where it came from.
QImage ramp(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb(x % 256, y % 256, (x / 256 + y / 256 * 16) % 256);
    }
    return image;
}

struct CaptureInspector {
    CaptureInspector()
        : state(std::make_shared<FakeImageSource::State>())
        , window(std::make_unique<FakeImageSource>(state),
                 ImageInspectWindow::Actions([](const MediaInfo &) {}, [](const MediaInfo &) {},
                                             [this](const QUrl &url) { captured.append(url); },
                                             DocumentActions([](const QUrl &) {}, [](const MediaInfo &) {})))
    {
    }
    void show(const QList<MediaInfo> &infos, std::optional<Mode> mode = std::nullopt)
    {
        window.show(infos, QList<std::optional<LoadedMedia>>(infos.size()), 0, mode);
        window.resize(1000, 700);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QList<CaptureEditorView *> editors() const
    {
        return window.canvas()->findChildren<CaptureEditorView *>(QString(), Qt::FindDirectChildrenOnly);
    }
    std::shared_ptr<FakeImageSource::State> state;
    ImageInspectWindow window;
    QList<QUrl> captured;
};

MediaInfo image(const QString &name)
{
    return MediaInfo(shot(name), true, MediaInfo::Kind::image);
}


void expectNear(const QRectF &actual, const QRectF &expected, double tolerance)
{
    EXPECT_NEAR(actual.left(), expected.left(), tolerance);
    EXPECT_NEAR(actual.top(), expected.top(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

} // namespace

TEST(ImageInspectCapture, AZoomedPaneFreezesItsVisibleQuarterAtFullResolution)
{
    CaptureInspector inspector;
    inspector.show({image(QStringLiteral("a.png"))});
    const QImage picture = ramp(1600, 1200);
    ASSERT_TRUE(inspector.state->complete(Kind::full, shot(QStringLiteral("a.png")), picture));
    InspectImageViewport *pane = inspector.window.primaryViewport();
    // The window fits itself to the picture: the pane has (nearly) its proportions.
    ASSERT_NEAR(pane->width() / double(pane->height()), 4.0 / 3.0, 0.02);

    auto drawnInCanvas = [pane] { return pane->renderedRect().intersected(QRectF(pane->rect())).translated(pane->pos()); };
    inspector.window.beginCapture();
    ASSERT_EQ(inspector.editors().size(), 1);
    expectNear(inspector.editors().first()->imageRect(), drawnInCanvas(), 1e-6);
    EXPECT_EQ(inspector.editors().first()->frozen().size(), picture.size());
    inspector.window.endCapture();

    pane->apply({4, {0.75, 0.25}}, true);
    const std::optional<QImage> frozen = inspector.window.makeFrozenCapture();
    ASSERT_TRUE(frozen);
    const QRect visible = CaptureGeometry::visibleRect(picture.size(), pane->size(), 4, pane->normalizedCenter());
    EXPECT_EQ(*frozen, picture.copy(visible));
    EXPECT_NEAR(std::min(frozen->width() / 1600.0, frozen->height() / 1200.0), 0.25, 0.002)
        << "a quarter of the image in the fitted direction, at its own resolution";
    EXPECT_NEAR(visible.center().x() / 1600.0, 0.75, 0.01);
    EXPECT_NEAR(visible.center().y() / 1200.0, 0.25, 0.01);

    inspector.window.beginCapture();
    expectNear(inspector.editors().first()->imageRect(), drawnInCanvas(), 1);
}

TEST(ImageInspectCapture, SideBySideIsNamedAfterTheActiveSlot)
{
    CaptureInspector inspector;
    inspector.show({image(QStringLiteral("left.jpg")), image(QStringLiteral("right.HEIC"))}, Mode::compare);
    ASSERT_TRUE(inspector.state->complete(Kind::full, shot(QStringLiteral("left.jpg")), ramp(400, 300)));
    ASSERT_TRUE(inspector.state->complete(Kind::full, shot(QStringLiteral("right.HEIC")), ramp(300, 400)));
    inspector.window.selectCompareSlot(1);

    inspector.window.beginCapture();
    ASSERT_EQ(inspector.editors().size(), 1);
    CaptureEditorView *editor = inspector.editors().first();
    // Both visible parts at the taller height, 2 pixels apart.
    EXPECT_EQ(editor->frozen().size(), QSize(int(std::ceil(400 * 400 / 300.0 + 2 + 300)), 400));
    const QRectF left = *inspector.window.primaryViewport()->captureDisplayRect(inspector.window.canvas());
    const QRectF right = *inspector.window.secondaryViewport()->captureDisplayRect(inspector.window.canvas());
    EXPECT_EQ(editor->displayRect(), left.united(right));

    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(inspector.editors().isEmpty() || inspector.editors().first()->isHidden());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !inspector.captured.isEmpty(); }));
    const QString name = QFileInfo(inspector.captured.first().toLocalFile()).fileName();
    EXPECT_TRUE(name.startsWith(QStringLiteral("right-capture-"))) << name.toStdString();
    EXPECT_EQ(QFileInfo(inspector.captured.first().toLocalFile()).absolutePath(),
              StandardPaths::pictures() + QStringLiteral("/Tobrel"));
}

TEST(ImageInspectCapture, OneEditorAtATimeOnlyOverImagesAndFocusComesBack)
{
    CaptureInspector documents;
    documents.show({MediaInfo(shot(QStringLiteral("notes.zip")), true, MediaInfo::Kind::other)});
    documents.window.beginCapture();
    EXPECT_TRUE(documents.editors().isEmpty()) << "a focused file that is no image gets no editor";

    CaptureInspector inspector;
    inspector.show({image(QStringLiteral("a.png"))});
    inspector.window.beginCapture();
    EXPECT_TRUE(inspector.editors().isEmpty()) << "nothing to freeze before the image arrives";
    ASSERT_TRUE(inspector.state->complete(Kind::full, shot(QStringLiteral("a.png")), ramp(600, 400)));

    inspector.window.activateWindow();
    QApplication::setActiveWindow(&inspector.window);
    InspectImageViewport *pane = inspector.window.primaryViewport();
    pane->setFocus();
    ASSERT_TRUE(pane->hasFocus());

    QTest::keyClick(pane, Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
    inspector.window.beginCapture();
    ASSERT_EQ(inspector.editors().size(), 1) << "a second press opens no second editor";
    CaptureEditorView *editor = inspector.editors().first();
    EXPECT_TRUE(editor->hasFocus());

    // While the editor is open the panes keep still and the keys are the capture's.
    QTest::keyClick(editor, Qt::Key_Plus, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(pane->zoom(), 1);
    editor->toggleList();
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_EQ(inspector.window.captureEditor(), editor) << "Escape over the ratio list closes only the list";
    EXPECT_FALSE(editor->isListOpen());
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(inspector.window.captureEditor());
    EXPECT_TRUE(pane->hasFocus()) << "focus returns to the view that had it";
    EXPECT_TRUE(inspector.window.isVisible()) << "Escape ended the capture, not the window";
    EXPECT_TRUE(inspector.captured.isEmpty());
}

TEST(ImageInspectCapture, ASaveThatFailsSaysSoOverTheWindow)
{
    CaptureInspector inspector;
    inspector.show({image(QStringLiteral("a.png"))});
    ASSERT_TRUE(inspector.state->complete(Kind::full, shot(QStringLiteral("a.png")), ramp(600, 400)));
    // A file where the Pictures folder should be: the capture folder cannot be made.
    const QString pictures = StandardPaths::pictures();
    const bool hadFolder = QFileInfo(pictures).isDir();
    const QString aside = pictures + QStringLiteral(".aside");
    if (hadFolder) {
        ASSERT_TRUE(QDir().rename(pictures, aside));
    }
    TestEnvironment::writeFile(pictures, "not a folder");

    inspector.window.beginCapture();
    QTest::keyClick(inspector.window.captureEditor(), Qt::Key_Return);
    EXPECT_FALSE(inspector.window.captureEditor()) << "the editor closes before the save";
    ToastCardView *card = inspector.window.toastWindow()->content()->card();
    const bool shown = TestEnvironment::waitFor(
        [&] { return inspector.window.toastWindow()->isVisible() && card->title == "Could not save capture"; });
    QFile::remove(pictures);
    if (hadFolder)
        QDir().rename(aside, pictures);
    EXPECT_TRUE(shown);
    EXPECT_EQ(card->kind, ToastKind::Error);
    EXPECT_TRUE(inspector.captured.isEmpty());
}

TEST(ImageInspectCapture, OpeningTheCaptureClosesTheActionMenu)
{
    CaptureInspector inspector;
    inspector.show({image(QStringLiteral("a.png"))});
    ASSERT_TRUE(inspector.state->complete(Kind::full, shot(QStringLiteral("a.png")), ramp(600, 400)));
    inspector.window.actionsTapped();
    QPointer<ActionMenuPanel> menu = inspector.window.actionsPanel();
    ASSERT_TRUE(menu && menu->isVisible());
    inspector.window.beginCapture();
    EXPECT_TRUE(inspector.window.captureEditor());
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !menu || !menu->isVisible(); }, 2000));
}
