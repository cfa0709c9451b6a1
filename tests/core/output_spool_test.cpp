// Standard output held back: in memory, past the bound in a temporary file.
#include <gtest/gtest.h>

#include <sstream>

#include "io/output_spool.h"

// The same numbers, about 8.9 KB of them, go to each of three bounds, 1 MiB, 16 bytes and 0, so
// only the first holds them all under its bound. The closing put('!') checks a single-character
// write too, and copyTo must give every byte back in order.
TEST(OutputSpool, GivesBackEverythingWrittenWhetherHeldInMemoryOrInAFile) {
    for (std::size_t memory : {std::size_t(1) << 20, std::size_t(16), std::size_t(0)}) {
        OutputSpool spool(memory);
        std::string expected;
        for (int i = 0; i < 2000; ++i) {
            spool.stream() << i << (i % 7 ? ' ' : '\n');
            expected += std::to_string(i) + (i % 7 ? ' ' : '\n');
        }
        spool.stream().put('!');
        expected += '!';
        std::ostringstream out;
        ASSERT_TRUE(spool.copyTo(out)) << memory;
        EXPECT_TRUE(spool.problem().empty());
        EXPECT_EQ(out.str(), expected) << memory;
    }
}
