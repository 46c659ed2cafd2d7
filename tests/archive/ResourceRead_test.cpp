// Whole-resource reads: what is delivered, what counts as missing or too large, and a resource
// whose memory cannot be had, reported by name while the process goes on.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <unistd.h>

#include "archive/ArchiveTestSupport.h"
#include "archive/DirectReader.h"
#include "archive/ResourceRead.h"
#include "support/ScriptRunner.h"
#include "support/TestSupport.h"

namespace {

// The address space the process holds now, in bytes.
unsigned long long currentAddressSpace()
{
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    statm >> pages;
    return pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
}

}  // namespace

TEST(ResourceRead, DeliversFindsNothingOrRefusesTheOversized)
{
    TempDir dir;
    dir.write("a.txt", "alpha");
    dir.write("garbage.nbz", std::string("\0\0\0\x40", 4) + "no bzip2 stream here");
    DirectReader reader(dir.str() + "/");
    reader.registerCompressionType("nbz", NBZ_COMPRESSION);
    struct Case {
        const char* name;
        unsigned max_length;
        ResourceStatus status;
        std::string bytes;
    };
    for (const Case& c : {Case{"a.txt", UINT_MAX, ResourceStatus::Read, "alpha"},
                          Case{"A.TXT", 5, ResourceStatus::Read, "alpha"},
                          Case{"a.txt", 4, ResourceStatus::TooLarge, ""},
                          Case{"none.txt", UINT_MAX, ResourceStatus::Missing, ""},
                          // Found, but its decoding gives nothing: no "not found" for it.
                          Case{"garbage.nbz", UINT_MAX, ResourceStatus::Read, ""}}) {
        SCOPED_TRACE(c.name);
        Resource resource = readWholeResource(reader, c.name, c.max_length);
        EXPECT_EQ(resource.status, c.status);
        EXPECT_EQ(toString(resource.bytes), c.bytes);
        EXPECT_EQ(resource.location, LOCATION_LOOSE_FILE);
    }
}

TEST(ResourceRead, AnAllocationThatFailsIsReportedAndTheProcessGoesOn)
{
    if (addressSanitized())
        GTEST_SKIP() << "an address-space limit leaves the sanitizer no room";
    // 300 bytes of bzip2 may stand for 600 MB, which a limit 64 MB above the present use denies.
    TempDir dir;
    std::string nbz("\x25\x00\x00\x00" "BZh9", 8);
    nbz.resize(300, '\x11');
    dir.write("big.nbz", nbz);
    ASSERT_GE(largestDecodedLength(NBZ_COMPRESSION, 300), 0x25000000u);
    ChildRun run = runInChild([&] {
        DirectReader reader(dir.str() + "/");
        reader.registerCompressionType("nbz", NBZ_COMPRESSION);
        const rlim_t limit = currentAddressSpace() + (64u << 20);
        const rlimit address_space{limit, limit};
        setrlimit(RLIMIT_AS, &address_space);
        Resource resource = readWholeResource(reader, "big.nbz");
        std::printf("status %d\n", static_cast<int>(resource.status));
    });
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, " *** not enough memory for [big.nbz] (620756992 bytes) ***\nstatus 3\n");
}
