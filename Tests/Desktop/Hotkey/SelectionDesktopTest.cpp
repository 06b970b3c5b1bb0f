#include "App/SelectedTextExtractor.h"
#include "App/SelectionServices.h"
#include "DesktopTools.h"
#include "Platform/Dispatch.h"
#include "Platform/FrontmostApplication.h"
#include "Platform/X11Selection.h"
#include "Support/TestEnvironment.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <atomic>

using DesktopTools::run;
using TestEnvironment::waitFor;

namespace {

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A view that has the keyboard focus but no accessible text: only Ctrl+C gets its content out.
class CopyOnlyView : public QWidget {
public:
    explicit CopyOnlyView(QString content)
        : m_content(std::move(content))
    {
        setFocusPolicy(Qt::StrongFocus);
        resize(320, 120);
    }
    int copies = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Copy)) {
            ++copies;
            QGuiApplication::clipboard()->setText(m_content);
        }
    }

private:
    QString m_content;
};

std::optional<SelectionResult> extract(SelectedTextExtractor &reader, std::optional<qint32> pid)
{
    bool done = false;
    std::optional<SelectionResult> result;
    reader.extractSelection(pid, [&](std::optional<SelectionResult> r) {
        result = std::move(r);
        done = true;
    });
    EXPECT_TRUE(waitFor([&] { return done; }, 6000));
    return result;
}

// Selection reads wait for the owner; when that is this process's Qt clipboard, the main thread must stay free.
template<typename T>
T offMainThread(std::function<T()> work)
{
    std::optional<T> value;
    std::atomic_bool done{false};
    Dispatch::background([&] {
        value = work();
        done = true;
    });
    waitFor([&] { return done.load(); }, 10000);
    return *value;
}

std::optional<QList<SelectionFormat>> clipboardSnapshot()
{
    return offMainThread<std::optional<QList<SelectionFormat>>>(
        [] { return X11Selection::shared().snapshot(SelectionKind::clipboard, 5000); });
}

quint64 clipboardChanges()
{
    return offMainThread<quint64>([] { return X11Selection::shared().changeCount(SelectionKind::clipboard); });
}

// The copy-read tests type Ctrl+C into a view of this test process, which the reader never does to a window of
// its own process; these services let the reader take that view for another application's window.
class ViewsAsAnotherApplication : public SelectionServices {
public:
    void readAccessibility(std::optional<qint32> processId, std::chrono::milliseconds budget,
                           std::shared_ptr<std::atomic_bool> cancelled,
                           std::function<void(AccessibleSelection)> done) override
    {
        m_desktop->readAccessibility(processId, budget, std::move(cancelled), std::move(done));
    }
    std::optional<ApplicationWindow> activeWindow() override
    {
        std::optional<ApplicationWindow> window = m_desktop->activeWindow();
        if (window && window->processId == qint32(QCoreApplication::applicationPid()))
            window->processId.reset();
        return window;
    }
    std::optional<quint64> selectionOwner(SelectionKind selection) override
    {
        return m_desktop->selectionOwner(selection);
    }
    std::optional<QString> selectionText(SelectionKind selection, int timeoutMs) override
    {
        return m_desktop->selectionText(selection, timeoutMs);
    }
    quint64 changeCount(SelectionKind selection) override { return m_desktop->changeCount(selection); }
    std::optional<QList<SelectionFormat>> snapshot(SelectionKind selection, int timeoutMs) override
    {
        return m_desktop->snapshot(selection, timeoutMs);
    }
    void restore(SelectionKind selection, const QList<SelectionFormat> &formats) override
    {
        m_desktop->restore(selection, formats);
    }
    bool sendCopy(quint64 windowId) override { return m_desktop->sendCopy(windowId); }
    std::optional<QString> clipboardText() override { return m_desktop->clipboardText(); }

private:
    std::shared_ptr<SelectionServices> m_desktop = SelectionServices::forDesktop();
};

class SelectionDesktopTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")); }
    SelectedTextExtractor reader;
    SelectedTextExtractor copyReader{std::make_shared<ViewsAsAnotherApplication>()};
    const qint32 ownPid = qint32(QCoreApplication::applicationPid());
};

TEST_F(SelectionDesktopTest, AccessibleTextIsReadWithItsBoundsAndWithoutCopying)
{
    const QString selected = QStringLiteral("/tmp/pic one.png and https://example.com/a.jpg");
    QPlainTextEdit edit;
    edit.setPlainText(QStringLiteral("see ") + selected + QStringLiteral(" here"));
    edit.resize(560, 160);
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(4);
    cursor.setPosition(4 + int(selected.size()), QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
    PaintCounter painted;
    edit.viewport()->installEventFilter(&painted);
    ASSERT_TRUE(DesktopTools::showActive(edit));
    ASSERT_TRUE(edit.hasFocus());
    // Qt lays text out when it first paints it; before that its character rectangles are empty. A selection the
    // user made is always on screen.
    ASSERT_TRUE(waitFor([&] { return painted.paints > 0; }, 3000));
    const quint64 changes = clipboardChanges();

    const std::optional<SelectionResult> result = extract(reader, ownPid);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, selected);
    ASSERT_TRUE(result->bounds);
    const QRect onScreen(edit.mapToGlobal(QPoint(0, 0)), edit.size());
    EXPECT_TRUE(onScreen.contains(result->bounds->center().toPoint()))
        << "bounds " << result->bounds->x() << "," << result->bounds->y() << " outside the editor";
    EXPECT_GT(result->bounds->width(), 100);

    bool done = false;
    std::optional<SelectionResult> fast;
    reader.extractSelectionFast(0.05, [&](std::optional<SelectionResult> r) {
        fast = std::move(r);
        done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done; }, 3000));
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast->text, selected);
    EXPECT_EQ(clipboardChanges(), changes);
}

