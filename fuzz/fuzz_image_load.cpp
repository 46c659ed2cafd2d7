// Fuzz target: arbitrary bytes as a BMP, PNG, GIF, JPEG, PCX or XPM file (every format the
// loader decodes) read through the engine's loader — header and structure checks, decoding,
// conversion, shrinking by the screen ratio and conversion into a layer — then drawn.
// The first byte picks the screen ratio and the layer's tag; the rest is the file.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/TovraneLabel.h"
#include "graphics/ImageHeader.h"
#include "fuzz_support.h"

using fuzzing::check;
using fuzzing::FatalScriptError;

namespace {

// Serves one file of the given bytes under every name.
class MemoryReader : public BaseReader {
public:
    std::vector<unsigned char> bytes;
    int location = LOCATION_LOOSE_FILE;

    int open(std::string_view, int) override { return 0; }
    int close() override { return 0; }
    const char* getArchiveName() const override { return "memory"; }
    int getNumFiles() override { return 1; }
    void registerCompressionType(std::string_view, int) override {}
    FileInfo getFileByIndex(int) override { return {}; }
    unsigned getFileLength(std::string_view) override { return static_cast<unsigned>(bytes.size()); }
    unsigned getFile(std::string_view, unsigned char* buffer, int* where) override
    {
        std::copy(bytes.begin(), bytes.end(), buffer);
        if (where)
            *where = location;
        return static_cast<unsigned>(bytes.size());
    }
};

// Pictures above this are accepted by the engine, but take the fuzzer seconds to shrink.
constexpr long long MAX_FUZZ_PIXELS = 1 << 16;

const int ratios[4][2] = {{1, 2}, {2, 5}, {4, 5}, {1, 1}};
const char* const tags[8] = {"", ":a;", ":l;", ":r;", ":c/3,100,0;", ":#ff00ff;", ":a/2,50,2;", ":mx.bmp;"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static std::unique_ptr<TovraneLabel> engine = [] {
        auto e = std::make_unique<TovraneLabel>();
        e->image_surface.reset(SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0x00FF0000, 0x0000FF00, 0x000000FF,
                                                    0xFF000000));
        e->reader = std::make_unique<MemoryReader>();
        return e;
    }();
    static SurfacePtr target = allocRGB565Surface(320, 240);

    // Large pictures are accepted by the engine but take the fuzzer seconds to shrink; unknown
    // formats never reach a decoder.
    const auto declared = declaredImageSize(data + 1, size - 1);
    if (!declared || (declared->width > 0 && declared->height > MAX_FUZZ_PIXELS / declared->width))
        return 0;

    auto& reader = static_cast<MemoryReader&>(*engine->reader);
    reader.bytes.assign(data + 1, data + size);
    reader.location = data[0] & 0x40 ? LOCATION_SAR : LOCATION_LOOSE_FILE;
    engine->disable_rescale_flag = data[0] & 0x80;
    engine->screen_ratio1 = ratios[data[0] & 3][0];
    engine->screen_ratio2 = ratios[data[0] & 3][1];

    AnimationInfo& layer = engine->sprite_layers[0];
    layer.setImageName(std::string(tags[(data[0] >> 2) & 7]) + "x.bmp");
    engine->parseTaggedString(&layer);
    engine->setupAnimationInfo(&layer);
    if (layer.image) {
        check(layer.alpha_plane.size() == static_cast<size_t>(layer.image->w) * layer.image->h);
        layer.blendOnSurface(target.get(), -3, -3, nullptr, 256);
    }
    return 0;
}
