#include "Preview/GitDiffService.h"

#include "Core/LanguageService.h"
#include "Core/Logger.h"
#include "Preview/ContentPages.h"
#include "UI/ByteCountFormat.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QStringDecoder>

#include <algorithm>

#include <signal.h>
#include <unistd.h>

namespace {

QMutex settingsLock;
QString gitProgram = QStringLiteral("/usr/bin/git");
double gitTimeout = GitDiffService::defaultTimeout;

// Output past this is drained and dropped: show's text is cut at the viewers' text limit, and no other command
// says anything near as much.
constexpr qint64 outputLimit = ContentPages::textSizeLimit;
constexpr int startLimitMs = 10000;

// Back up from `cut` over UTF-8 continuation bytes, so a cut never splits a character.
qsizetype utf8Boundary(const QByteArray &bytes, qsizetype cut)
{
    while (cut > 0 && cut < bytes.size() && (quint8(bytes.at(cut)) & 0xC0) == 0x80)
        --cut;
    return cut;
}

QString decodeLossy(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

void appendCapped(QByteArray &buffer, bool &cut, const QByteArray &more)
{
    if (buffer.size() > outputLimit)
        return;
    buffer += more;
    if (buffer.size() > outputLimit)
        cut = true;
}

// The argument list as the time-out line shows it: a path (after "--", or after the ":" of show's
// revision:path) is written as its length only.
QString loggableArguments(const QStringList &arguments)
{
    QStringList shown;
    bool pathsFollow = false;
    bool showCommand = false;
    for (const QString &argument : arguments) {
        if (pathsFollow) {
            shown.append(Logger::redact(argument));
            continue;
        }
        if (argument == QLatin1String("--")) {
            pathsFollow = true;
            shown.append(argument);
            continue;
        }
        if (argument == QLatin1String("show"))
            showCommand = true;
        const int colon = argument.indexOf(QLatin1Char(':'));
        if (showCommand && colon >= 0 && !argument.startsWith(QLatin1Char('-'))) {
            shown.append(argument.left(colon + 1) + Logger::redact(argument.mid(colon + 1)));
            continue;
        }
        shown.append(argument);
    }
    return shown.join(QLatin1Char(' '));
}

QString secondsText(double seconds)
{
    QString text = QString::number(seconds, 'g', 15);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString canonicalPath(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

} // namespace

QString GitDiffService::program()
{
    QMutexLocker locker(&settingsLock);
    return gitProgram;
}

void GitDiffService::setProgram(const QString &path)
{
    QMutexLocker locker(&settingsLock);
    gitProgram = path;
}

double GitDiffService::timeout()
{
    QMutexLocker locker(&settingsLock);
    return gitTimeout;
}

QStringList GitDiffService::arguments(const QStringList &command, const QStringList &filterDrivers)
{
    // A repository's own configuration must run nothing: no fsmonitor, hooks, signature program or pager, no
    // implicit bare repository, and a path is never a pattern.
    QStringList arguments {QStringLiteral("--no-pager"),
                           QStringLiteral("--no-optional-locks"),
                           QStringLiteral("--literal-pathspecs"),
                           QStringLiteral("-c"),
                           QStringLiteral("core.fsmonitor=false"),
                           QStringLiteral("-c"),
                           QStringLiteral("core.hooksPath=/dev/null"),
                           QStringLiteral("-c"),
                           QStringLiteral("log.showSignature=false"),
                           QStringLiteral("-c"),
                           QStringLiteral("safe.bareRepository=explicit")};
    for (const QString &driver : filterDrivers) {
        const QString prefix = QStringLiteral("filter.") + driver;
        arguments << QStringLiteral("-c") << prefix + QStringLiteral(".clean=") << QStringLiteral("-c")
                  << prefix + QStringLiteral(".smudge=") << QStringLiteral("-c") << prefix + QStringLiteral(".process=")
                  << QStringLiteral("-c") << prefix + QStringLiteral(".required=false");
    }
    return arguments + command;
}

QStringList GitDiffService::repositoryFilterDrivers(const QString &configListing)
{
    QStringList drivers;
    const QStringList lines = configListing.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const int tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0)
            continue;
        const QString scope = line.left(tab);
        if (scope != QLatin1String("local") && scope != QLatin1String("worktree"))
            continue;
        const QString name = line.mid(tab + 1);
        const int lastDot = name.lastIndexOf(QLatin1Char('.'));
        if (!name.startsWith(QLatin1String("filter.")) || lastDot <= 7)
            continue;
        const QString driver = name.mid(7, lastDot - 7);
        if (!driver.isEmpty() && !drivers.contains(driver))
            drivers.append(driver);
    }
    return drivers;
}

std::optional<QString> GitDiffService::relativePath(const QString &rootPath, const QString &filePath)
{
    const QString root = QDir::cleanPath(rootPath);
    const QString file = QDir::cleanPath(filePath);
    if (root == file)
        return QString();
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (!file.startsWith(prefix))
        return std::nullopt;
    return file.mid(prefix.size());
}

std::optional<GitDiffService::Context> GitDiffService::makeContext(const QUrl &rootURL, const QUrl &fileURL,
                                                                   const std::optional<CommandResult> &status,
                                                                   const std::optional<CommandResult> &log,
                                                                   const std::optional<CommandResult> &lsFiles)
{
    const std::optional<QString> relative = relativePath(rootURL.toLocalFile(), fileURL.toLocalFile());
    if (!relative)
        return std::nullopt;
    Context context;
    context.rootURL = rootURL;
    context.fileURL = fileURL;
    context.relativePath = *relative;
    if (status)
        context.statusLine = status->standardOutput.trimmed();
    if (log) {
        for (const QString &line : log->standardOutput.split(QLatin1Char('\n'))) {
            if (!line.isEmpty() && context.history.size() < 2)
                context.history.append(line);
        }
    }
    context.isTracked = lsFiles && lsFiles->status == 0;
    if (!context.isTracked && context.statusLine.isEmpty() && context.history.isEmpty())
        return std::nullopt;
    return context;
}

GitDiffService::Snapshot GitDiffService::makeSnapshot(
    const Context &context, const QString &workingText,
    const std::function<std::optional<QString>(const QString &revision)> &versionAt)
{
    return makeSnapshot(context, Text {workingText, false}, [&versionAt](const QString &revision) -> std::optional<Text> {
        const std::optional<QString> text = versionAt(revision);
        if (!text)
            return std::nullopt;
        return Text {*text, false};
    });
}

GitDiffService::Snapshot GitDiffService::makeSnapshot(
    const Context &context, const Text &workingText,
    const std::function<std::optional<Text>(const QString &revision)> &versionAt)
{
    Snapshot snapshot;
    snapshot.fileURL = context.fileURL;
    snapshot.rootURL = context.rootURL;
    snapshot.relativePath = context.relativePath;
    Text before;
    Text after = workingText;
    const QString headTitle = LanguageService::tr("Before - HEAD");
    const QString workingTitle = LanguageService::tr("After - Working Tree");
    if (context.statusLine.isEmpty()) {
        if (context.history.size() < 2) {
            snapshot.beforeTitle = headTitle;
            before = versionAt(QStringLiteral("HEAD")).value_or(workingText);
            snapshot.afterTitle = workingTitle;
            snapshot.summary = LanguageService::tr("No working-tree changes");
        } else {
            const QString newest = context.history.at(0);
            const QString older = context.history.at(1);
            snapshot.beforeTitle = QStringLiteral("Before - ") + older.left(7);
            before = versionAt(older).value_or(Text {});
            snapshot.afterTitle = QStringLiteral("After - ") + newest.left(7);
            after = versionAt(newest).value_or(workingText);
            snapshot.summary = LanguageService::tr("Last committed change");
        }
    } else if (!context.isTracked && context.history.isEmpty()) {
        snapshot.beforeTitle = LanguageService::tr("Before - New file");
        snapshot.afterTitle = workingTitle;
        snapshot.summary = context.statusLine;
    } else {
        snapshot.beforeTitle = headTitle;
        before = versionAt(QStringLiteral("HEAD")).value_or(Text {});
        snapshot.afterTitle = workingTitle;
        snapshot.summary = context.statusLine;
    }
    snapshot.beforeText = before.text;
    snapshot.afterText = after.text;
    // A cut text would show its missing end as deleted or inserted lines: say so beside the summary.
    const QString limit = ByteCountFormat::file(ContentPages::textSizeLimit);
    if (before.cut)
        snapshot.summary += QStringLiteral(" · ") + LanguageService::tr("Before: first %@ only").replace(QLatin1String("%@"), limit);
    if (after.cut)
        snapshot.summary += QStringLiteral(" · ") + LanguageService::tr("After: first %@ only").replace(QLatin1String("%@"), limit);
    return snapshot;
}

GitDiffService::Text GitDiffService::decodeText(QByteArray bytes, qint64 limit)
{
    const bool cut = bytes.size() > limit;
    const QByteArray utf8 = cut ? bytes.left(utf8Boundary(bytes, limit)) : bytes;
    {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(utf8);
        if (!decoder.hasError())
            return {text, cut};
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QByteArray even = cut ? bytes.left(limit) : bytes;
        if (even.size() % 2)
            even.chop(1);
        QStringDecoder decoder(QStringDecoder::Utf16, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(even);
        if (!decoder.hasError())
            return {text, cut};
    }
    return {decodeLossy(utf8), cut};
}

std::optional<GitDiffService::CommandResult> GitDiffService::runGit(const QStringList &command, const QString &folder,
                                                                    double timeoutSeconds,
                                                                    const QStringList &filterDrivers)
{
    const QStringList allArguments = arguments(command, filterDrivers);
    QProcess process;
    process.setProgram(program());
    process.setArguments(allArguments);
    process.setWorkingDirectory(folder);
    process.setStandardInputFile(QProcess::nullDevice());
    // Nothing inherited may point git at another repository, configuration or program.
    QProcessEnvironment environment;
    const QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
    for (const QString &name : inherited.keys()) {
        if (!name.startsWith(QLatin1String("GIT_")))
            environment.insert(name, inherited.value(name));
    }
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    // A partial clone fetches missing objects through the repository's own transport; allow none.
    environment.insert(QStringLiteral("GIT_ALLOW_PROTOCOL"), QStringLiteral("none"));
    process.setProcessEnvironment(environment);
    // A group of its own, so a run that hangs is stopped with everything it started.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    const qint64 limitMs = qMax<qint64>(1, qint64(timeoutSeconds * 1000.0));
    process.start();
    // Starting is not running: the time-out counts from the start, so a short one still ends in a kill and its log
    // line, never in a process left behind.
    if (!process.waitForStarted(startLimitMs))
        return std::nullopt;
    QElapsedTimer clock;
    clock.start();
    const qint64 group = process.processId();
    QByteArray output;
    QByteArray errors;
    bool outputCut = false;
    bool errorsCut = false;
    bool finished = false;
    // Both pipes are drained as they fill, so git never blocks on a full pipe.
    while (!finished && clock.elapsed() < limitMs) {
        finished = process.waitForFinished(int(qMin<qint64>(20, qMax<qint64>(1, limitMs - clock.elapsed()))))
            || process.state() == QProcess::NotRunning;
        appendCapped(output, outputCut, process.readAllStandardOutput());
        appendCapped(errors, errorsCut, process.readAllStandardError());
    }
    if (!finished) {
        Logger::info(QStringLiteral("GitDiffService: git timed out after %1s: %2")
                         .arg(secondsText(timeoutSeconds), loggableArguments(allArguments)));
        ::kill(pid_t(-group), SIGKILL);
        process.waitForFinished(2000);
        return std::nullopt;
    }
    appendCapped(output, outputCut, process.readAllStandardOutput());
    appendCapped(errors, errorsCut, process.readAllStandardError());
    if (outputCut)
        output.truncate(utf8Boundary(output, outputLimit));
    if (errorsCut)
        errors.truncate(utf8Boundary(errors, outputLimit));
    CommandResult result;
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = decodeLossy(output);
    result.standardError = decodeLossy(errors);
    result.outputCut = outputCut;
    return result;
}

std::optional<GitDiffService::Context> GitDiffService::context(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const double limit = timeout();
    const QString filePath = canonicalPath(url.toLocalFile());
    const QString folder = QFileInfo(filePath).absolutePath();
    const std::optional<CommandResult> topLevel
        = runGit({QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")}, folder, limit);
    if (!topLevel || topLevel->status != 0)
        return std::nullopt;
    const QString top = topLevel->standardOutput.trimmed();
    if (top.isEmpty())
        return std::nullopt;
    const QString root = canonicalPath(top);
    const QUrl rootURL = QUrl::fromLocalFile(root);
    const QUrl fileURL = QUrl::fromLocalFile(filePath);
    const std::optional<QString> relative = relativePath(root, filePath);
    if (!relative)
        return std::nullopt;

    // status may run the repository's clean filters on a stat-dirty file: every driver the repository names is
    // overridden, and without a trustworthy list status is skipped.
    std::optional<CommandResult> status;
    const std::optional<CommandResult> filters = runGit(
        {QStringLiteral("config"), QStringLiteral("--show-scope"), QStringLiteral("--name-only"),
         QStringLiteral("--get-regexp"), QStringLiteral("^filter\\.")},
        root, limit);
    if (filters && (filters->status == 0 || (filters->status == 1 && filters->standardOutput.isEmpty()))) {
        const QStringList drivers
            = filters->status == 0 ? repositoryFilterDrivers(filters->standardOutput) : QStringList();
        const bool usable = std::none_of(drivers.begin(), drivers.end(),
                                         [](const QString &driver) { return driver.contains(QLatin1Char('=')); });
        if (usable)
            status = runGit({QStringLiteral("status"), QStringLiteral("--porcelain"), QStringLiteral("--"), *relative},
                            root, limit, drivers);
    }
    const std::optional<CommandResult> log
        = runGit({QStringLiteral("log"), QStringLiteral("--follow"), QStringLiteral("--format=%H"), QStringLiteral("-n"),
                  QStringLiteral("2"), QStringLiteral("--"), *relative},
                 root, limit);
    const std::optional<CommandResult> lsFiles = runGit(
        {QStringLiteral("ls-files"), QStringLiteral("--error-unmatch"), QStringLiteral("--"), *relative}, root, limit);
    return makeContext(rootURL, fileURL, status, log, lsFiles);
}

std::optional<GitDiffService::Text> GitDiffService::showFile(const QString &revision, const Context &context)
{
    const std::optional<CommandResult> result
        = runGit({QStringLiteral("show"), QStringLiteral("--no-textconv"), revision + QLatin1Char(':') + context.relativePath},
                 context.rootURL.toLocalFile(), timeout());
    if (!result || result->status != 0)
        return std::nullopt;
    return Text {result->standardOutput, result->outputCut};
}

std::optional<GitDiffService::Text> GitDiffService::readTextFile(const QString &path)
{
    const std::optional<QByteArray> bytes = ContentPages::readRegularFile(path, ContentPages::textSizeLimit);
    if (!bytes)
        return std::nullopt;
    return decodeText(*bytes, ContentPages::textSizeLimit);
}

GitDiffService::Snapshot GitDiffService::makeSnapshot(const Context &context)
{
    const Text working = readTextFile(context.fileURL.toLocalFile()).value_or(Text {});
    return makeSnapshot(context, working, [&context](const QString &revision) { return showFile(revision, context); });
}
