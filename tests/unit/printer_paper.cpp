// The simulated printer's paper: dots kept at one bit each, what reads them
// back, and what a long receipt costs in memory.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Simulator/Printer/PrinterWire.h"
#include "Simulator/Printer/Receipt.h"
#include "Simulator/Printer/ReceiptRenderer.h"
#include "tests/support/Sanitizers.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(PrinterPaper, DotsReadBackPackedAndClipped) {
    sim::Paper paper(21);  // a last byte of 5 dots
    EXPECT_EQ(paper.stride(), 3);
    paper.set(0, 2);
    paper.set(20, 2);
    paper.set(21, 2);  // past the width
    paper.set(-1, 2);
    const std::uint8_t dots[] = {1, 0, 1, 1, 0, 0, 0, 0, 0, 1};
    EXPECT_TRUE(paper.draw(4, 15, dots, 10));  // 15, 17, 18 on the paper; 24 past it
    EXPECT_TRUE(paper.draw(4, -2, dots, 4));   // 0 and 1 (dots 2 and 3)
    EXPECT_FALSE(paper.draw(-1, 0, dots, 4));
    EXPECT_FALSE(paper.draw(sim::Paper::kMaxRows, 0, dots, 4));
    EXPECT_EQ(paper.height(), 5);

    EXPECT_TRUE(paper.row(0).empty()) << "a blank row holds nothing";
    EXPECT_TRUE(paper.row(3).empty());
    EXPECT_EQ(Bytes(paper.row(2).begin(), paper.row(2).end()), (Bytes{0x80, 0x00, 0x08}));
    EXPECT_EQ(Bytes(paper.row(4).begin(), paper.row(4).end()), (Bytes{0xC0, 0x01, 0x60}));
    for (int x : {0, 20}) EXPECT_TRUE(paper.black(x, 2)) << x;
    for (int x : {1, 19, 21, -1}) EXPECT_FALSE(paper.black(x, 2)) << x;
    for (int x : {0, 1, 15, 17, 18}) EXPECT_TRUE(paper.black(x, 4)) << x;
    for (int x : {2, 16, 19, 20}) EXPECT_FALSE(paper.black(x, 4)) << x;
    EXPECT_FALSE(paper.black(0, 5)) << "below the paper";

    // Rows drawn far apart, over more than one block of rows.
    paper.set(3, sim::Paper::kBlockRows + 7);
    paper.set(4, 2);
    EXPECT_TRUE(paper.black(3, sim::Paper::kBlockRows + 7));
    EXPECT_EQ(Bytes(paper.row(2).begin(), paper.row(2).end()), (Bytes{0x88, 0x00, 0x08}));
    paper.clear(8);
    EXPECT_EQ(paper.height(), 0);
    EXPECT_EQ(paper.stride(), 1);
}

// Blocks the printer has moved past are kept deflated; they read back as
// they were drawn, and drawing on one again still works.
TEST(PrinterPaper, FinishedBlocksReadBackAndTakeMoreDots) {
    constexpr int kRows = sim::Paper::kBlockRows;
    sim::Paper paper(608);
    const std::uint8_t dots[] = {1, 1, 0, 1};
    for (int y = 0; y < 3 * kRows; y += 3) paper.draw(y, y % 600, dots, 4);
    const std::size_t plain = paper.storedBytes();
    paper.finish(2 * kRows + 5);  // blocks 0 and 1; block 2 stays plain
    EXPECT_LT(paper.storedBytes(), plain / 2) << "two of three blocks deflated";
    for (int y : {0, 1, 3, kRows - 1, kRows + 2, 2 * kRows + 1, 3 * kRows - 1}) {
        const bool drawn = y % 3 == 0;
        EXPECT_EQ(paper.row(y).empty(), !drawn) << y;
        if (!drawn) continue;
        const int x = y % 600;
        EXPECT_TRUE(paper.black(x, y) && paper.black(x + 1, y) && !paper.black(x + 2, y) && paper.black(x + 3, y)) << y;
        EXPECT_FALSE(paper.black(x + 4, y)) << y;
    }
    paper.set(607, 3);
    paper.set(1, 2);  // a blank row of a deflated block
    EXPECT_TRUE(paper.black(607, 3) && paper.black(3, 3) && paper.black(1, 2));
    paper.finish(3 * kRows);
    EXPECT_TRUE(paper.black(607, 3) && paper.black(1, 2) && paper.black((3 * kRows - 3) % 600, 3 * kRows - 3));
    EXPECT_EQ(paper.height(), 3 * kRows - 2);
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// 20 000 lines of 576 dots on the 608-dot paper: about 200 MB of paper at a
// byte a dot, some 30 MB at a bit.
TEST(PrinterPaper, ALongReceiptCostsABitADot) {
    SKIP_MEMORY_TEST_UNDER_SANITIZER();
    Bytes line = {0x1B, 0x21, 0x00};
    for (int i = 0; i < 48; ++i) line.push_back(i % 2 ? 'W' : 'M');
    line.push_back(0x0A);
    sim::CommandReader reader;
    sim::ReceiptRenderer renderer;
    const long before = peakKilobytes();
    for (int i = 0; i < 20000; ++i)
        for (const auto& command : reader.feed(line)) renderer.apply(command);
    const sim::Receipt receipt = renderer.take();
    const long grown = peakKilobytes() - before;
    ASSERT_EQ(receipt.lines.size(), 20000u);
    EXPECT_EQ(receipt.lines.back().text().size(), 48u);
    EXPECT_TRUE(receipt.paper.black(receipt.paper.width() / 2, receipt.lines.back().top + 12) ||
                receipt.paper.black(receipt.paper.width() / 2 + 1, receipt.lines.back().top + 12));
    std::printf("%ld MB for the receipt\n", grown / 1024);
    EXPECT_LT(grown, 80 * 1024);
}

}  // namespace
