// Helper threads started once and kept: a job is a function every thread runs until it finds
// nothing more to take.
#include "helperthreads.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace velkora::search {

namespace {

class Helpers
{
public:
    static Helpers &instance()
    {
        // Never destroyed: the threads wait for work until the process ends.
        static Helpers *helpers = new Helpers;
        return *helpers;
    }

    // Lends the helpers to `work` unless another job has them.
    bool lend(const std::function<void()> *work)
    {
        if (m_count == 0 || !m_lending.try_lock())
            return false;
        const std::lock_guard lock(m_mutex);
        m_work = work;
        m_running = m_count;
        ++m_generation;
        m_wake.notify_all();
        return true;
    }

    void waitAndRelease()
    {
        {
            std::unique_lock lock(m_mutex);
            m_done.wait(lock, [&] { return m_running == 0; });
            m_work = nullptr;
        }
        m_lending.unlock();
    }

private:
    Helpers()
        : m_count(std::clamp(int(std::thread::hardware_concurrency()) - 1, 0, 3))
    {
        for (int i = 0; i < m_count; ++i)
            std::thread([this] { serve(); }).detach();
    }

    void serve()
    {
        unsigned seen = 0;
        for (;;) {
            const std::function<void()> *work = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_generation != seen; });
                seen = m_generation;
                work = m_work;
            }
            (*work)();
            const std::lock_guard lock(m_mutex);
            if (--m_running == 0)
                m_done.notify_all();
        }
    }

    const int m_count;
    std::mutex m_lending; // held by the job the helpers are lent to
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    const std::function<void()> *m_work = nullptr;
    unsigned m_generation = 0;
    int m_running = 0;
};

} // namespace

HelperThreads::HelperThreads(std::function<void()> work)
    : m_work(std::move(work))
{
    m_lent = Helpers::instance().lend(&m_work);
}

HelperThreads::~HelperThreads()
{
    finish();
}

void HelperThreads::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_work();
    if (m_lent)
        Helpers::instance().waitAndRelease();
}

} // namespace velkora::search
