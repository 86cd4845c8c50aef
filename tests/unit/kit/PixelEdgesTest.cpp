#include "kit/PixelEdges.h"

#include <gtest/gtest.h>

using namespace kit;

// The first rectangle sharing a pixel, whether it sits in a group of four or in the tail after them,
// with edges that touch but do not overlap counted apart, and after one is removed by the last.
TEST(KitPixelEdges, FindsTheFirstRectangleSharingAPixel) {
    PixelEdges edges;
    EXPECT_EQ(edges.firstMeeting(QRect(0, 0, 5, 5)), -1);
    const std::vector<QRect> rects = {
        QRect(0, 0, 10, 10),   QRect(20, 0, 10, 10), QRect(40, 0, 10, 10),  QRect(0, 20, 10, 10),
        QRect(20, 20, 10, 10), QRect(40, 20, 3, 3),  QRect(60, 60, 10, 10),
    };
    for (const QRect& r : rects)
        edges.add(r);
    const struct {
        QRect probe;
        int first;
    } cases[] = {
        {QRect(5, 5, 1, 1), 0},      {QRect(10, 0, 10, 10), -1}, // between the first two, touching neither
        {QRect(9, 9, 12, 12), 0},    {QRect(29, 29, 20, 1), 4},  {QRect(42, 22, 10, 10), 5},
        {QRect(69, 69, 5, 5), 6},    {QRect(0, 30, 80, 5), -1},  {QRect(-50, -50, 200, 200), 0},
        {QRect(30, 10, 10, 10), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(edges.firstMeeting(c.probe), c.first) << c.probe.x() << "," << c.probe.y();
    edges.removeByLast(1); // the last (60, 60) takes its place
    EXPECT_EQ(edges.firstMeeting(QRect(65, 65, 1, 1)), 1);
    EXPECT_EQ(edges.firstMeeting(QRect(25, 5, 1, 1)), -1);
    edges.clear();
    EXPECT_EQ(edges.firstMeeting(QRect(5, 5, 1, 1)), -1);
}
