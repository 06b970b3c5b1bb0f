// Drops from another application onto every window of ours that takes them, as a user drags from a file manager or
// a browser: a markdown page, a PDF, a code file, a folder, a video, a picture with a markdown page, a FIFO named as
// a picture and a web address dragged as text, one after another onto the image inspector, the video window, the
// home window and the content panel. After every drop the program still runs, the window the item calls for opens
// or the refusal is seen (the drag's cursor said no, or the window says why), and the program ends on SIGTERM with
// status 0.

#include "Journey.h"
#include "WindowsJourneySupport.h"

#include <QFile>
#include <QFileInfo>

#include <csignal>

#include <sys/stat.h>

using namespace Journeys;

namespace {

const QString kInspector = QStringLiteral("Image Inspect");
const QString kVideo = QStringLiteral("Video Inspect");

bool isHome(const Window &window)
{
    return window.frame.size() == QSize(1080, 720);
}

bool isPanel(const Window &window)
{
    return window.frame.width() == 720;
}

// What a drop of one item leads to, as the user sees it.
enum class Outcome {
    refused,      // the drag's cursor says no: nothing is dropped
    panel,        // the content panel shows the document
    inspector,    // the image inspector shows the picture
    video,        // the video window shows the clip
    leaves,       // the window the item was dropped on goes (a folder handed to the file manager)
    stays,        // the drop is taken into the window itself
    pageStays,    // a page's own: taken or refused as the page answers, and it leads nowhere
    notRegular,   // the window says the item is not a regular file
};

// One item of the set dropped onto every window.
struct Dropped {
    QString name;
    QStringList items;
};

class DropJourney : public Journey {
protected:
    void SetUp() override
    {
        Journey::SetUp();
        m_fifo = path(QStringLiteral("Pictures/pipe.jpg"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(m_fifo).constData(), 0600), 0);
    }

    // The set, in the order it is dropped.
    QList<Dropped> dropSet() const
    {
        return {
            {QStringLiteral("markdown"), {path(Fixture::notes)}},
            {QStringLiteral("pdf"), {path(Fixture::report)}},
            {QStringLiteral("code"), {path(QStringLiteral("Documents/") + Fixture::budgetName)}},
            {QStringLiteral("folder"), {path(Fixture::receipts)}},
            {QStringLiteral("video"), {path(Fixture::counterMp4)}},
            {QStringLiteral("picture-and-markdown"), {path(Fixture::forest), path(Fixture::notes)}},
            {QStringLiteral("fifo-picture"), {m_fifo}},
            {QStringLiteral("web-address"), {QStringLiteral("https://127.0.0.1:1/meadow.png")}},
        };
    }

    // The program with its home window minimized, as a user who works in another window has it.
    void launchAndSetHomeAside()
    {
        launch();
        const std::optional<Window> home = waitForWindow(isHome);
        ASSERT_TRUE(home.has_value()) << describeWindows();
        run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"), home->id});
    }

    // The program's window `id` as it stands now; nothing once it is gone.
    std::optional<Window> shown(const QString &id) const
    {
        for (const Window &window : windows()) {
            if (window.id == id)
                return window;
        }
        return std::nullopt;
    }

    // The window titled `title` (or the home window for an empty title), brought back as a user brings it back when
    // a drop made it go: the program launched again beside itself with `arguments`, as a file manager opens a file.
    std::optional<Window> bringBack(const QString &title, const QStringList &arguments)
    {
        const auto matches = [&](const Window &window) {
            return title.isEmpty() ? isHome(window) : window.title == title;
        };
        if (const std::optional<Window> there = waitForWindow(matches, 0))
            return there;
        EXPECT_EQ(launchBeside(arguments).code, 0);
        // A first file by this road asks whether to become the default viewer; the question is not what this is
        // about.
        if (!arguments.isEmpty() && !m_offerAnswered)
            m_offerAnswered = press(QStringLiteral("Not Now"), QStringLiteral("push button"), {}, 20000);
        return waitForWindow(matches, 60000);
    }

