#include "UI/PrismTokenizer.h"

#include "Core/Logger.h"
#include "Platform/HelperProcess.h"
#include "Platform/SpawnedCommand.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using Stop = PrismTokenizer::Stop;

// How often a run looks at its helper's processor time, memory and wall time, and asks whether it is still wanted.
constexpr int lookIntervalMs = 20;
// A start that takes longer than this on the wall (Prism's core loads in a few hundred milliseconds) is given up.
constexpr int startAllowanceMs = 30000;

qint64 residentBytesOf(qint64 pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/statm", static_cast<long long>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buffer[128];
    const ssize_t count = ::read(fd, buffer, sizeof(buffer) - 1);
    ::close(fd);
    if (count <= 0)
        return 0;
    buffer[count] = 0;
    // "size resident shared …" in pages.
    const char *field = std::strchr(buffer, ' ');
    return field ? std::strtoll(field + 1, nullptr, 10) * ::sysconf(_SC_PAGESIZE) : 0;
}

// Moves `size` bytes to or from the helper. Between the steps, every lookIntervalMs, `look` says whether to stop.
Stop transfer(int fd, bool sending, char *bytes, size_t size, const std::function<Stop()> &look)
{
    Clock::time_point lookedAt = Clock::now();
    while (size > 0) {
        if (Clock::now() - lookedAt >= std::chrono::milliseconds(lookIntervalMs)) {
            lookedAt = Clock::now();
            if (const Stop stop = look(); stop != Stop::none)
                return stop;
        }
        pollfd wait {fd, short(sending ? POLLOUT : POLLIN), 0};
        const int ready = ::poll(&wait, 1, lookIntervalMs);
        if (ready < 0 && errno != EINTR)
            return Stop::helperEnded;
        if (ready <= 0)
            continue;
        if (!(wait.revents & (sending ? POLLOUT : POLLIN)))
            return Stop::helperEnded;
        const ssize_t n = sending ? ::send(fd, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                                  : ::recv(fd, bytes, size, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            return Stop::helperEnded;
        bytes += n;
        size -= size_t(n);
    }
    return Stop::none;
}

// The kernel's bound behind a run's budget: the helper is killed (SIGXCPU) once its processor time passes what it
// had used before the run, the most the budget may grow to and a second of slack. Only the soft limit moves; the
// hard one stays as it was.
void limitProcessorTime(qint64 pid, qint64 usedMs, int budgetMs)
{
    rlimit current {};
    if (::prlimit(pid_t(pid), RLIMIT_CPU, nullptr, &current) != 0)
        return;
    rlim_t seconds = rlim_t((usedMs + qint64(budgetMs)) / 1000 + 2);
    if (current.rlim_max != RLIM_INFINITY)
        seconds = std::min(seconds, current.rlim_max);
    const rlimit limit {seconds, current.rlim_max};
    ::prlimit(pid_t(pid), RLIMIT_CPU, &limit, nullptr);
}

} // namespace

qint64 PrismTokenizer::allowedProcessorMs(int budgetMs, qint64 waitedMs)
{
    return std::min<qint64>(budgetMs + std::max<qint64>(waitedMs, 0), qint64(budgetMs * loadAllowance));
}

bool PrismTokenizer::isWithinColouredTextLimit(const QString &text)
{
    // A UTF-8 form is never shorter than the UTF-16 one: only a text that may fit is measured.
    return text.size() <= colouredTextLimit && text.toUtf8().size() <= colouredTextLimit;
}

QString PrismTokenizer::helperExecutable()
{
    const QString named = qEnvironmentVariable("TOBREL_COLOUR_HELPER");
    return named.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/tobrel-colour") : named;
}

QString PrismTokenizer::describe(Stop stop)
{
    switch (stop) {
    case Stop::none:
        return QStringLiteral("coloured");
    case Stop::unwanted:
        return QStringLiteral("no longer wanted");
    case Stop::processorTime:
        return QStringLiteral("passed its budget of processor time");
    case Stop::memory:
        return QStringLiteral("passed its budget of memory");
    case Stop::wall:
        return QStringLiteral("passed its budget: the helper stopped working");
    case Stop::helperEnded:
        return QStringLiteral("the colouring helper ended");
    case Stop::noHelper:
        return QStringLiteral("the colouring helper could not be started");
    }
    return {};
}

PrismTokenizer::PrismTokenizer() = default;

PrismTokenizer::~PrismTokenizer()
{
    // Between texts: the helper is doing nothing (a text stopped midway already ended it).
    if (const qint64 pid = m_pid.exchange(0); pid > 0)
        HelperProcess::endIdle({{pid, m_socket}});
    else if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
}

void PrismTokenizer::stopHelper()
{
    if (const qint64 pid = m_pid.exchange(0); pid > 0)
        HelperProcess::kill(pid);
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
}

qint64 PrismTokenizer::helperResidentBytes() const
{
    return m_pid > 0 ? residentBytesOf(m_pid) : 0;
}

bool PrismTokenizer::start(const std::function<bool()> &cancelled)
{
    if (m_pid > 0)
        return true;
    HelperProcess::Failure failure;
    const std::optional<HelperProcess::Started> started
        = HelperProcess::start(helperExecutable(), {}, addressSpaceBytes, &failure);
    if (!started) {
        Logger::error(QStringLiteral("PrismTokenizer: ") + failure.reason);
        return false;
    }
    m_socket = started->socket;
    m_pid = started->pid;
    const auto startedAt = Clock::now();
    uint32_t ready = 0;
    const Stop stop = transfer(m_socket, false, reinterpret_cast<char *>(&ready), sizeof ready, [&] {
        if (cancelled && cancelled())
            return Stop::unwanted;
        return Clock::now() - startedAt > std::chrono::milliseconds(startAllowanceMs) ? Stop::wall : Stop::none;
    });
    if (stop != Stop::none || ready != ColouringProtocol::readyMessage) {
        if (stop != Stop::unwanted)
            Logger::error(QStringLiteral("PrismTokenizer: the colouring helper did not start"));
        stopHelper();
        return false;
    }
    return true;
}

QList<QList<TokenSpan>> PrismTokenizer::tokenize(const QString &text, const QString &language)
{
    auto lines = tokenize(text, language, Budget());
    return lines ? *lines : QList<QList<TokenSpan>>(text.count(QLatin1Char('\n')) + 1);
}

std::optional<QList<QList<TokenSpan>>> PrismTokenizer::tokenize(const QString &text, const QString &language,
                                                                const Budget &budget)
{
    using namespace ColouringProtocol;
    m_lastStop = Stop::none;
    const qsizetype lineCount = text.count(QLatin1Char('\n')) + 1;
    QList<QList<TokenSpan>> lines(lineCount);
    const QByteArray name = language.trimmed().toUtf8();
    if (name.isEmpty() || name.size() > qsizetype(maxLanguageBytes) || !isWithinColouredTextLimit(text))
        return lines;
    const auto abandon = [this](Stop stop) -> std::optional<QList<QList<TokenSpan>>> {
        // Stopped somewhere inside Prism (or on its way there): the helper goes, the next run starts another.
        stopHelper();
        m_lastStop = stop;
        return std::nullopt;
    };
    if (!start(budget.cancelled))
        return abandon(budget.cancelled && budget.cancelled() ? Stop::unwanted : Stop::noHelper);

    const qint64 startMs = SpawnedCommand::processorTimeMs(m_pid);
    const qint64 startWaitMs = std::max<qint64>(0, SpawnedCommand::processorWaitMs(m_pid));
    const qint64 startResident = residentBytesOf(m_pid);
    const auto startedAt = Clock::now();
    const qint64 mostMs = qint64(budget.milliseconds * loadAllowance);
    limitProcessorTime(m_pid, startMs, int(mostMs));
    const auto look = [&]() -> Stop {
        if (budget.cancelled && budget.cancelled())
            return Stop::unwanted;
        const qint64 usedMs = SpawnedCommand::processorTimeMs(m_pid);
        if (usedMs < 0)
            return Stop::helperEnded;
        const qint64 waitedMs = std::max<qint64>(0, SpawnedCommand::processorWaitMs(m_pid) - startWaitMs);
        if (usedMs - startMs > allowedProcessorMs(budget.milliseconds, waitedMs))
            return Stop::processorTime;
        const qint64 resident = residentBytesOf(m_pid);
        if (startResident > 0 && resident - startResident > budget.bytes)
            return Stop::memory;
        // A helper that works is ended by its processor time; the wall only catches one that stopped working: it
        // passes what the helper's work and its waits for a processor take together.
        const qint64 wallMs
            = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - startedAt).count();
        const qint64 allowanceMs
            = std::max<qint64>(mostMs, allowedProcessorMs(budget.milliseconds, waitedMs) + waitedMs);
        return wallMs > allowanceMs ? Stop::wall : Stop::none;
    };

    ColouringRequest request;
    request.languageBytes = uint32_t(name.size());
    request.textUnits = uint32_t(text.size());
    QByteArray message(reinterpret_cast<const char *>(&request), sizeof request);
    message.append(name);
    message.append(reinterpret_cast<const char *>(text.constData()), text.size() * qsizetype(sizeof(char16_t)));
    ColouringAnswer answer;
    Stop stop = transfer(m_socket, true, message.data(), size_t(message.size()), look);
    if (stop == Stop::none)
        stop = transfer(m_socket, false, reinterpret_cast<char *>(&answer), sizeof answer, look);
    if (stop == Stop::none && (answer.status > failed || answer.spanCount > request.textUnits))
        stop = Stop::helperEnded;
    QList<ColouredSpan> spans;
    if (stop == Stop::none && answer.spanCount > 0) {
        spans.resize(qsizetype(answer.spanCount));
        stop = transfer(m_socket, false, reinterpret_cast<char *>(spans.data()),
                        sizeof(ColouredSpan) * answer.spanCount, look);
    }
    if (stop != Stop::none)
        return abandon(stop);
    if (answer.status != ok)
        return lines;

    // The helper has read a hostile text: its answer is checked before it is used. Runs come in order, do not
    // overlap, lie within the text and name a colour; an answer that breaks that ends the helper.
    quint64 previousEnd = 0;
    for (const ColouredSpan &span : std::as_const(spans)) {
        if (span.length == 0 || span.position < previousEnd || quint64(span.position) + span.length > request.textUnits
            || span.kind <= uint32_t(TokenKind::Plain) || span.kind > uint32_t(TokenKind::Purple))
            return abandon(Stop::helperEnded);
        previousEnd = quint64(span.position) + span.length;
    }
    // Line starts, to turn text positions into (line, column).
    QList<int> starts{0};
    for (int i = 0; i < text.size(); ++i)
        if (text.at(i) == QLatin1Char('\n'))
            starts.append(i + 1);
    int line = 0;
    for (const ColouredSpan &span : std::as_const(spans)) {
        int position = int(span.position);
        int length = int(span.length);
        // A run may go over several lines (a block comment): cut it at each line break.
        while (length > 0) {
            while (line + 1 < starts.size() && starts[line + 1] <= position)
                ++line;
            const int lineEnd = line + 1 < starts.size() ? starts[line + 1] - 1 : int(text.size());
            const int piece = std::min(length, lineEnd - position);
            if (piece > 0)
                lines[line].append({position - starts[line], piece, int(span.kind)});
            const int consumed = std::max(piece, 0) + 1; // the line break itself
            position += consumed;
            length -= consumed;
        }
    }
    return lines;
}
