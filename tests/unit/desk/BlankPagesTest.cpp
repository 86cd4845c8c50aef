#include "desk/BlankPages.h"

#include <QImage>
#include <QPainter>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>
#include <vector>

namespace {

const size_t page = size_t(sysconf(_SC_PAGESIZE));
constexpr size_t pages = 8;

// A shared segment as the overlay's picture has, gone when the test lets go of it.
struct Segment {
    Segment() {
        const int id = shmget(IPC_PRIVATE, pages * page, IPC_CREAT | 0600);
        memory = id >= 0 ? static_cast<unsigned char*>(shmat(id, nullptr, 0)) : nullptr;
        if (id >= 0) shmctl(id, IPC_RMID, nullptr);
    }
    ~Segment() {
        if (memory) shmdt(memory);
    }
    std::vector<bool> resident() const {
        std::vector<unsigned char> in(pages);
        EXPECT_EQ(mincore(memory, pages * page, in.data()), 0);
        std::vector<bool> out;
        for (unsigned char c : in)
            out.push_back(c & 1);
        return out;
    }
    // Draws and clears again, as a passing flake does: the page is in memory and holds zeros.
    void touch(size_t first, size_t count) const { std::memset(memory + first * page, 0, count * page); }
    unsigned char* memory = nullptr;
};

TEST(BlankPages, FreesOnlyTouchedPagesThatHoldNothingButZeros) {
    Segment s;
    ASSERT_TRUE(s.memory) << "no SysV shared memory here";
    // 0 and 6 never touched; 1, 4 and 5 written with zeros; 2, 3 and 7 hold a byte at either end.
    for (size_t i : {1, 4, 5})
        std::memset(s.memory + i * page, 0, page);
    s.memory[3 * page - 1] = 7; // last byte of page 2
    s.memory[3 * page] = 9;     // first byte of page 3
    s.memory[8 * page - 1] = 5; // last byte of page 7
    ASSERT_EQ(s.resident(), (std::vector<bool>{false, true, true, true, true, true, false, true}));

    desk::BlankPages blank;
    blank.reset(s.memory, pages * page);
    EXPECT_EQ(blank.sweep(), 3u);
    // Gone from the segment, not only unmapped here (that would free nothing); untouched pages were not
    // read in to be checked.
    EXPECT_EQ(s.resident(), (std::vector<bool>{false, false, true, true, false, false, false, true}));
    EXPECT_EQ(s.memory[3 * page - 1], 7);
    EXPECT_EQ(s.memory[3 * page], 9);
    EXPECT_EQ(s.memory[8 * page - 1], 5);
    // A freed page reads as zeros and takes writes again.
    EXPECT_EQ(s.memory[4 * page + 100], 0);
    s.memory[4 * page + 100] = 3;
    EXPECT_EQ(s.memory[4 * page + 100], 3);
    s.memory[4 * page + 100] = 0;
    EXPECT_EQ(blank.sweep(), 1u) << "page 4, cleared again";
}

// What a frame has just left blank is freed at once: only pages in the range that are in memory, hold
// nothing but zeros and the caller allows (none of the picture's drawn pixels on them).
TEST(BlankPages, FreesInARangeOnlyTouchedBlankPagesItIsAllowedTo) {
    Segment s;
    ASSERT_TRUE(s.memory) << "no SysV shared memory here";
    s.touch(1, 5);
    s.memory[3 * page + 10] = 1; // page 3 holds a pixel
    desk::BlankPages blank;
    blank.reset(s.memory, pages * page);
    EXPECT_EQ(blank.freeIn(0, 4, [](size_t p) { return p != 2; }), 2u) << "pages 1 and 4";
    EXPECT_EQ(s.resident(), (std::vector<bool>{false, false, true, true, false, true, false, false}));
    EXPECT_EQ(s.memory[3 * page + 10], 1);
    EXPECT_EQ(blank.freeIn(5, 100, [](size_t) { return true; }), 1u) << "page 5; nothing past the end";
    EXPECT_EQ(s.resident(), (std::vector<bool>{false, false, true, true, false, false, false, false}));
}

TEST(BlankPages, PictureOverTheSegmentShowsTheSameAfterASweep) {
    Segment s;
    ASSERT_TRUE(s.memory);
    // Rows of 2.5 pages: a flake's trail, cleared again, leaves whole pages of zeros between pixels.
    const int width = int(page * 5 / 2 / 4), height = int(pages * page / (width * 4));
    QImage image(s.memory, width, height, width * 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(10, 0, 3, height), QColor(255, 255, 255, 200)); // every row touched
    painter.fillRect(QRect(10, 0, 3, height - 1), Qt::transparent);        // cleared but the last
    painter.fillRect(QRect(0, 0, 2, 1), QColor(0, 0, 255));
    painter.end();
    const QImage before = image.copy();

    desk::BlankPages blank;
    blank.reset(s.memory, pages * page);
    EXPECT_GT(blank.sweep(), 0u);
    EXPECT_EQ(image, before);
    EXPECT_EQ(qAlpha(image.pixel(11, height - 1)), 200);
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 255));
}

