#pragma once

#include <QElapsedTimer>
#include <cstddef>
#include <functional>
#include <vector>

namespace desk {

// Gives the pages of a shared picture that hold only transparent pixels back to the system. A row of a
// full-screen picture is two pages, so a snowflake falling down the screen touches a page on every row
// it passes, and the memory the overlay holds grows to all of the picture although a moment's flakes
// cover a few hundred rows. A page of zero bytes reads the same once freed (a new page is zeroed), so
// freeing it changes nothing either side sees; the next drawing there takes a page again.
class BlankPages {
public:
    // The wait between sweeps while they pay, in milliseconds. Seldom: falling snow touches every row of
    // the picture within seconds, and each page freed under it is taken again at the cost of a fault
    // (sweeping every 2 s cost a snowy sky half a percent of a core and saved nothing).
    static constexpr qint64 sweepEveryMs = 30000;
    // While most of what a sweep frees is back by the next one (snow), the wait doubles up to this: a
    // sweep and the faults after it cost ~16 ms of a snowy sky and free nothing that stays free, and
    // snow that stops is still noticed within minutes.
    static constexpr qint64 longestWaitMs = qint64{8} * 60 * 1000;

    // The memory to sweep: shared memory (a SysV segment or a shared mapping), page aligned.
    void reset(void* memory, size_t bytes);
    // True when the last sweep (or reset()) was at least waitMs() ago.
    bool due() const { return memory_ && usable_ && since_.elapsed() >= waitMs_; }
    // The wait before the next sweep, in milliseconds: sweepEveryMs, longer while freed pages come back.
    qint64 waitMs() const { return waitMs_; }
    // Frees the pages that are in memory and hold only zero bytes; returns how many. Memory that cannot
    // be freed this way (private memory) is left as it is, with one log line, and never swept again.
    size_t sweep();
    // Frees the pages from `first` to `last` (page indices, inclusive; a partial last page never) that are
    // in memory, hold only zero bytes and `mayFree` allows; returns how many. For what a frame has just
    // left blank: pages of it never touched are not brought in to be checked.
    size_t freeIn(size_t first, size_t last, const std::function<bool(size_t page)>& mayFree);

private:
    // Frees the runs of pages from `first` on that `resident` (from `first`) shows in memory, that hold
    // only zeros and that `mayFree` (when set) allows; with `mark`, notes them in freedLast_.
    size_t freeRuns(size_t first, const std::vector<unsigned char>& resident,
                    const std::function<bool(size_t page)>* mayFree, bool mark);
    // Sets the next wait from how many of the pages the last sweep freed are in memory again.
    void adjustWait(const std::vector<unsigned char>& resident);

    void* memory_ = nullptr;
    size_t bytes_ = 0;
    bool usable_ = true;
    QElapsedTimer since_;
    qint64 waitMs_ = sweepEveryMs;
    std::vector<bool> freedLast_;           // by page: freed by the last sweep
    std::vector<unsigned char> residentIn_; // freeIn()'s, kept between calls
};

} // namespace desk
