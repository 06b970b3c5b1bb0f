#include "App/SelectedTextExtractor.h"

#include "FakeSelectionServices.h"
#include "Support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using TestEnvironment::waitFor;

namespace {

const QList<SelectionFormat> kUserClipboard = {
    SelectionFormat{"UTF8_STRING", "UTF8_STRING", 8, "the user's text"},
    SelectionFormat{"image/png", "image/png", 8, QByteArray("\x89PNG\r\n\x1a\n-pixels-", 17)},
};

class SelectedTextExtractorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        services = std::make_shared<FakeSelectionServices>();
        services->setClipboard(kUserClipboard, FakeSelectionServices::kOtherClient);
        reader = std::make_unique<SelectedTextExtractor>(services);
    }

    // Runs one full read and waits for its answer.
    std::optional<SelectionResult> extract(std::optional<qint32> pid = 4242)
    {
        bool done = false;
        std::optional<SelectionResult> result;
        reader->extractSelection(pid, [&](std::optional<SelectionResult> r) {
            result = std::move(r);
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }, 5000));
        return result;
    }

    std::optional<SelectionResult> extractFast(double timeout = 0.05)
    {
        bool done = false;
        std::optional<SelectionResult> result;
        reader->extractSelectionFast(timeout, [&](std::optional<SelectionResult> r) {
            result = std::move(r);
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }, 5000));
        return result;
    }

    void pause(int ms) { waitFor([] { return false; }, ms); }

    std::shared_ptr<FakeSelectionServices> services;
    std::unique_ptr<SelectedTextExtractor> reader;
};

TEST_F(SelectedTextExtractorTest, AccessibilityAnswerIsTrimmedAndKeepsItsBounds)
{
    services->accessibility = {AccessibleSelection::Status::found, QStringLiteral("  /tmp/pic one.png \n"),
                               QRectF(113, 81, 294, 14)};
    const std::optional<SelectionResult> result = extract();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, QStringLiteral("/tmp/pic one.png"));
    EXPECT_EQ(result->bounds, QRectF(113, 81, 294, 14));
    EXPECT_EQ(services->copiesSent(), 0);
    EXPECT_EQ(services->snapshotsTaken(), 0);
}

TEST_F(SelectedTextExtractorTest, WhiteSpaceOnlySelectionGivesNothingOnEveryPath)
{
    services->accessibility = {AccessibleSelection::Status::found, QStringLiteral(" \n\t "), {}};
    services->primaryOwner = FakeSelectionServices::kTargetClient;
    services->primaryText = QStringLiteral("\n   \n");
    services->copiedText = QStringLiteral("  \r\n ");
    EXPECT_FALSE(extract());
    EXPECT_FALSE(extractFast());
    services->directText = QStringLiteral("   ");
    EXPECT_FALSE(reader->readClipboardDirectly());
    // The copy was tried and the user's clipboard is back.
    EXPECT_EQ(services->copiesSent(), 1);
    EXPECT_EQ(services->clipboard(), kUserClipboard);
}

TEST_F(SelectedTextExtractorTest, SilentAccessibilityFallsBackToTheCopyAfterOneSecond)
{
    services->accessibilityDelayMs = -1;
    QElapsedTimer timer;
    timer.start();
    const std::optional<SelectionResult> result = extract();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, QStringLiteral("/tmp/copied.png"));
    EXPECT_FALSE(result->bounds);
    EXPECT_GE(timer.elapsed(), 1000);
    EXPECT_LT(timer.elapsed(), 4000); // and never waits on a silent reader without end
}

TEST_F(SelectedTextExtractorTest, PrimaryCountsOnlyWhenTheActiveWindowOwnsIt)
{
    services->primaryText = QStringLiteral(" ~/Pictures/cat.jpg ");
    services->primaryOwner = FakeSelectionServices::kTargetClient;
    std::optional<SelectionResult> result = extract();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, QStringLiteral("~/Pictures/cat.jpg"));
    EXPECT_EQ(services->copiesSent(), 0);

    services->primaryOwner = FakeSelectionServices::kOtherClient; // an old selection elsewhere
    result = extract();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, QStringLiteral("/tmp/copied.png"));
    EXPECT_EQ(services->copiesSent(), 1);
}

