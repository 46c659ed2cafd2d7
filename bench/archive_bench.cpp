// Decode throughput of SPB, LZSS and NBZ archive entries on generated data, beside `gzip -dc` and
// `bzip2 -dc` of comparable streams run in the same process, and entry lookup in a 50 000-entry archive.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archive/ArchiveWriter.h"
#include "archive/Encoders.h"
#include "archive/SarReader.h"
#include "archive/ZlaReader.h"

namespace {

using Bytes = std::vector<unsigned char>;

// 8 << 20 is 8,388,608 bytes.
constexpr std::size_t TEXT_SIZE = 8 << 20;
constexpr unsigned PICTURE_WIDTH = 800;
constexpr unsigned PICTURE_HEIGHT = 600;
constexpr int LOOKUP_ENTRIES = 50000;

// Joins randomly picked words until the size is reached. The fixed seed makes every run produce
// the same bytes, so timings of separate runs stay comparable.
Bytes generatedText(std::size_t size)
{
    static const char* const words[] = {"the ", "window ", "rain ", "she ", "said ", "nothing ", "and ",
                                        "looked ", "away. ", "\r\n", "@", "tomorrow ", "perhaps ", "light ",
                                        "station ", "letter ", "quietly ", "morning ", "I ", "you "};
    std::mt19937 random(1);
    Bytes data;
    // The loop can overshoot: the longest word has 9 bytes, so the data ends at most 8 bytes past
    // size. The 16 spare bytes keep the vector from reallocating.
    data.reserve(size + 16);
    while (data.size() < size) {
        const char* word = words[random() % (sizeof(words) / sizeof(words[0]))];
        data.insert(data.end(), word, word + std::strlen(word));
    }
    // Cuts the last word so that the length is exactly size.
    data.resize(size);
    return data;
}

// A picture with smooth gradients and some noise, like a background scan.
Bytes generatedPicture(unsigned width, unsigned height)
{
    std::mt19937 random(2);
    Bytes pixels(static_cast<std::size_t>(width) * height * 3);
    // The sum is reduced to a byte, so the gradient wraps around in bands. At x = 100, y = 50, c =
    // 2 it is (100 + 150) / 4 = 62, plus noise of 0 to 3.
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            for (unsigned c = 0; c < 3; ++c)
                pixels[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
                    static_cast<unsigned char>((x + y * (c + 1)) / 4 + (random() & 3));
    return pixels;
}

void writeFile(const std::string& path, const unsigned char* data, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(data, 1, size, file);
    std::fclose(file);
}

// Entry 7 becomes data\img00007.bmp. The archive is built and searched with this same function, so
// the names match.
std::string entryName(int i)
{
    char name[32];
    std::snprintf(name, sizeof(name), "data\\img%05d.bmp", i);
    return name;
}

// The generated game directory, built once and removed at exit.
struct Fixture {
    // Ends in a slash, so file names are appended directly.
    std::string dir;
    std::size_t text_size = TEXT_SIZE;
    unsigned picture_size = 0;
    std::unique_ptr<ZlaReader> coded;
    std::unique_ptr<SarReader> many;

    Fixture()
    {
        // mkdtemp writes the final name into this array, so it can't be a pointer to a literal.
        char pattern[] = "/tmp/tovrane-bench-XXXXXX";
        dir = std::string(mkdtemp(pattern)) + "/";
        const Bytes text = generatedText(TEXT_SIZE);
        const Bytes picture = generatedPicture(PICTURE_WIDTH, PICTURE_HEIGHT);
        // The order matters: the voice entry is fetched below by its index, 2. Its data is handed
        // over as plain text, while the other two are encoded here.
        writeArchive(dir + "arc.zla", ARCHIVE_TYPE_ZLA,
                     {{"image.spb", SPB_COMPRESSION, encodeSPB(PICTURE_WIDTH, PICTURE_HEIGHT, picture.data()), 0},
                      {"text.lzs", LZSS_COMPRESSION, encodeLZSS(text.data(), text.size()),
                       static_cast<unsigned>(text.size())},
                      {"voice.nbz", NBZ_COMPRESSION, text, 0}});
        coded = std::make_unique<ZlaReader>(dir);
        coded->open();
        picture_size = coded->getFileLength("image.spb");

        // The same text for gzip, and the very bzip2 stream of the NBZ entry for bzip2.
        writeFile(dir + "text", text.data(), text.size());
        std::system(("gzip -9 -c " + dir + "text > " + dir + "text.gz").c_str());
        // The bzip2 stream starts four bytes into the entry: an entry at offset 100 with length
        // 1000 gives bytes 104 to 1099.
        const FileInfo voice = coded->archives[0].entries[2];
        Bytes stream(voice.length - 4);
        std::fseek(coded->archives[0].file.get(), voice.offset + 4, SEEK_SET);
        std::fread(stream.data(), 1, stream.size(), coded->archives[0].file.get());
        writeFile(dir + "voice.bz2", stream.data(), stream.size());

        std::vector<ArchiveEntry> entries;
        // Each entry holds a single byte, the low eight bits of i, so the archive is nearly all
        // index.
        for (int i = 0; i < LOOKUP_ENTRIES; ++i)
            entries.push_back({entryName(i), NO_COMPRESSION, Bytes{static_cast<unsigned char>(i)}, 0});
        writeArchive(dir + "many.sar", ARCHIVE_TYPE_SAR, entries);
        many = std::make_unique<SarReader>(dir);
        many->open("many.sar");
    }
    // The body runs before the readers are destroyed, so the files are unlinked while still open,
    // which POSIX allows.
    ~Fixture() { std::filesystem::remove_all(dir); }
};

// Built on the first call, which each benchmark makes before its timed loop, so the set-up is
// never measured.
Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void decodeEntry(benchmark::State& state, const char* name)
{
    Fixture& f = fixture();
    const unsigned length = f.coded->getFileLength(name);
    Bytes buffer(length);
    for (auto _ : state) {
        unsigned got = f.coded->getFile(name, buffer.data());
        if (got != length)
            state.SkipWithError("short decode");
        benchmark::DoNotOptimize(buffer.data());
    }
    // Throughput counts decoded bytes, not the compressed input, as runTool does, so the figures
    // compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
}

// The measured time includes starting the shell and the tool.
void runTool(benchmark::State& state, const std::string& command, std::size_t output_size)
{
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("tool failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(output_size));
}

void BM_DecodeSPB(benchmark::State& state)
{
    decodeEntry(state, "image.spb");
}

void BM_DecodeLZSS(benchmark::State& state)
{
    decodeEntry(state, "text.lzs");
}

void BM_GzipDecompressSameText(benchmark::State& state)
{
    runTool(state, "gzip -dc " + fixture().dir + "text.gz > /dev/null", fixture().text_size);
}

void BM_DecodeNBZ(benchmark::State& state)
{
    decodeEntry(state, "voice.nbz");
}

void BM_Bzip2DecompressSameStream(benchmark::State& state)
{
    // The voice entry holds the same text, so the output size is text_size here too.
    runTool(state, "bzip2 -dc " + fixture().dir + "voice.bz2 > /dev/null", fixture().text_size);
}

// The archive's own lookup: name normalisation and the index.
void BM_EntryLookup50000(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<std::string> names;
    std::mt19937 random(3);
    // Names are made beforehand to keep their formatting out of the timing.
    for (int i = 0; i < 4096; ++i)
        names.push_back(entryName(static_cast<int>(random() % LOOKUP_ENTRIES)));
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.many->getIndexFromFile(f.many->archives[0], names[next]));
        // 4096 is a power of two, so the mask wraps 4095 to 0.
        next = (next + 1) & 4095;
    }
}

// What a resource request costs end to end: the loose-file probe first, then the archive.
void BM_GetFileLength50000(benchmark::State& state)
{
    Fixture& f = fixture();
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.many->getFileLength(entryName(static_cast<int>(next))));
        // 7919 shares no factor with 50,000, so every entry is visited before one repeats, in
        // scattered order: 0, 7919, and later 47514, then 5433.
        next = (next + 7919) % LOOKUP_ENTRIES;
    }
}

}  // namespace

BENCHMARK(BM_DecodeSPB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLZSS)->Unit(benchmark::kMillisecond);
// The tool works in a child process, whose processor time isn't charged to this one, so wall-clock
// time is used.
BENCHMARK(BM_GzipDecompressSameText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeNBZ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bzip2DecompressSameStream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EntryLookup50000);
BENCHMARK(BM_GetFileLength50000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
