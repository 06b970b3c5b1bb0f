#include "Platform/HelperProcess.h"

#include "Platform/CStringList.h"

#include <QFile>
#include <QFileInfo>

#include <vector>

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOBREL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TOBREL_ADDRESS_SANITIZER 1
#endif

namespace HelperProcess {

std::optional<Started> start(const QString &program, const QStringList &arguments,
    std::optional<qint64> addressSpaceBytes, Failure *failure)
{
    const auto fail = [failure](const QString &reason) -> std::optional<Started> {
        if (failure)
            failure->reason = reason;
        return std::nullopt;
    };
    if (!QFileInfo(program).isExecutable())
        return fail(QStringLiteral("no helper at ") + program);
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return fail(QStringLiteral("no socket pair for the helper"));
    std::vector<QByteArray> encoded {QFile::encodeName(program)};
    for (const QString &argument : arguments)
        encoded.push_back(argument.toLocal8Bit());
    const CStringList argv(std::move(encoded));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv.data()[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        return fail(QStringLiteral("the helper did not start"));
    }
#ifndef TOBREL_ADDRESS_SANITIZER
    if (addressSpaceBytes) {
        const rlimit limit {rlim_t(*addressSpaceBytes), rlim_t(*addressSpaceBytes)};
        if (::prlimit(child, RLIMIT_AS, &limit, nullptr) != 0) {
            kill(child);
            ::close(ends[0]);
            return fail(QStringLiteral("the helper's memory could not be limited"));
        }
    }
#endif
    return Started {child, ends[0]};
}

void kill(qint64 pid)
{
    if (pid <= 0)
        return;
    ::kill(pid_t(pid), SIGKILL);
    while (::waitpid(pid_t(pid), nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace HelperProcess
