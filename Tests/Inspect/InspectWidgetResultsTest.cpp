#include "Inspect/InspectWidgetResults.h"

#include "Support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

using Kind = InspectResultStep::Kind;
using Mode = ImageInspectSession::Mode;

namespace {

QUrl picture(const QString &name)
{
    return QUrl::fromLocalFile(QStringLiteral("/pictures/") + name);
}

ImageInspectSession sessionOf(const QStringList &names, int focused = 0)
{
    QList<MediaInfo> infos;
    for (const QString &name : names)
        infos.append(MediaInfo(picture(name), true, MediaInfo::Kind::image));
    return *ImageInspectSession::make(infos, QList<std::optional<LoadedMedia>>(infos.size()), focused, std::nullopt);
}

WidgetTaskRecord completed(const QString &source, const QString &output, int minute)
{
    WidgetTaskRecord record;
    record.id = QUuid::createUuid();
    record.widgetID = QStringLiteral("upscale");
    record.commandID = QStringLiteral("upscale");
    record.commandName = QStringLiteral("Upscale");
    record.sourceURL = source;
    record.phase = WidgetTaskPhase::completed;
    record.outputPath = output;
    record.updatedAt = QDateTime(QDate(2026, 3, 1), QTime(10, minute), Qt::UTC);
    return record;
}

QString sourceText(const QString &name)
{
    return picture(name).toString(QUrl::FullyEncoded);
}

QStringList names(const ImageInspectSession &session)
{
    QStringList list;
    for (const MediaInfo &info : session.infos)
        list.append(QFileInfo(info.url().path()).fileName());
    return list;
}

const auto neverText = [](const WidgetTaskRecord &, const QUrl &) { return false; };

} // namespace

TEST(InspectWidgetResults, CompletionsAreTakenOnceAndHandledOldestFirstSoTheNewestEndsSelected)
{
    // The manager keeps the newest first; the older completion must be inserted first.
    const WidgetTaskRecord newer = completed(sourceText("a.png"), "/out/a-newer.png", 30);
    const WidgetTaskRecord older = completed(sourceText("a.png"), "/out/a-older.png", 10);
    WidgetTaskRecord running = completed(sourceText("a.png"), "/out/x.png", 40);
    running.phase = WidgetTaskPhase::processing;
    QSet<QUuid> handled;
    const QList<WidgetTaskRecord> taken = InspectWidgetResults::takeNewCompletions({running, newer, older}, handled);
    ASSERT_EQ(taken.size(), 2);
    EXPECT_EQ(handled, (QSet<QUuid>{newer.id, older.id}));
    EXPECT_TRUE(InspectWidgetResults::takeNewCompletions({running, newer, older}, handled).isEmpty());

    ImageInspectSession session = sessionOf({"a.png", "b.png"});
    session.mode = Mode::compare;
    session.compareIndices = std::pair(0, 1);
    const QList<InspectResultStep> steps = InspectWidgetResults::applyCompletions(session, taken, neverText);
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[0].recordID, older.id);
    EXPECT_EQ(steps[1].recordID, newer.id);
    // Each result goes right after its source, so the newest sits next to it.
    EXPECT_EQ(names(session), (QStringList{"a.png", "a-newer.png", "a-older.png", "b.png"}));
    EXPECT_EQ(session.focusedIndex, 1);
    EXPECT_EQ(session.mode, Mode::browse);
    EXPECT_FALSE(session.compareIndices.has_value());
    EXPECT_TRUE(session.generatedResultPaths.contains(QStringLiteral("/out/a-newer.png")));
}

TEST(InspectWidgetResults, AnOutputAlreadyInTheSessionIsSelectedNotInserted)
{
    ImageInspectSession session = sessionOf({"a.png", "r.png", "b.png"}, 2);
    const QList<InspectResultStep> steps = InspectWidgetResults::applyCompletions(
        session, {completed(sourceText("a.png"), "/pictures/./r.png", 5)}, neverText);
    ASSERT_EQ(steps.size(), 1);
    EXPECT_EQ(steps[0].kind, Kind::selected);
    EXPECT_EQ(names(session), (QStringList{"a.png", "r.png", "b.png"}));
    EXPECT_EQ(session.focusedIndex, 1);
}

