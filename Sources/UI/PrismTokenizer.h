#pragma once

#include "UI/ColouringProtocol.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>

// One coloured run of a line: start column and length (UTF-16 units, as QString indexes) and its token kind.
struct TokenSpan {
    int start = 0;
    int length = 0;
    int kind = 0;
    bool operator==(const TokenSpan &) const = default;
};

// Splits code into coloured runs with Prism, which runs in a helper process (tobrel-colour) owned by this object:
// started on first use (or by start()), with Prism's core loaded, and kept for the texts after; killed when a text
// passes its bound and started again for the next. Blocking, for one thread at a time: call it off the main thread
// (the highlighter takes one from TokenizerPool for each text it colours).
//
// Whatever text reaches it, a tokenization is bounded: a text above `colouredTextLimit` bytes of UTF-8 is not sent at
// all, and a run that passes its budget of processor time or memory, or whose caller gives up on it, ends with its
// helper killed and is reported abandoned. The kernel stands behind the budget: the helper's address space is
// limited, and its processor time for each text too, a little past the budget.
class PrismTokenizer {
public:
    // The largest text that is coloured, in bytes of UTF-8; every view leaves a longer one plain.
    static constexpr qsizetype colouredTextLimit = ColouringProtocol::maxTextUnits;
    static bool isWithinColouredTextLimit(const QString &text);

    // What one tokenization may cost: the helper's processor time, growth of its resident memory over what it was
    // when the text was sent, and a question asked every few milliseconds (on the calling thread) whether the run
    // is still wanted. Processor time, not time on the wall: a busy machine slows a run but does not end it. And
    // the processor time follows what the helper was given: a processor shared with a busy machine's other work does
    // less for each task in a second, so every millisecond the helper waited for one moves the budget back, up to
    // loadAllowance times the budget (allowedProcessorMs), as a video step's quiet limit moves. The wall only guards
    // a helper that stopped working: a run ends once loadAllowance times its budget has passed, and as long as the
    // helper's work and its waits for a processor take together, if those were longer.
    // The usual budget: 5 s of processor time, and 160 MiB (the growth is read every few milliseconds; the address
    // space limit stands behind it). 250 KB of JavaScript or C++ in ordinary lines takes 0.7–0.9 s on a quiet
    // machine, 250 KB of minified JavaScript 2.4 s, and that more than 5 s beside a load of twice the cores: the
    // waits make room for it.
    static constexpr int defaultBudgetMs = 5000;
    static constexpr qint64 defaultBudgetBytes = 160LL * 1024 * 1024;
    static constexpr double loadAllowance = 3.0;
    // The processor time a run with `budgetMs` may take once its helper waited `waitedMs` for a processor.
    static qint64 allowedProcessorMs(int budgetMs, qint64 waitedMs);
    struct Budget {
        int milliseconds = defaultBudgetMs;
        qint64 bytes = defaultBudgetBytes;
        std::function<bool()> cancelled;
    };
    // The address space a helper may map: its libraries and the script engine's reserved mark stack (about 330 MB
    // in all when idle), and the memory of one text within its budget with room to spare.
    static constexpr qint64 addressSpaceBytes = 1024LL * 1024 * 1024;

    // Why the last run gave no colours.
    enum class Stop { none, unwanted, processorTime, memory, wall, helperEnded, noHelper };

    PrismTokenizer();
    ~PrismTokenizer();
    PrismTokenizer(const PrismTokenizer &) = delete;
    PrismTokenizer &operator=(const PrismTokenizer &) = delete;

    // Starts the helper and waits until Prism is loaded in it, unless it runs already; false when it cannot be
    // started or `cancelled` says so first.
    bool start(const std::function<bool()> &cancelled = {});
    bool isRunning() const { return m_pid.load() > 0; }
    // The running helper's process id (0 when none runs; any thread may ask) and its resident memory now.
    qint64 processId() const { return std::max<qint64>(m_pid.load(), 0); }
    qint64 helperResidentBytes() const;

    // Runs per line of `text` (lines split at "\n"); empty lines for a language without a grammar, a text above
    // the limit, or a run abandoned on the default budget.
    QList<QList<TokenSpan>> tokenize(const QString &text, const QString &language);
    // The same within `budget`; nothing when the run was abandoned (lastStop() says why).
    std::optional<QList<QList<TokenSpan>>> tokenize(const QString &text, const QString &language,
                                                    const Budget &budget);
    Stop lastStop() const { return m_lastStop; }
    static QString describe(Stop stop);

    // tobrel-colour beside the program, unless TOBREL_COLOUR_HELPER names another (tests, benchmarks, fuzzing).
    static QString helperExecutable();

private:
    void stopHelper();

    std::atomic<qint64> m_pid {0};
    int m_socket = -1;
    Stop m_lastStop = Stop::none;
};
