#include "desk/BlankPages.h"

#include "kit/Logging.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace desk {

namespace {

bool allZero(const unsigned char* page, size_t bytes) {
    const auto* words = reinterpret_cast<const std::uint64_t*>(page);
    std::uint64_t any = 0;
    // Whole page, no early exit: the loop vectorizes, and a flake's page is mostly zero anyway.
    for (size_t i = 0; i < bytes / sizeof(std::uint64_t); ++i)
        any |= words[i];
    return any == 0;
}

size_t pageBytes() {
    static const size_t bytes = size_t(sysconf(_SC_PAGESIZE));
    return bytes;
}

// More than this share of the pages a sweep freed found in memory again at the next sweep: the picture
// is being drawn all over (snow), and sweeping only trades the pages for faults.
constexpr size_t backOffWhenBackOutOf = 2; // more than 1 in 2

} // namespace

void BlankPages::reset(void* memory, size_t bytes) {
    memory_ = memory;
    bytes_ = bytes;
    since_.start();
    waitMs_ = sweepEveryMs;
    freedLast_.clear();
}

void BlankPages::adjustWait(const std::vector<unsigned char>& resident) {
    size_t freed = 0, back = 0;
    for (size_t i = 0; i < freedLast_.size() && i < resident.size(); ++i) {
        if (!freedLast_[i]) continue;
        ++freed;
        if (resident[i] & 1) ++back;
    }
    if (freed > 0 && back * backOffWhenBackOutOf > freed)
        waitMs_ = std::min(waitMs_ * 2, longestWaitMs);
    else
        waitMs_ = sweepEveryMs;
}

size_t BlankPages::sweep() {
    since_.start();
    if (!memory_ || !usable_) return 0;
    const size_t pages = bytes_ / pageBytes(); // a partial last page is shared with nothing else: left alone
    // Pages never touched are not in memory: reading them to check would bring them in.
    std::vector<unsigned char> resident(pages);
    if (pages == 0 || mincore(memory_, pages * pageBytes(), resident.data()) != 0) return 0;
    adjustWait(resident);
    freedLast_.assign(pages, false);
    return freeRuns(0, resident, nullptr, true);
}

size_t BlankPages::freeIn(size_t first, size_t last, const std::function<bool(size_t page)>& mayFree) {
    if (!memory_ || !usable_) return 0;
    const size_t pages = bytes_ / pageBytes();
    if (first >= pages) return 0;
    last = std::min(last, pages - 1);
    if (last < first) return 0;
    std::vector<unsigned char>& resident = residentIn_;
    resident.resize(last - first + 1);
    auto* base = static_cast<unsigned char*>(memory_);
    if (mincore(base + first * pageBytes(), resident.size() * pageBytes(), resident.data()) != 0) return 0;
    return freeRuns(first, resident, &mayFree, false);
}

size_t BlankPages::freeRuns(size_t first, const std::vector<unsigned char>& resident,
                            const std::function<bool(size_t page)>* mayFree, bool mark) {
    const size_t page = pageBytes();
    auto* base = static_cast<unsigned char*>(memory_);
    const auto blank = [&](size_t i) {
        return (resident[i] & 1) && (!mayFree || (*mayFree)(first + i)) &&
               allZero(base + (first + i) * page, page);
    };
    size_t freed = 0;
    for (size_t i = 0; i < resident.size();) {
        if (!blank(i)) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < resident.size() && blank(end))
            ++end;
        if (madvise(base + (first + i) * page, (end - i) * page, MADV_REMOVE) != 0) {
            usable_ = false;
            qCInfo(logDesk) << "overlay picture: blank pages cannot be freed:" << std::strerror(errno);
            return freed;
        }
        if (mark)
            for (size_t p = i; p < end; ++p)
                freedLast_[first + p] = true;
        freed += end - i;
        i = end;
    }
    return freed;
}

} // namespace desk