// Ctrl+C would interrupt a terminal's program, and make one of our own windows act (the inspector copies its
// image): neither ever gets one.
TEST_F(SelectedTextExtractorTest, TerminalsAndOurOwnWindowsNeverGetCtrlC)
{
    const ApplicationWindow windows[] = {
        {0x400001, FakeSelectionServices::kTargetClient, 77, QStringLiteral("XTerm"), QStringLiteral("xterm")},
        {0x600001, FakeSelectionServices::kOwnClient, qint32(QCoreApplication::applicationPid()),
         QStringLiteral("Tobrel"), QStringLiteral("tobrel")},
    };
    for (const ApplicationWindow &window : windows) {
        services->active = window;
        EXPECT_FALSE(extract()) << window.className.toStdString();
        EXPECT_EQ(services->copiesSent(), 0) << window.className.toStdString();
        EXPECT_EQ(services->clipboard(), kUserClipboard);
    }
}

TEST_F(SelectedTextExtractorTest, CopyReadPutsEveryFormatOfTheClipboardBack)
{
    const std::optional<SelectionResult> result = extract();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, QStringLiteral("/tmp/copied.png"));
    EXPECT_EQ(services->clipboard(), kUserClipboard);
}

TEST_F(SelectedTextExtractorTest, EmptyClipboardIsEmptyAgainAfterTheCopy)
{
    services->setClipboard({}, std::nullopt);
    ASSERT_TRUE(extract());
    EXPECT_TRUE(services->clipboard().isEmpty());
    EXPECT_FALSE(services->clipboardOwner());
}

TEST_F(SelectedTextExtractorTest, UnreadableClipboardIsLeftAloneAndNoCopyIsSent)
{
    services->snapshotFails = true;
    EXPECT_FALSE(extract());
    EXPECT_EQ(services->copiesSent(), 0);
}

TEST_F(SelectedTextExtractorTest, LateCopyOfTheTargetIsUndone)
{
    services->copyDelayMs = 500;
    EXPECT_FALSE(extract()); // too late for this request
    EXPECT_EQ(services->clipboardOwner(), FakeSelectionServices::kOtherClient);
    EXPECT_TRUE(waitFor([&] { return services->clipboardOwner() == FakeSelectionServices::kOwnClient; }, 2000));
    EXPECT_EQ(services->clipboard(), kUserClipboard);
}

TEST_F(SelectedTextExtractorTest, CopyAfterTheWatchEndedStays)
{
    services->copyDelayMs = 1500;
    EXPECT_FALSE(extract());
    EXPECT_TRUE(waitFor([&] { return services->clipboardOwner() == FakeSelectionServices::kTargetClient; }, 3000));
    pause(150);
    EXPECT_EQ(services->clipboardOwner(), FakeSelectionServices::kTargetClient);
}

TEST_F(SelectedTextExtractorTest, UsersOwnCopyDuringTheWatchIsLeftAlone)
{
    services->copyDelayMs = -1;
    const QList<SelectionFormat> userCopy = {SelectionFormat{"UTF8_STRING", "UTF8_STRING", 8, "copied meanwhile"}};
    auto fake = services;
    services->later(400, [fake, userCopy] { fake->setClipboard(userCopy, FakeSelectionServices::kOtherClient); });
    EXPECT_FALSE(extract());
    EXPECT_TRUE(waitFor([&] { return services->clipboard() == userCopy; }, 2000));
    pause(300); // the watch sees the change within 50 ms
    EXPECT_EQ(services->clipboard(), userCopy);
}

