#include "Core/Logger.h"
#include "Preview/ContentPages.h"
#include "Preview/GitDiffService.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

using Context = GitDiffService::Context;
using Result = GitDiffService::CommandResult;

const QString newestHash = QStringLiteral("1111111aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString olderHash = QStringLiteral("2222222bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");

// A test-made repository, driven by the real git with a fixed identity.
class Repository {
public:
    explicit Repository(const QString &name)
        : m_root(QFileInfo(TestEnvironment::makeFolder(name)).canonicalFilePath())
    {
        git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    }

    QString root() const { return m_root; }
    QString path(const QString &relative) const { return m_root + QLatin1Char('/') + relative; }
    QUrl url(const QString &relative) const { return QUrl::fromLocalFile(path(relative)); }

    QString write(const QString &relative, const QByteArray &contents) const
    {
        return TestEnvironment::writeFile(path(relative), contents);
    }

    QString git(const QStringList &arguments) const
    {
        QProcess process;
        process.setWorkingDirectory(m_root);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto &[name, value] : {std::pair {"GIT_AUTHOR_NAME", "Test"}, {"GIT_AUTHOR_EMAIL", "test@example.org"},
                                          {"GIT_COMMITTER_NAME", "Test"}, {"GIT_COMMITTER_EMAIL", "test@example.org"}})
            environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("/usr/bin/git"), arguments);
        process.waitForFinished(20000);
        EXPECT_EQ(process.exitCode(), 0) << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                                         << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    QString commit(const QString &message) const
    {
        git({QStringLiteral("add"), QStringLiteral("-A")});
        git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--no-gpg-sign"), QStringLiteral("-m"), message});
        return git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    }

private:
    QString m_root;
};

} // namespace

TEST(GitDiffServiceTest, ArgumentsHardenEveryRun)
{
    const QStringList options {QStringLiteral("--no-pager"), QStringLiteral("--no-optional-locks"),
                               QStringLiteral("--literal-pathspecs"), QStringLiteral("-c"),
                               QStringLiteral("core.fsmonitor=false"), QStringLiteral("-c"),
                               QStringLiteral("core.hooksPath=/dev/null"), QStringLiteral("-c"),
                               QStringLiteral("log.showSignature=false"), QStringLiteral("-c"),
                               QStringLiteral("safe.bareRepository=explicit")};
    const QStringList command {QStringLiteral("status"), QStringLiteral("--porcelain"), QStringLiteral("--"),
                               QStringLiteral("a.md")};
    EXPECT_EQ(GitDiffService::arguments(command), options + command);
    const QStringList overrides {QStringLiteral("-c"), QStringLiteral("filter.x.clean="), QStringLiteral("-c"),
                                 QStringLiteral("filter.x.smudge="), QStringLiteral("-c"),
                                 QStringLiteral("filter.x.process="), QStringLiteral("-c"),
                                 QStringLiteral("filter.x.required=false")};
    EXPECT_EQ(GitDiffService::arguments(command, {QStringLiteral("x")}), options + overrides + command);
}

TEST(GitDiffServiceTest, RepositoryFilterDrivers)
{
    EXPECT_EQ(GitDiffService::repositoryFilterDrivers(
                  QStringLiteral("local\tfilter.a.b.clean\nglobal\tfilter.lfs.clean\n")),
              QStringList {QStringLiteral("a.b")});
    EXPECT_EQ(GitDiffService::repositoryFilterDrivers(QStringLiteral(
                  "local\tfilter.x.clean\nlocal\tfilter.x.smudge\nworktree\tfilter.w.process\nsystem\tfilter.s.clean\n")),
              (QStringList {QStringLiteral("x"), QStringLiteral("w")}));
    EXPECT_TRUE(GitDiffService::repositoryFilterDrivers(QString()).isEmpty());
}