TEST(InspectWidgetResults, InsertingBeforeAFailedItemKeepsItFailed)
{
    ImageInspectSession session = sessionOf({"a.png", "broken.png"});
    session.failedIndices = {1};
    InspectWidgetResults::applyCompletions(session, {completed(sourceText("a.png"), "/out/r.png", 5)}, neverText);
    EXPECT_EQ(session.failedIndices, QSet<int>{2});
    EXPECT_EQ(session.infos[2].url(), picture("broken.png"));
}

TEST(InspectWidgetResults, CompletionsThatCannotJoinAreSkipped)
{
    WidgetTaskRecord noOutput = completed(sourceText("a.png"), "/out/r.png", 1);
    noOutput.outputPath.reset();
    const struct {
        const char *name;
        WidgetTaskRecord record;
    } rows[] = {
        {"no output file", noOutput},
        {"source is not a URL", completed(QStringLiteral("http://[bad"), "/out/r.png", 1)},
        {"source not in the session", completed(sourceText("other.png"), "/out/r.png", 1)},
        // Same file after cleaning, but the session compares the source as written.
        {"another spelling of the source", completed(sourceText("x/../a.png"), "/out/r.png", 1)},
    };
    for (const auto &row : rows) {
        ImageInspectSession session = sessionOf({"a.png"});
        EXPECT_TRUE(InspectWidgetResults::applyCompletions(session, {row.record}, neverText).isEmpty()) << row.name;
        EXPECT_EQ(session.infos.size(), 1) << row.name;
    }
}

TEST(InspectWidgetResults, TextResultsLeaveTheSessionAlone)
{
    ImageInspectSession session = sessionOf({"a.png", "b.png"}, 1);
    const QList<InspectResultStep> steps = InspectWidgetResults::applyCompletions(
        session, {completed(sourceText("a.png"), "/out/caption.txt", 1)},
        [](const WidgetTaskRecord &, const QUrl &) { return true; });
    ASSERT_EQ(steps.size(), 1);
    EXPECT_EQ(steps[0].kind, Kind::text);
    EXPECT_EQ(steps[0].output, QUrl::fromLocalFile("/out/caption.txt"));
    EXPECT_EQ(session.infos.size(), 2);
    EXPECT_EQ(session.focusedIndex, 1);
}

TEST(InspectWidgetResults, ComparePairsAResultWithItsSourceOrASourceWithItsNewestResult)
{
    const ImageInspectSession session = sessionOf({"a.png", "r1.png", "r2.png", "c.png"});
    // Newest first: r2 is the newer result of a.
    const QList<WidgetTaskRecord> records = {completed(sourceText("a.png"), "/pictures/r2.png", 20),
                                             completed(sourceText("a.png"), "/pictures/r1.png", 10)};
    using Pair = std::optional<std::pair<int, int>>;
    EXPECT_EQ(InspectWidgetResults::widgetComparePair(session, 1, records), Pair(std::pair(0, 1)));
    EXPECT_EQ(InspectWidgetResults::widgetComparePair(session, 0, records), Pair(std::pair(0, 2)));
    EXPECT_EQ(InspectWidgetResults::widgetComparePair(session, 3, records), Pair());
    EXPECT_EQ(InspectWidgetResults::widgetComparePair(session, 9, records), Pair());
}

