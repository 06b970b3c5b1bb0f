#pragma once

#include "UI/PrismTokenizer.h"

#include <QList>

#include <memory>
#include <mutex>
#include <set>
#include <vector>

// The program's colouring helpers. Each text being coloured has a helper of its own, so a text that keeps its helper
// busy up to its budget makes no other view wait; one more is kept warm (started, Prism loaded) so that a view's
// colouring does not wait for a helper to start. A helper that was killed at its bound is not given back: a new one
// is warmed in its place. Get it with shared(); any thread.
class TokenizerPool {
public:
    static TokenizerPool &shared();

    // Starts a helper in the background unless one is idle or already starting.
    void keepOneWarm();
    // A helper for one text: the warm one, else a new one that its first tokenize() starts. Another is warmed.
    std::unique_ptr<PrismTokenizer> take();
    // A helper back after its text: kept warm while none is, it still runs and its memory stays small (a large
    // text's heap is not kept); ended otherwise.
    void giveBack(std::unique_ptr<PrismTokenizer> tokenizer);
    // Ends the idle helpers and keeps none from now on (the program's end).
    void shutDown();

    // The process ids of the helpers kept warm now, and of those working on a text: tests.
    QList<qint64> idleProcessIds() const;
    QList<qint64> busyProcessIds() const;

    // How many helpers are kept idle, and the resident memory above which one is ended instead.
    static constexpr int warmHelpers = 1;
    static constexpr qint64 keptResidentLimit = 128LL * 1024 * 1024;

private:
    TokenizerPool() = default;
    void addWarm(std::unique_ptr<PrismTokenizer> tokenizer);

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<PrismTokenizer>> m_idle;
    std::set<const PrismTokenizer *> m_lent;
    bool m_warming = false;
    bool m_shutDown = false;
};