TEST_F(SelectedTextExtractorTest, OverlappingCopyReadsNeverSaveEachOthersCopy)
{
    // Every copy lands after the 0.25 s wait. The second read starts while the first still watches for its copy:
    // side by side, the second would take the first's copy for its own and leave its own copy on the clipboard.
    services->copyDelayMs = 500;
    int answers = 0;
    reader->extractSelection(4242, [&](std::optional<SelectionResult>) { ++answers; });
    pause(300);
    reader->extractSelection(4242, [&](std::optional<SelectionResult>) { ++answers; });
    ASSERT_TRUE(waitFor([&] { return answers == 2 && services->copiesSent() == 2; }, 6000));
    // Both copies land and are undone within 0.6 s of the second answer.
    pause(700);
    EXPECT_EQ(services->clipboard(), kUserClipboard);
}

TEST_F(SelectedTextExtractorTest, FastCheckNeverTouchesTheClipboard)
{
    services->primaryOwner = FakeSelectionServices::kOtherClient;
    EXPECT_FALSE(extractFast());
    EXPECT_EQ(services->copiesSent(), 0);
    EXPECT_EQ(services->snapshotsTaken(), 0);

    services->accessibility = {AccessibleSelection::Status::found, QStringLiteral("a.png"), {}};
    const std::optional<SelectionResult> result = extractFast();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, QStringLiteral("a.png"));
}

TEST_F(SelectedTextExtractorTest, DirectReadTrimsAndNeverCopies)
{
    EXPECT_FALSE(reader->readClipboardDirectly());
    services->directText = QStringLiteral("\n /tmp/x.png \n");
    const std::optional<SelectionResult> result = reader->readClipboardDirectly();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, QStringLiteral("/tmp/x.png"));
    EXPECT_FALSE(result->bounds);
    EXPECT_EQ(services->copiesSent(), 0);
}

} // namespace

// A window of ours activated itself after the key went down (a busy start): the read still belongs to the window
// the user pressed in. Its PRIMARY counts; the copy is sent to it only while it is still the active one.
TEST_F(SelectedTextExtractorTest, TheWindowOfThePressIsReadWhateverIsActiveNow)
{
    const ApplicationWindow terminal {0x400001, FakeSelectionServices::kTargetClient, 4242, QStringLiteral("XTerm"),
                                      QStringLiteral("xterm")};
    const ApplicationWindow editor {0x400002, FakeSelectionServices::kTargetClient, 4242, QStringLiteral("Editor"),
                                    QStringLiteral("editor")};
    services->active = ApplicationWindow {0x600001, FakeSelectionServices::kOwnClient,
                                          qint32(QCoreApplication::applicationPid()), QStringLiteral("Tobrel"),
                                          QStringLiteral("tobrel")};
    services->primaryOwner = FakeSelectionServices::kTargetClient;
    services->primaryText = QStringLiteral("/tmp/selected.png\n");
    const auto extractFrom = [&](const std::optional<ApplicationWindow> &window) {
        bool done = false;
        std::optional<SelectionResult> result;
        reader->extractSelection(
            4242,
            [&](std::optional<SelectionResult> r) {
                result = std::move(r);
                done = true;
            },
            window);
        EXPECT_TRUE(waitFor([&] { return done; }, 5000));
        return result;
    };
    const std::optional<SelectionResult> read = extractFrom(terminal);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, QStringLiteral("/tmp/selected.png"));
    EXPECT_FALSE(extractFrom(std::nullopt)) << "asked now, the active window is our own";

    // No PRIMARY: the copy would go to whichever window is active, so it goes nowhere unless that is the press's.
    services->primaryOwner.reset();
    EXPECT_FALSE(extractFrom(editor));
    EXPECT_EQ(services->copiesSent(), 0);
    services->active = editor;
    const std::optional<SelectionResult> copied = extractFrom(editor);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->text, QStringLiteral("/tmp/copied.png"));
    EXPECT_EQ(services->copiesSent(), 1);
}
