// Whole-resource reads: what is delivered, what counts as missing or too large, and a resource
// whose memory cannot be had, reported by name while the process goes on.
#include <gtest/gtest.h>

#include <bzlib.h>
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

// An NBZ resource of `length` zero bytes, compressed from a small buffer fed again and again.
std::string zerosNbz(unsigned length)
{
    std::string out{static_cast<char>(length >> 24), static_cast<char>(length >> 16), static_cast<char>(length >> 8),
                    static_cast<char>(length)};
    bz_stream stream{};
    BZ2_bzCompressInit(&stream, 9, 0, 30);
    std::vector<char> zeros(1 << 20, 0), buffer(1 << 16);
    unsigned fed = 0;
    int result = BZ_RUN_OK;
    do {
        const bool last = fed >= length;
        if (stream.avail_in == 0 && !last) {
            stream.next_in = zeros.data();
            stream.avail_in = std::min<unsigned>(static_cast<unsigned>(zeros.size()), length - fed);
            fed += stream.avail_in;
        }
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<unsigned>(buffer.size());
        result = BZ2_bzCompress(&stream, fed >= length && stream.avail_in == 0 ? BZ_FINISH : BZ_RUN);
        out.append(buffer.data(), buffer.size() - stream.avail_out);
    } while (result != BZ_STREAM_END && result >= 0);
    BZ2_bzCompressEnd(&stream);
    return out;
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
    // A few hundred bytes of bzip2 that really stand for 160 MB, which a limit 64 MB above the
    // present use denies.
    TempDir dir;
    dir.write("big.nbz", zerosNbz(160u << 20));
    ASSERT_LT(dir.read("big.nbz").size(), 4096u);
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
    EXPECT_EQ(run.output, " *** not enough memory for [big.nbz] (167772160 bytes) ***\nstatus 3\n");
}