    // Closes every window of the program but `keep` and the home window, as a user does before the next drag:
    // Escape closes the content panel, Ctrl+W the inspector and the video window.
    void closeAllBut(const QString &keep)
    {
        for (int round = 0; round < 4; ++round) {
            QList<Window> others;
            for (const Window &window : windows()) {
                if (window.id != keep && !isHome(window))
                    others.append(window);
            }
            if (others.isEmpty())
                return;
            for (const Window &window : others) {
                Windows::activate(window.id);
                key(isPanel(window) ? QStringLiteral("Escape") : QStringLiteral("ctrl+w"));
                waitForNoWindow([&](const Window &now) { return now.id == window.id; }, 10000);
            }
        }
        ADD_FAILURE() << "windows stayed open: " << describeWindows();
    }

    // Drops `dropped` at the centre of the window `target` and checks what follows: the program runs on, and what
    // `outcome` says happens does.
    void dropAndSee(const Dropped &dropped, const QString &target, Outcome outcome)
    {
        SCOPED_TRACE(dropped.name.toStdString());
        const std::optional<Window> before = shown(target);
        ASSERT_TRUE(before.has_value()) << describeWindows();
        Windows::activate(target);
        const QList<Window> earlier = windows();
        const auto isNew = [&](const Window &window) {
            return std::none_of(earlier.cbegin(), earlier.cend(),
                                [&](const Window &old) { return old.id == window.id; });
        };
        const DropAnswer answer = drop(dropped.items, before->frame.center());
        if (outcome == Outcome::pageStays)
            EXPECT_NE(answer, DropAnswer::none) << describeWindows() << logTail();
        else
            EXPECT_EQ(answer, outcome == Outcome::refused ? DropAnswer::refused : DropAnswer::taken)
                << describeWindows() << logTail();
        switch (outcome) {
        case Outcome::refused:
        case Outcome::stays:
        case Outcome::pageStays:
            // Nothing opens: the window stays as it was.
            waitUntil([] { return false; }, 1000);
            EXPECT_TRUE(shown(target).has_value()) << describeWindows();
            break;
        case Outcome::panel:
            EXPECT_TRUE(waitForWindow([&](const Window &window) { return isPanel(window) && isNew(window); }, 60000))
                << describeWindows() << logTail();
            break;
        case Outcome::inspector:
            EXPECT_TRUE(waitForWindow(
                [&](const Window &window) { return window.title == kInspector && isNew(window); }, 60000))
                << describeWindows() << logTail();
            break;
        case Outcome::video:
            EXPECT_TRUE(waitForWindow(
                [&](const Window &window) { return window.title == kVideo && isNew(window); }, 60000))
                << describeWindows() << logTail();
            break;
        case Outcome::leaves:
            EXPECT_TRUE(waitForNoWindow([&](const Window &window) { return window.id == target; }, 30000))
                << describeWindows();
            break;
        case Outcome::notRegular:
            EXPECT_TRUE(waitForAccessible(
                [&](const Accessible &object) {
                    return (object.name + object.description).contains(QStringLiteral("not a regular file"));
                },
                30000))
                << describeAccessibles() << logTail();
            break;
        }
        screenshot(QStringLiteral("dropped-") + dropped.name);
        ASSERT_TRUE(isRunning()) << "the program ended on the drop" << logTail();
        ASSERT_EQ(::kill(static_cast<pid_t>(pid()), 0), 0);
    }

    // Drops the set, item after item, onto the window titled `title` (the home window for an empty one), brought
    // back with `arguments` whenever a drop made it go, the others closed before each drop; then SIGTERM.
    void dropTheSetOnto(const QString &title, const QStringList &arguments, const QHash<QString, Outcome> &outcomes)
    {
        QString target;
        for (const Dropped &dropped : dropSet()) {
            closeAllBut(target);
            const std::optional<Window> shown = bringBack(title, arguments);
            ASSERT_TRUE(shown.has_value()) << describeWindows() << logTail();
            target = shown->id;
            dropAndSee(dropped, target, outcomes.value(dropped.name));
            if (HasFatalFailure())
                return;
        }
        EXPECT_EQ(terminate(), 0) << logTail();
    }