TEST(InspectWidgetResults, TextIsDecidedByExtensionThenByDeclaredOutputs)
{
    WidgetManifest manifest;
    manifest.id = QStringLiteral("caption");
    WidgetCommand command;
    command.id = QStringLiteral("describe");
    command.outputs = {QStringLiteral("text")};
    manifest.commands = {command};
    WidgetTaskRecord declared;
    declared.outputTypes = QStringList{QStringLiteral("text")};
    WidgetTaskRecord byCommand;
    byCommand.widgetID = QStringLiteral("caption");
    byCommand.commandID = QStringLiteral("describe");
    WidgetTaskRecord plain;
    const struct {
        const char *name;
        WidgetTaskRecord record;
        const char *output;
        bool text;
    } rows[] = {
        {"text extension", plain, "/out/Result.MD", true},
        {"image extension beats a declared text output", declared, "/out/r.png", false},
        {"other extension with a declared text output", declared, "/out/r.json", true},
        {"folder whose command returns text", byCommand, "/out/results", true},
        {"folder of an unknown widget", plain, "/out/results", false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(InspectWidgetResults::isPlainTextWidgetResult(row.record, QUrl::fromLocalFile(row.output),
                                                                {manifest}),
                  row.text)
            << row.name;
}

TEST(InspectWidgetResults, FolderListsOnlyVisibleTextFilesInNaturalOrder)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("text-results"));
    for (const char *name : {"result 10.txt", "result.txt", "result 2.txt", ".hidden.txt", "preview.png"})
        TestEnvironment::writeFile(folder + QStringLiteral("/mixed/") + name, "x");
    QStringList listed;
    for (const QUrl &url : InspectWidgetResults::textResultFiles(QUrl::fromLocalFile(folder + "/mixed")))
        listed.append(QFileInfo(url.toLocalFile()).fileName());
    EXPECT_EQ(listed, (QStringList{"result.txt", "result 2.txt", "result 10.txt"}));

    TestEnvironment::writeFile(folder + QStringLiteral("/images/a.png"), "x");
    TestEnvironment::writeFile(folder + QStringLiteral("/hidden/.a.txt"), "x");
    EXPECT_TRUE(InspectWidgetResults::textResultFiles(QUrl::fromLocalFile(folder + "/images")).isEmpty());
    EXPECT_TRUE(InspectWidgetResults::textResultFiles(QUrl::fromLocalFile(folder + "/hidden")).isEmpty());
    const QUrl single = QUrl::fromLocalFile(folder + QStringLiteral("/answer.json"));
    EXPECT_EQ(InspectWidgetResults::textResultFiles(single), QList<QUrl>{single});
}

TEST(InspectWidgetResults, FailureMessageIsTrimmedAndCut)
{
    WidgetTaskRecord record;
    EXPECT_EQ(InspectWidgetResults::failureMessage(record), QStringLiteral("The task stopped without reporting a reason."));
    record.errorMessage = QStringLiteral(" \n ");
    EXPECT_EQ(InspectWidgetResults::failureMessage(record), QStringLiteral("The task stopped without reporting a reason."));
    record.errorMessage = QStringLiteral("  ") + QString(61, QLatin1Char('x')) + QStringLiteral("\n");
    EXPECT_EQ(InspectWidgetResults::failureMessage(record), QString(60, QLatin1Char('x')) + QStringLiteral("…"));
    record.errorMessage = QString(60, QLatin1Char('y'));
    EXPECT_EQ(InspectWidgetResults::failureMessage(record), QString(60, QLatin1Char('y')));
}

// A failed run of the window's picture is announced once, with its whole reason; a run of another picture is not;
// a retried run that fails again is announced again.
TEST(InspectWidgetResults, FailuresOfTheSessionAreAnnouncedOnceWithTheirWholeReason)
{
    const ImageInspectSession session = sessionOf({"a.png"});
    WidgetTaskRecord refused = completed(sourceText("a.png"), QString(), 20);
    refused.phase = WidgetTaskPhase::failed;
    refused.outputPath.reset();
    const QString reason = QStringLiteral("Not enough credits: this widget needs 4 credits and the account has 1. "
                                          "Buy credits in your account and try again.");
    refused.errorMessage = reason;
    WidgetTaskRecord elsewhere = refused;
    elsewhere.id = QUuid::createUuid();
    elsewhere.sourceURL = sourceText("b.png");
    WidgetTaskRecord older = refused;
    older.id = QUuid::createUuid();
    older.phase = WidgetTaskPhase::interrupted;
    older.updatedAt = refused.updatedAt.addSecs(-60);

    QSet<QUuid> announced;
    const QList<WidgetTaskRecord> failures =
        InspectWidgetResults::takeNewFailures({refused, elsewhere, older}, session, announced);
    ASSERT_EQ(failures.size(), 2);
    EXPECT_EQ(failures.last().id, refused.id) << "oldest first";
    EXPECT_TRUE(InspectWidgetResults::takeNewFailures({refused, elsewhere, older}, session, announced).isEmpty());
    EXPECT_EQ(InspectWidgetResults::failureToast(failures.last()), QStringLiteral("Upscale · Failed\n") + reason);

    WidgetTaskRecord retried = refused;
    retried.phase = WidgetTaskPhase::submitting;
    EXPECT_TRUE(InspectWidgetResults::takeNewFailures({retried}, session, announced).isEmpty());
    EXPECT_EQ(InspectWidgetResults::takeNewFailures({refused}, session, announced).size(), 1);

    refused.errorMessage = QStringLiteral("  ");
    EXPECT_EQ(InspectWidgetResults::failureToast(refused),
              QStringLiteral("Upscale · Failed\nThe task stopped without reporting a reason."));
}
