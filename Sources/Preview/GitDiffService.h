#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// What the content panel's git comparison needs of /usr/bin/git: the repository context of a file (its top-level
// folder, status line, two latest commits, whether it is tracked) and the two texts to compare. Every run is
// hardened against the repository's own configuration: no hooks, fsmonitor, filters, text conversions, signature
// programs, pagers or transports run, and pathspecs are literal. The pure part (arguments, parsing, the snapshot
// table) is separate from the runs, which block their thread for at most timeout seconds each and are made on
// Dispatch::background only.
class GitDiffService {
public:
    GitDiffService() = delete;

    struct CommandResult {
        int status = -1;
        QString standardOutput, standardError;
        // The output went past outputLimit; standardOutput holds its first outputLimit bytes.
        bool outputCut = false;
    };
    struct Context {
        QUrl rootURL, fileURL;
        QString relativePath, statusLine;
        QStringList history;
        bool isTracked = false;
    };
    struct Snapshot {
        QUrl fileURL, rootURL;
        QString relativePath, beforeTitle, afterTitle, beforeText, afterText, summary;
    };
    // A text at a revision or in the working tree, and whether it was cut at ContentPages::textSizeLimit.
    struct Text {
        QString text;
        bool cut = false;
    };

    // The whole argument list of one run: the hardening options, the filter overrides for each named driver, then
    // the command.
    static QStringList arguments(const QStringList &command, const QStringList &filterDrivers = {});
    // The filter drivers of "config --show-scope --name-only --get-regexp ^filter\." output, scopes local and
    // worktree only, in order, each once.
    static QStringList repositoryFilterDrivers(const QString &configListing);
    static std::optional<Context> makeContext(const QUrl &rootURL, const QUrl &fileURL,
                                              const std::optional<CommandResult> &status,
                                              const std::optional<CommandResult> &log,
                                              const std::optional<CommandResult> &lsFiles);
    static Snapshot makeSnapshot(const Context &context, const QString &workingText,
                                 const std::function<std::optional<QString>(const QString &revision)> &versionAt);
    // The same, and a cut side is named in the summary.
    static Snapshot makeSnapshot(const Context &context, const Text &workingText,
                                 const std::function<std::optional<Text>(const QString &revision)> &versionAt);
    // The file's path below the top-level folder ("" for the folder itself); nothing outside it.
    static std::optional<QString> relativePath(const QString &rootPath, const QString &filePath);
    // UTF-8, else UTF-16 with its byte order mark, else UTF-8 with U+FFFD for bad sequences; cut at a character.
    static Text decodeText(QByteArray bytes, qint64 limit);

    // Runs git in `folder`: nothing when it cannot start or runs past `timeout` seconds (then its process group is
    // killed and the time-out logged without paths).
    static std::optional<CommandResult> runGit(const QStringList &command, const QString &folder,
                                               double timeout = defaultTimeout,
                                               const QStringList &filterDrivers = {});
    // The repository context of a file, or nothing (not a local file, no repository, ignored or unknown).
    static std::optional<Context> context(const QUrl &fileURL);
    static std::optional<Text> showFile(const QString &revision, const Context &context);
    static std::optional<Text> readTextFile(const QString &path);
    static Snapshot makeSnapshot(const Context &context);

    // The program and the time-out of every run; tests may point them elsewhere.
    static QString program();
    static void setProgram(const QString &path);
    static double timeout();

    static constexpr double defaultTimeout = 5.0;
};