    QString m_fifo;
    bool m_offerAnswered = false;
};

} // namespace

// Onto the image inspector showing a picture: documents go to the content panel, a folder to the file manager (the
// inspector goes), a clip to the video window, a picture joins the inspector, a FIFO is told apart, and text is
// refused while the drag hovers. Beside processor hogs, as a busy desktop is.
TEST_F(DropJourney, EverythingDroppedOnTheInspectorLeavesTheProgramUp)
{
    MachineLoad load(8);
    launchAndSetHomeAside();
    const QHash<QString, Outcome> outcomes{
        {QStringLiteral("markdown"), Outcome::panel},      {QStringLiteral("pdf"), Outcome::panel},
        {QStringLiteral("code"), Outcome::panel},          {QStringLiteral("folder"), Outcome::leaves},
        {QStringLiteral("video"), Outcome::video},         {QStringLiteral("picture-and-markdown"), Outcome::panel},
        {QStringLiteral("fifo-picture"), Outcome::notRegular}, {QStringLiteral("web-address"), Outcome::refused},
    };
    dropTheSetOnto(kInspector, {path(Fixture::meadow)}, outcomes);
}

// Onto the video window playing a clip: a clip joins it, a picture goes to the inspector, a FIFO is told apart, and
// what it does not take (documents, a folder, text) is refused while the drag hovers.
TEST_F(DropJourney, EverythingDroppedOnTheVideoWindowLeavesTheProgramUp)
{
    launchAndSetHomeAside();
    const QHash<QString, Outcome> outcomes{
        {QStringLiteral("markdown"), Outcome::refused},     {QStringLiteral("pdf"), Outcome::refused},
        {QStringLiteral("code"), Outcome::refused},         {QStringLiteral("folder"), Outcome::refused},
        {QStringLiteral("video"), Outcome::stays},          {QStringLiteral("picture-and-markdown"), Outcome::inspector},
        {QStringLiteral("fifo-picture"), Outcome::notRegular}, {QStringLiteral("web-address"), Outcome::refused},
    };
    dropTheSetOnto(kVideo, {path(Fixture::counterMp4)}, outcomes);
}

// Onto the home window: a folder shows in it, a clip and a picture open their windows, and what it does not open
// (documents, text) is refused while the drag hovers.
TEST_F(DropJourney, EverythingDroppedOnTheHomeWindowLeavesTheProgramUp)
{
    launch();
    const QHash<QString, Outcome> outcomes{
        {QStringLiteral("markdown"), Outcome::refused},     {QStringLiteral("pdf"), Outcome::refused},
        {QStringLiteral("code"), Outcome::refused},         {QStringLiteral("folder"), Outcome::stays},
        {QStringLiteral("video"), Outcome::video},          {QStringLiteral("picture-and-markdown"), Outcome::inspector},
        {QStringLiteral("fifo-picture"), Outcome::notRegular}, {QStringLiteral("web-address"), Outcome::refused},
    };
    dropTheSetOnto({}, {}, outcomes);
}

// Onto the content panel showing a page: what is dropped on it is its page's to take or refuse, and leads nowhere:
// the page stays, and nothing navigates it.
TEST_F(DropJourney, EverythingDroppedOnTheContentPanelLeavesTheProgramUp)
{
    launchAndSetHomeAside();
    selectInXterm(path(Fixture::notes));
    pressHotkey();
    const std::optional<Window> panel = waitForWindow(isPanel, 60000);
    ASSERT_TRUE(panel.has_value()) << describeWindows() << logTail();
    const int mark = logMark();
    for (const Dropped &dropped : dropSet()) {
        closeAllBut(panel->id);
        dropAndSee(dropped, panel->id, Outcome::pageStays);
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(log().indexOf(QStringLiteral("navigat"), mark), -1) << "a drop moved the page" << logTail();
    EXPECT_EQ(terminate(), 0) << logTail();
}