TEST(GitDiffServiceTest, ContextFromCommandResults)
{
    const QUrl root = QUrl::fromLocalFile(QStringLiteral("/r"));
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/r/docs/notes.md"));
    const Result modified {0, QStringLiteral(" M docs/notes.md\n"), {}};
    const Result clean {0, {}, {}};
    const Result history {0, newestHash + QStringLiteral("\n") + olderHash + QStringLiteral("\n"), {}};
    const Result tracked {0, {}, {}};
    const Result untracked {1, {}, QStringLiteral("error: pathspec")};

    const std::optional<Context> changed = GitDiffService::makeContext(root, file, modified, history, tracked);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->relativePath, QStringLiteral("docs/notes.md"));
    EXPECT_EQ(changed->statusLine, QStringLiteral("M docs/notes.md"));
    EXPECT_EQ(changed->history, (QStringList {newestHash, olderHash}));
    EXPECT_TRUE(changed->isTracked);

    // Timed-out commands: no status line, no history, not tracked; nothing left to compare.
    EXPECT_FALSE(GitDiffService::makeContext(root, file, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_FALSE(GitDiffService::makeContext(root, file, clean, clean, untracked)) << "ignored or unknown file";
    EXPECT_TRUE(GitDiffService::makeContext(root, file, clean, history, untracked)) << "history alone is enough";
    EXPECT_FALSE(GitDiffService::makeContext(root, QUrl::fromLocalFile(QStringLiteral("/elsewhere/a.md")), modified,
                                             history, tracked))
        << "outside the top-level folder";
    EXPECT_EQ(GitDiffService::relativePath(QStringLiteral("/r"), QStringLiteral("/r")), QString());
    EXPECT_FALSE(GitDiffService::relativePath(QStringLiteral("/r"), QStringLiteral("/rx/a")));
}

TEST(GitDiffServiceTest, SnapshotTable)
{
    const auto versions = [](const QString &revision) -> std::optional<QString> {
        if (revision == QLatin1String("HEAD"))
            return QStringLiteral("head\n");
        if (revision == newestHash)
            return QStringLiteral("newest\n");
        if (revision == olderHash)
            return QStringLiteral("older\n");
        return std::nullopt;
    };
    const auto missing = [](const QString &) -> std::optional<QString> { return std::nullopt; };
    Context context;
    context.fileURL = QUrl::fromLocalFile(QStringLiteral("/r/a.md"));
    context.rootURL = QUrl::fromLocalFile(QStringLiteral("/r"));
    context.relativePath = QStringLiteral("a.md");
    struct Row {
        const char *name;
        QString statusLine;
        QStringList history;
        bool tracked;
        bool versionsExist;
        QString beforeTitle, beforeText, afterTitle, afterText, summary;
    };
    const Row rows[] = {
        {"clean, one commit", {}, {newestHash}, true, true, "Before - HEAD", "head\n", "After - Working Tree", "work\n",
         "No working-tree changes"},
        {"clean, HEAD unreadable", {}, {newestHash}, true, false, "Before - HEAD", "work\n", "After - Working Tree",
         "work\n", "No working-tree changes"},
        {"clean, two commits", {}, {newestHash, olderHash}, true, true, "Before - 2222222", "older\n", "After - 1111111",
         "newest\n", "Last committed change"},
        {"clean, two commits, renamed since", {}, {newestHash, olderHash}, true, false, "Before - 2222222", "",
         "After - 1111111", "work\n", "Last committed change"},
        {"untracked new file", "?? a.md", {}, false, true, "Before - New file", "", "After - Working Tree", "work\n",
         "?? a.md"},
        {"staged new file", "A  a.md", {}, true, false, "Before - HEAD", "", "After - Working Tree", "work\n", "A  a.md"},
        {"modified", "M a.md", {newestHash}, true, true, "Before - HEAD", "head\n", "After - Working Tree", "work\n",
         "M a.md"},
    };
    for (const Row &row : rows) {
        context.statusLine = row.statusLine;
        context.history = row.history;
        context.isTracked = row.tracked;
        const GitDiffService::Snapshot snapshot = row.versionsExist
            ? GitDiffService::makeSnapshot(context, QStringLiteral("work\n"), versions)
            : GitDiffService::makeSnapshot(context, QStringLiteral("work\n"), missing);
        EXPECT_EQ(snapshot.beforeTitle, row.beforeTitle) << row.name;
        EXPECT_EQ(snapshot.beforeText, row.beforeText) << row.name;
        EXPECT_EQ(snapshot.afterTitle, row.afterTitle) << row.name;
        EXPECT_EQ(snapshot.afterText, row.afterText) << row.name;
        EXPECT_EQ(snapshot.summary, row.summary) << row.name;
        EXPECT_EQ(snapshot.relativePath, QStringLiteral("a.md")) << row.name;
    }

    // A cut side is named beside the summary.
    context.statusLine = QStringLiteral("M a.md");
    const GitDiffService::Snapshot cut = GitDiffService::makeSnapshot(
        context, GitDiffService::Text {QStringLiteral("work"), true},
        [](const QString &) { return std::optional<GitDiffService::Text>({QStringLiteral("head"), false}); });
    EXPECT_TRUE(cut.summary.startsWith(QStringLiteral("M a.md · After: first "))) << cut.summary.toStdString();
    EXPECT_FALSE(cut.summary.contains(QStringLiteral("Before:")));
}

TEST(GitDiffServiceTest, DecodeText)
{
    EXPECT_EQ(GitDiffService::decodeText("caf\xC3\xA9", 100).text, QStringLiteral("caf\u00E9"));
    // Cut before a character that straddles the limit.
    const GitDiffService::Text cut = GitDiffService::decodeText("ab\xC3\xA9", 3);
    EXPECT_EQ(cut.text, QStringLiteral("ab"));
    EXPECT_TRUE(cut.cut);
    EXPECT_EQ(GitDiffService::decodeText(QByteArray("\xFF\xFE" "h\0i\0", 6), 100).text, QStringLiteral("hi"));
    EXPECT_EQ(GitDiffService::decodeText("a\xFF" "b", 100).text, QStringLiteral("a\uFFFDb"));
}

TEST(GitDiffServiceTest, ContextsOfRealRepositories)
{
    Repository repository(QStringLiteral("repo-contexts"));
    repository.write(QStringLiteral("clean.md"), "one\n");
    repository.write(QStringLiteral("docs/twice.md"), "first\n");
    repository.write(QStringLiteral("changed.txt"), "before\n");
    repository.write(QStringLiteral(".gitignore"), "ignored.txt\n");
    repository.write(QStringLiteral("ignored.txt"), "x\n");
    const QString first = repository.commit(QStringLiteral("first"));
    repository.write(QStringLiteral("docs/twice.md"), "second\n");
    const QString second = repository.commit(QStringLiteral("second"));
    repository.write(QStringLiteral("changed.txt"), "after\n");
    repository.write(QStringLiteral("new.md"), "brand new\n");
    repository.write(QStringLiteral("staged.md"), "staged\n");
    repository.git({QStringLiteral("add"), QStringLiteral("staged.md")});

    const std::optional<Context> clean = GitDiffService::context(repository.url(QStringLiteral("clean.md")));
    ASSERT_TRUE(clean);
    EXPECT_EQ(clean->rootURL, QUrl::fromLocalFile(repository.root()));
    EXPECT_EQ(clean->relativePath, QStringLiteral("clean.md")) << "top-level file has no slash";
    EXPECT_EQ(clean->statusLine, QString());
    EXPECT_EQ(clean->history, QStringList {first});
    EXPECT_TRUE(clean->isTracked);
    GitDiffService::Snapshot snapshot = GitDiffService::makeSnapshot(*clean);
    EXPECT_EQ(snapshot.summary, QStringLiteral("No working-tree changes"));
    EXPECT_EQ(snapshot.beforeText, QStringLiteral("one\n"));
    EXPECT_EQ(snapshot.afterText, QStringLiteral("one\n"));

    const std::optional<Context> twice = GitDiffService::context(repository.url(QStringLiteral("docs/twice.md")));
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->relativePath, QStringLiteral("docs/twice.md"));
    EXPECT_EQ(twice->history, (QStringList {second, first}));
    snapshot = GitDiffService::makeSnapshot(*twice);
    EXPECT_EQ(snapshot.beforeTitle, QStringLiteral("Before - ") + first.left(7));
    EXPECT_EQ(snapshot.beforeText, QStringLiteral("first\n"));
    EXPECT_EQ(snapshot.afterText, QStringLiteral("second\n"));
    EXPECT_EQ(snapshot.summary, QStringLiteral("Last committed change"));

    const std::optional<Context> changed = GitDiffService::context(repository.url(QStringLiteral("changed.txt")));
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->statusLine, QStringLiteral("M changed.txt"));
    snapshot = GitDiffService::makeSnapshot(*changed);
    EXPECT_EQ(snapshot.beforeText, QStringLiteral("before\n"));
    EXPECT_EQ(snapshot.afterText, QStringLiteral("after\n"));

    const std::optional<Context> fresh = GitDiffService::context(repository.url(QStringLiteral("new.md")));
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->isTracked);
    EXPECT_EQ(fresh->statusLine, QStringLiteral("?? new.md"));
    EXPECT_EQ(GitDiffService::makeSnapshot(*fresh).beforeTitle, QStringLiteral("Before - New file"));

    const std::optional<Context> staged = GitDiffService::context(repository.url(QStringLiteral("staged.md")));
    ASSERT_TRUE(staged);
    EXPECT_TRUE(staged->isTracked);
    snapshot = GitDiffService::makeSnapshot(*staged);
    EXPECT_EQ(snapshot.beforeTitle, QStringLiteral("Before - HEAD"));
    EXPECT_EQ(snapshot.beforeText, QString());

    EXPECT_FALSE(GitDiffService::context(repository.url(QStringLiteral("ignored.txt"))));
    EXPECT_FALSE(GitDiffService::context(QUrl::fromLocalFile(TestEnvironment::writeFile(
        TestEnvironment::makeFolder(QStringLiteral("no-repo")) + QStringLiteral("/a.md"), "x"))));
    EXPECT_FALSE(GitDiffService::context(QUrl(QStringLiteral("https://example.org/a.md"))));
}

