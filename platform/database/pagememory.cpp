// One region for the engine's page caches.
#include "pagememory.h"

#include <sqlcipher/sqlite3.h>

#include <sys/mman.h>

#include <cstddef>
#include <mutex>

namespace velkora::database {

namespace {

// A slot holds a 4 KB page with the engine's own record of it (4,368 bytes for the book's pages);
// smaller pages fit too. 16,384 slots are about four connections' caches at their limit.
constexpr std::size_t SlotBytes = 4096 + 512;
constexpr std::size_t Slots = 16384;

void prepare()
{
    const std::size_t bytes = SlotBytes * Slots;
    void *region = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED)
        return;
    // Only a hint: without large pages the region is ordinary memory, touched as it is used.
    madvise(region, bytes, MADV_HUGEPAGE);
    // Refused once the engine has started (something used it first): the caches stay on the heap.
    if (sqlite3_config(SQLITE_CONFIG_PAGECACHE, region, int(SlotBytes), int(Slots)) != SQLITE_OK)
        munmap(region, bytes);
}

} // namespace

void preparePageMemory()
{
    static std::once_flag once;
    std::call_once(once, prepare);
}

} // namespace velkora::database
