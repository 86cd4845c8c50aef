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
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t pages = bytes_ / page; // a partial last page is shared with nothing else: left alone
    // Pages never touched are not in memory: reading them to check would bring them in.
    std::vector<unsigned char> resident(pages);
    if (pages == 0 || mincore(memory_, pages * page, resident.data()) != 0) return 0;
    adjustWait(resident);
    freedLast_.assign(pages, false);
    auto* base = static_cast<unsigned char*>(memory_);
    size_t freed = 0;
    for (size_t i = 0; i < pages;) {
        if (!(resident[i] & 1) || !allZero(base + i * page, page)) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < pages && (resident[end] & 1) && allZero(base + end * page, page))
            ++end;
        if (madvise(base + i * page, (end - i) * page, MADV_REMOVE) != 0) {
            usable_ = false;
            qCInfo(logDesk) << "overlay picture: blank pages cannot be freed:" << std::strerror(errno);
            return freed;
        }
        for (size_t p = i; p < end; ++p)
            freedLast_[p] = true;
        freed += end - i;
        i = end;
    }
    return freed;
}

} // namespace desk
