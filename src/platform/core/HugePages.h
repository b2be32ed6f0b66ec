#pragma once

#include <QList>
#include <cstddef>

namespace quillmar {

// Buffers at least this large are mapped fresh by malloc for every allocation
// (it is glibc's largest automatic mmap threshold), so every page of them
// faults when it is first written: tens of microseconds each on a virtual
// machine, which for a list of hundreds of megabytes costs more than filling
// it.
inline constexpr std::size_t freshlyMappedBufferSize = std::size_t(32) << 20;

// Asks the kernel to back the whole pages of a buffer that is about to be
// filled with huge pages, so that it faults once per 2 MB instead of once per
// 4 KB. Only an advice: nothing changes where transparent huge pages are
// switched off, and a buffer below freshlyMappedBufferSize is left alone
// (malloc reuses such memory, and advising the heap would split it).
void adviseHugePages(void* data, std::size_t bytes);

// Reserves room for capacity entries in an empty list and, when that room is
// large, advises huge pages for it.
template <typename T> void reserveWithHugePages(QList<T>& list, qsizetype capacity) {
    list.reserve(capacity);
    adviseHugePages(list.data(), std::size_t(list.capacity()) * sizeof(T));
}

} // namespace quillmar