TEST(BlankPages, WaitDoublesWhileMostFreedPagesComeBackAndReturnsWhenTheyStayFree) {
    // Pages 0-3 blank and freed by each sweep; 4-7 hold a pixel and stay in memory, so they must not be
    // counted as come back.
    struct Case {
        size_t touchedAgain; // of the 4 freed
        qint64 waitMs;       // after the sweep, from a wait already doubled twice
    };
    for (const Case& c : {Case{0, 30000}, Case{2, 30000}, Case{3, 240000}, Case{4, 240000}}) {
        SCOPED_TRACE(c.touchedAgain);
        Segment s;
        ASSERT_TRUE(s.memory);
        for (size_t i = 4; i < pages; ++i)
            s.memory[i * page + 10] = 1;
        desk::BlankPages blank;
        blank.reset(s.memory, pages * page);
        EXPECT_EQ(blank.waitMs(), desk::BlankPages::sweepEveryMs);
        s.touch(0, 4);
        EXPECT_EQ(blank.sweep(), 4u);
        EXPECT_EQ(blank.waitMs(), 30000) << "nothing freed before";
        for (qint64 wait : {60000, 120000}) {
            s.touch(0, 4);
            EXPECT_EQ(blank.sweep(), 4u);
            EXPECT_EQ(blank.waitMs(), wait);
        }
        s.touch(0, c.touchedAgain);
        EXPECT_EQ(blank.sweep(), c.touchedAgain);
        EXPECT_EQ(blank.waitMs(), c.waitMs);
    }
}

TEST(BlankPages, WaitStopsGrowingAtTheLongest) {
    Segment s;
    ASSERT_TRUE(s.memory);
    desk::BlankPages blank;
    blank.reset(s.memory, pages * page);
    std::vector<qint64> waits;
    for (int sweep = 0; sweep < 7; ++sweep) {
        s.touch(0, pages);
        EXPECT_EQ(blank.sweep(), pages);
        waits.push_back(blank.waitMs());
    }
    EXPECT_EQ(waits, (std::vector<qint64>{30000, 60000, 120000, 240000, 480000, 480000, 480000}));
    EXPECT_EQ(desk::BlankPages::longestWaitMs, 480000);
    // A new picture starts over.
    blank.reset(s.memory, pages * page);
    EXPECT_EQ(blank.waitMs(), 30000);
    s.touch(0, pages);
    blank.sweep();
    EXPECT_EQ(blank.waitMs(), 30000);
}

TEST(BlankPages, PrivateMemoryIsLeftAsItIsAndNotSweptAgain) {
    void* mapped = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* memory = static_cast<unsigned char*>(mapped);
    std::memset(memory, 0, pages * page);
    memory[page + 1] = 42;

    desk::BlankPages blank;
    blank.reset(memory, pages * page);
    EXPECT_EQ(blank.sweep(), 0u);
    EXPECT_EQ(memory[page + 1], 42);
    EXPECT_FALSE(blank.due());
    munmap(mapped, pages * page);
}

} // namespace
