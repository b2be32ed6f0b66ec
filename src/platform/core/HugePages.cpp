#include "platform/core/HugePages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace quillmar {

void adviseHugePages(void* data, std::size_t bytes) {
    if (!data || bytes < freshlyMappedBufferSize) {
        return;
    }
    static const auto pageSize = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto address = reinterpret_cast<std::uintptr_t>(data);
    // Whole pages around the buffer: malloc maps a buffer this large on its
    // own, so these are exactly its mapping, and advising all of it keeps
    // the mapping in one piece, which realloc needs to grow it in place.
    const std::uintptr_t first = address & ~(pageSize - 1);
    const std::uintptr_t last = (address + bytes + pageSize - 1) & ~(pageSize - 1);
    // Failure only means small pages, as without the advice.
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

} // namespace quillmar
