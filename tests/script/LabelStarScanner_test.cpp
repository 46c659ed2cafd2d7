// The label scan notes the first carriage return, and a scan cut back to an offset is the scan
// that stopped there: what the mapped reader relies on when it normalises from that return.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "script/LabelStarScanner.h"

namespace {

void expectSameScan(const LabelStarScanner& a, const LabelStarScanner& b)
{
    EXPECT_EQ(a.lines(), b.lines());
    EXPECT_EQ(a.scanned(), b.scanned());
    EXPECT_EQ(a.firstCarriageReturn(), b.firstCarriageReturn());
    ASSERT_EQ(a.stars().size(), b.stars().size());
    for (size_t i = 0; i < a.stars().size(); ++i) {
        EXPECT_EQ(a.stars()[i].offset, b.stars()[i].offset) << i;
        EXPECT_EQ(a.stars()[i].line, b.stars()[i].line) << i;
    }
}

}  // namespace

TEST(LabelStarScanner, NotesTheFirstCarriageReturnInBlocksAndInTheTail)
{
    // 64-byte blocks are scanned together, the rest byte by byte.
    for (const size_t at : {size_t{0}, size_t{63}, size_t{64}, size_t{130}, size_t{199}}) {
        std::string text(200, 'a');
        text[at] = '\r';
        if (at + 7 < text.size())
            text[at + 7] = '\r';
        LabelStarScanner scanner;
        scanner.scanTo(text.data(), text.size());
        EXPECT_EQ(scanner.firstCarriageReturn(), at);
    }
    LabelStarScanner none;
    none.scanTo("*a\n*b\n", 6);
    EXPECT_EQ(none.firstCarriageReturn(), LabelStarScanner::NO_CARRIAGE_RETURN);
}

TEST(LabelStarScanner, ARewoundScanIsTheScanThatStoppedThere)
{
    std::mt19937 random(29);
    const char alphabet[] = {'*', '*', '\n', '\n', '\r', ' ', '\t', 'a', '%'};
    for (int round = 0; round < 200; ++round) {
        std::string text(static_cast<size_t>(1 + random() % 700), ' ');
        for (char& c : text)
            c = alphabet[random() % sizeof alphabet];
        const size_t cut = random() % text.size();
        LabelStarScanner whole, stopped;
        whole.scanTo(text.data(), text.size());
        whole.rewindTo(text.data(), cut);
        stopped.scanTo(text.data(), cut);
        SCOPED_TRACE(testing::Message() << "round " << round << ", cut at " << cut);
        expectSameScan(whole, stopped);
        // And it scans on as if never cut.
        LabelStarScanner again;
        again.scanTo(text.data(), text.size());
        whole.scanTo(text.data(), text.size());
        expectSameScan(whole, again);
    }
}