TEST_F(SelectionDesktopTest, TerminalSelectionComesFromPrimaryAndTheTerminalNeverGetsCtrlC)
{
    // The program in the terminal writes down every interrupt it receives.
    const QString marker = TestEnvironment::makeFolder(QStringLiteral("terminal")) + QStringLiteral("/interrupts");
    const QString script = QStringLiteral("trap 'echo INT >> \"$0\"' INT; printf '%s\\n' '/tmp/shots/pic two.png'; "
                                          "while :; do sleep 1 & wait; done");
    QProcess xterm;
    xterm.start(QStringLiteral("xterm"), {QStringLiteral("-geometry"), QStringLiteral("60x4+20+20"),
                                          QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                          marker});
    ASSERT_TRUE(xterm.waitForStarted());
    const auto cleanup = qScopeGuard([&] {
        xterm.kill();
        xterm.waitForFinished();
    });
    const std::optional<QString> found =
        run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--pid"),
                                        QString::number(xterm.processId())});
    ASSERT_TRUE(found);
    const QString window = found->split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}));
    const std::optional<ApplicationWindow> terminal = FrontmostApplication::describe(window.toULongLong());
    ASSERT_TRUE(terminal && terminal->clientId);
    EXPECT_TRUE(terminal->isTerminal());

    // Select the first line with a triple click; xterm then owns PRIMARY.
    ASSERT_TRUE(waitFor(
        [&] {
            run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                            QStringLiteral("30"), QStringLiteral("8"), QStringLiteral("click"),
                                            QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("1")});
            return offMainThread<bool>([&] {
                return X11Selection::shared().ownerClient(SelectionKind::primary) == terminal->clientId &&
                       X11Selection::shared().text(SelectionKind::primary, 500).value_or(QString()).contains(
                           QStringLiteral("pic two"));
            });
        },
        5000));
    const quint64 changes = clipboardChanges();

    std::optional<SelectionResult> result = extract(reader, qint32(xterm.processId()));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, QStringLiteral("/tmp/shots/pic two.png"));
    EXPECT_FALSE(result->bounds);

    // PRIMARY taken by another client: the terminal's own selection is gone, and it still gets no Ctrl+C.
    ASSERT_TRUE(offMainThread<bool>([] {
        return X11Selection::shared().write(SelectionKind::primary,
                                            {SelectionFormat{"UTF8_STRING", "UTF8_STRING", 8, "elsewhere.png"}});
    }));
    EXPECT_FALSE(extract(reader, qint32(xterm.processId())));
    waitFor([] { return false; }, 300);
    EXPECT_FALSE(QFileInfo::exists(marker)) << "the terminal was interrupted";
    EXPECT_EQ(clipboardChanges(), changes);
}

TEST_F(SelectionDesktopTest, ClipboardWithTextAndImageIsTheSameAfterACopyRead)
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 40));
    auto *data = new QMimeData;
    data->setText(QStringLiteral("the user's own text"));
    data->setImageData(image);
    QGuiApplication::clipboard()->setMimeData(data);
    ASSERT_TRUE(waitFor([] { return QGuiApplication::clipboard()->ownsClipboard(); }, 3000));
    const std::optional<QList<SelectionFormat>> before = clipboardSnapshot();
    ASSERT_TRUE(before);
    // Qt encodes each format anew for every request and some encoders are not byte-stable (its ICO output
    // differs from one request to the next); text and PNG are, so those are compared byte for byte.
    const QList<QByteArray> exact = {"UTF8_STRING", "STRING", "TEXT", "text/plain", "text/plain;charset=utf-8",
                                     "image/png"};
    QStringList targets;
    for (const SelectionFormat &format : *before)
        targets << QString::fromLatin1(format.target);
    ASSERT_TRUE(targets.contains(QStringLiteral("image/png"))) << targets.join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(targets.contains(QStringLiteral("UTF8_STRING")));

    CopyOnlyView view(QStringLiteral("/tmp/copied/pic three.png"));
    ASSERT_TRUE(DesktopTools::showActive(view));
    const std::optional<SelectionResult> result = extract(copyReader, ownPid);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, QStringLiteral("/tmp/copied/pic three.png"));
    EXPECT_EQ(view.copies, 1);

    const std::optional<QList<SelectionFormat>> after = clipboardSnapshot();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->size(), before->size());
    for (const SelectionFormat &format : *before) {
        const auto match = std::find_if(after->begin(), after->end(),
                                        [&](const SelectionFormat &f) { return f.target == format.target; });
        ASSERT_NE(match, after->end()) << format.target.constData() << " is gone";
        EXPECT_EQ(match->type, format.type) << format.target.constData();
        if (exact.contains(format.target)) {
            EXPECT_TRUE(match->data == format.data) << format.target.constData() << " changed";
        }
    }
    // Other applications (here Qt, asking the X server) read the same text and picture.
    EXPECT_TRUE(waitFor(
        [] { return QGuiApplication::clipboard()->text() == QStringLiteral("the user's own text"); }, 3000));
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(16, 12));
}

TEST_F(SelectionDesktopTest, EmptyClipboardIsEmptyAgainAfterACopyRead)
{
    ASSERT_TRUE(offMainThread<bool>([] { return X11Selection::shared().clear(SelectionKind::clipboard); }));
    CopyOnlyView view(QStringLiteral("~/Movies/clip.mov"));
    ASSERT_TRUE(DesktopTools::showActive(view));
    const std::optional<SelectionResult> result = extract(copyReader, ownPid);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, QStringLiteral("~/Movies/clip.mov"));
    EXPECT_FALSE(offMainThread<bool>(
        [] { return X11Selection::shared().ownerClient(SelectionKind::clipboard).has_value(); }));
}

} // namespace
