// A few threads kept for the whole run, which lend the search's work the other cores.
#pragma once

#include <functional>

namespace velkora::search {

// Runs `work` on the program's helper threads (one fewer than the cores, at most three) from now
// on; finish() runs it on the calling thread too and returns when every helper has returned from
// it. `work` takes its pieces from counters of its own, so the calling thread alone would do it all:
// when another thread's work holds the helpers, this one is simply not lent them. The helpers are
// the same threads each time, so what a thread remembers (the forms of words, a tokenizer's terms)
// serves the next work too.
class HelperThreads
{
public:
    explicit HelperThreads(std::function<void()> work);
    ~HelperThreads();
    HelperThreads(const HelperThreads &) = delete;
    HelperThreads &operator=(const HelperThreads &) = delete;

    void finish();

private:
    std::function<void()> m_work;
    bool m_lent = false;
    bool m_finished = false;
};

} // namespace velkora::search