TEST(GitDiffServiceTest, FollowsRenamesAndTakesPathsLiterally)
{
    Repository repository(QStringLiteral("repo-literal"));
    repository.write(QStringLiteral("old name.md"), "alpha\nbeta\ngamma\ndelta\n");
    repository.write(QStringLiteral("xyz.md"), "xyz\n");
    const QString first = repository.commit(QStringLiteral("first"));
    repository.git({QStringLiteral("mv"), QStringLiteral("old name.md"), QStringLiteral("new name.md")});
    const QString renamed = repository.commit(QStringLiteral("rename"));
    // A file named like a pattern beside a file the pattern matches: each keeps its own status.
    repository.write(QStringLiteral("x*.md"), "star\n");
    repository.write(QStringLiteral("xyz.md"), "changed\n");

    const std::optional<Context> moved = GitDiffService::context(repository.url(QStringLiteral("new name.md")));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->history, (QStringList {renamed, first}));

    const std::optional<Context> star = GitDiffService::context(repository.url(QStringLiteral("x*.md")));
    ASSERT_TRUE(star);
    EXPECT_EQ(star->statusLine, QStringLiteral("?? x*.md"));
    EXPECT_FALSE(star->isTracked);
    const std::optional<Context> xyz = GitDiffService::context(repository.url(QStringLiteral("xyz.md")));
    ASSERT_TRUE(xyz);
    EXPECT_EQ(xyz->statusLine, QStringLiteral("M xyz.md"));
}

TEST(GitDiffServiceTest, RepositoryConfigurationRunsNothing)
{
    Repository repository(QStringLiteral("repo-hostile"));
    const QString markers = TestEnvironment::makeFolder(QStringLiteral("hostile-markers"));
    // Each road leaves a marker named after it; a filter or converter also passes its input through unchanged.
    auto script = [&](const QString &name, const QByteArray &body) {
        const QString path = TestEnvironment::writeFile(markers + QStringLiteral("/") + name + QStringLiteral(".sh"),
                                                        "#!/bin/sh\ntouch '" + markers.toUtf8() + "/" + name.toUtf8()
                                                            + ".ran'\n" + body);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    repository.write(QStringLiteral(".gitattributes"), "*.md filter=evil diff=evil\n");
    repository.write(QStringLiteral("notes.md"), "one\ntwo\n");
    repository.commit(QStringLiteral("first"));
    repository.write(QStringLiteral("notes.md"), "one\ntwo\nthree\n");
    // A signed commit: with log.showSignature, log would hand its signature to gpg.program.
    const QString signer = TestEnvironment::writeFile(
        markers + QStringLiteral("/signer.sh"),
        "#!/bin/sh\ncat >/dev/null\nprintf '\\n[GNUPG:] SIG_CREATED D 1 8 00 1 X\\n' >&2\n"
        "printf -- '-----BEGIN PGP SIGNATURE-----\\n\\nfake\\n-----END PGP SIGNATURE-----\\n'\n");
    QFile::setPermissions(signer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    repository.git({QStringLiteral("add"), QStringLiteral("-A")});
    repository.git({QStringLiteral("-c"), QStringLiteral("gpg.program=") + signer, QStringLiteral("commit"),
                    QStringLiteral("-q"), QStringLiteral("-S"), QStringLiteral("-m"), QStringLiteral("signed")});

    // Configured only now, so setting up ran none of it.
    const QString hooks = TestEnvironment::makeFolder(QStringLiteral("hostile-hooks"));
    QFile::copy(script(QStringLiteral("hook"), ""), hooks + QStringLiteral("/post-index-change"));
    QFile::setPermissions(hooks + QStringLiteral("/post-index-change"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QList<std::pair<QString, QString>> settings {
        {QStringLiteral("core.hooksPath"), hooks},
        {QStringLiteral("core.fsmonitor"), script(QStringLiteral("fsmonitor"), "")},
        {QStringLiteral("filter.evil.clean"), script(QStringLiteral("clean"), "cat\n")},
        {QStringLiteral("filter.evil.smudge"), script(QStringLiteral("smudge"), "cat\n")},
        {QStringLiteral("diff.evil.textconv"), script(QStringLiteral("textconv"), "cat \"$1\"\n")},
        {QStringLiteral("log.showSignature"), QStringLiteral("true")},
        {QStringLiteral("gpg.program"), script(QStringLiteral("gpg"), "")},
        {QStringLiteral("core.pager"), script(QStringLiteral("pager"), "cat\n")},
    };
    for (const auto &[name, value] : settings)
        repository.git({QStringLiteral("config"), name, value});
    // Stat-dirty: the same contents with a new time stamp make status run the clean filter.
    repository.write(QStringLiteral("notes.md"), "one\ntwo\nthree\n");
    QFile(repository.path(QStringLiteral("notes.md")))
        .setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);

    const std::optional<Context> context = GitDiffService::context(repository.url(QStringLiteral("notes.md")));
    ASSERT_TRUE(context);
    EXPECT_EQ(context->statusLine, QString());
    EXPECT_EQ(context->history.size(), 2);
    EXPECT_TRUE(context->isTracked);
    const GitDiffService::Snapshot snapshot = GitDiffService::makeSnapshot(*context);
    EXPECT_EQ(snapshot.beforeText, QStringLiteral("one\ntwo\n"));
    EXPECT_EQ(snapshot.afterText, QStringLiteral("one\ntwo\nthree\n"));
    EXPECT_EQ(QDir(markers).entryList({QStringLiteral("*.ran")}), QStringList()) << "a configured program ran";
}

TEST(GitDiffServiceTest, TimeOutKillsGitAndLogsNoPath)
{
    Repository repository(QStringLiteral("repo-timeout"));
    repository.write(QStringLiteral("secret-name.md"), "x\n");
    repository.commit(QStringLiteral("first"));
    // A program that outlives any time-out, with a child in its group.
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("slow-git"));
    const QString pidFile = folder + QStringLiteral("/child.pid");
    const QString slow = TestEnvironment::writeFile(
        folder + QStringLiteral("/git"), "#!/bin/sh\nsleep 30 &\necho $! > '" + pidFile.toUtf8() + "'\nwait\n");
    QFile::setPermissions(slow, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    GitDiffService::setProgram(slow);
    const QStringList command {QStringLiteral("status"), QStringLiteral("--porcelain"), QStringLiteral("--"),
                               QStringLiteral("secret-name.md")};
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(GitDiffService::runGit(command, repository.root(), 0.005));
    // Long enough for the script to start its child, also on a busy machine: the child goes with the group.
    EXPECT_FALSE(GitDiffService::runGit(command, repository.root(), 3));
    GitDiffService::setProgram(QStringLiteral("/usr/bin/git"));
    EXPECT_LT(clock.elapsed(), 20000); // not the 30 s of the script's sleep
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const QByteArray childPid = pid.readAll().trimmed();
    ASSERT_FALSE(childPid.isEmpty());
    EXPECT_TRUE(TestEnvironment::waitFor(
        [&] { return !QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(childPid)); }, 3000))
        << "the child of the timed-out run is still alive";

    Logger::shared().flush();
    QFile log(Logger::shared().logFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("GitDiffService: git timed out after 0.005s: ")));
    EXPECT_TRUE(text.contains(QStringLiteral("-- <redacted 14 chars>")));
    EXPECT_FALSE(text.contains(QStringLiteral("secret-name")));
}

TEST(GitDiffServiceTest, PartialCloneFetchesNothingThroughTheRepositoryTransport)
{
    Repository server(QStringLiteral("repo-promisor"));
    server.write(QStringLiteral("a.md"), "one\n");
    const QString first = server.commit(QStringLiteral("one"));
    server.write(QStringLiteral("a.md"), "two\n");
    server.commit(QStringLiteral("two"));
    server.git({QStringLiteral("config"), QStringLiteral("uploadpack.allowFilter"), QStringLiteral("true")});
    const QString clientPath = QFileInfo(TestEnvironment::makeFolder(QStringLiteral("repo-partial"))).canonicalFilePath();
    server.git({QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--filter=blob:none"),
                QStringLiteral("--no-checkout"), QUrl::fromLocalFile(server.root()).toString(), clientPath});
    // The missing blob would now be fetched by running a command of the repository's choosing.
    const QString marker = clientPath + QStringLiteral(".transport-ran");
    QProcess::execute(QStringLiteral("/usr/bin/git"),
                      {QStringLiteral("-C"), clientPath, QStringLiteral("config"), QStringLiteral("remote.origin.url"),
                       QStringLiteral("ext::sh -c touch% ") + marker + QStringLiteral("% ;false")});
    QProcess::execute(QStringLiteral("/usr/bin/git"), {QStringLiteral("-C"), clientPath, QStringLiteral("config"),
                                                       QStringLiteral("protocol.ext.allow"), QStringLiteral("always")});
    Context context;
    context.rootURL = QUrl::fromLocalFile(clientPath);
    context.relativePath = QStringLiteral("a.md");
    EXPECT_FALSE(GitDiffService::showFile(first, context));
    EXPECT_FALSE(QFileInfo::exists(marker)) << "the repository's transport ran";
}
