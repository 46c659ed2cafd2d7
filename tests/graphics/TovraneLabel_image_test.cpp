// Loading images through the engine: rescaling, the messages for missing and broken files,
// archives with and without --disable-rescale, string records drawn with a font, the background,
// the text cursors and what `game` loads.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "archive/ArchiveWriter.h"
#include "archive/SarReader.h"
#include "graphics/ImageFiles.h"
#include "graphics/ImageFixtures.h"
#include "platform/Platform.h"

namespace {

// Gives back the bytes of an image already written to the game directory, so that a test can cut
// them short or pack them into an archive under another name.
std::string fileBytes(const EngineHarness& h, const std::string& name)
{
    return readFile(h.game().path() / name);
}

// Loads the name and returns what the engine printed.
std::string loadPrinting(TovraneLabel& engine, const std::string& name, SurfacePtr& out)
{
    // Only one stdout capture can be active at a time in googletest, so callers must not already
    // be capturing. The image goes out through `out` because the return value is taken by the
    // printed text.
    testing::internal::CaptureStdout();
    out = engine.loadImage(name);
    return testing::internal::GetCapturedStdout();
}

// A BMP header declaring w × h pixels of 24 bits, followed by `data_bytes` bytes of pixels.
std::string bmpHeader(int32_t w, int32_t h, size_t data_bytes)
{
    // The 54 bytes are the 14-byte file header and the 40-byte info header. Fields that are not
    // set below stay zero, which for the compression field means plain uncompressed pixels.
    std::string b(54, '\0');
    // BMP fields are little-endian, so the value goes in lowest byte first: 54 becomes 36 00 00 00
    // whatever the byte order of the host.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    // The file size follows the bytes really present, not the declared dimensions: 16 data bytes
    // give 70 even for a picture declared as 100000 x 100000.
    put32(2, static_cast<uint32_t>(54 + data_bytes));
    put32(10, 54);
    put32(14, 40);
    // The cast keeps the bit pattern of a negative size: -5 is stored as 0xFFFFFFFB, which a
    // reader taking the field as signed sees as -5 again.
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    // One colour plane and 24 bits per pixel. Both are 16-bit fields whose high byte is already
    // zero, so writing the low byte is enough.
    b[26] = 1;
    b[28] = 24;
    // `data_bytes` is independent of w and h, which lets a case declare far more pixels than it
    // delivers.
    return b + std::string(data_bytes, '\x7F');
}

// Counts the pixels of one cell that satisfy `test`, given the colour and alpha of each. The cells
// stand side by side in one image, so with cells 10 wide, cell 1 covers columns 10 to 19. The
// alpha plane has one byte per pixel of the whole image, so its row stride is the image width and
// not the cell width.
int countPixels(AnimationInfo& layer, int cell, const std::function<bool(uint16_t, uint8_t)>& test)
{
    int n = 0;
    const int w = layer.area_rect.w;
    for (int y = 0; y < layer.image->h; ++y)
        for (int x = cell * w; x < (cell + 1) * w; ++x)
            n += test(rowRGB565(layer.image.get(), y)[x], layer.alpha_plane[static_cast<size_t>(y) * layer.image->w + x]);
    return n;
}

}  // namespace

TEST(ImageLoading, ImagesShrinkByTheScreenRatio)
{
    struct Case {
        int w, h;
        int expected_w, expected_h;
    };
    // Each side is halved and rounded down, but never below one pixel: 101 becomes 50, 3 x 5
    // becomes 1 x 2, and 1 x 1 stays 1 x 1 where plain halving would give an empty surface.
    const Case cases[] = {{640, 480, 320, 240}, {1, 1, 1, 1}, {3, 5, 1, 2}, {101, 40, 50, 20}};
    EngineHarness h(parkedGame());
    ASSERT_TRUE(h.ready());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // Every case overwrites the same file name, so the sizes only match if each load reads the
        // file again instead of returning an earlier result for that name.
        writeFlatBMP(h, "pic.bmp", c.w, c.h, 0x00FF00);
        SurfacePtr image = h.engine().loadImage(std::string("pic.bmp"));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->w, c.expected_w);
        EXPECT_EQ(image->h, c.expected_h);
        EXPECT_EQ(image->format->BitsPerPixel, 32);
        // Reading the pixels as 32-bit values relies on the depth checked just above. The mask
        // drops the top byte, about which this test makes no claim.
        EXPECT_EQ(static_cast<uint32_t*>(image->pixels)[0] & 0xFFFFFF, 0x00FF00u);
    }
}

TEST(ImageLoading, MissingBrokenAndOversizedFilesAreReported)
{
    // The bytes are held in a std::string with its own length, because several of the pictures
    // contain zero bytes.
    struct Case {
        const char* name;
        std::string bytes;  // empty: no file
        const char* output;
    };
    // Literals with embedded zeros are given an explicit length (18, 45 and 151), since a string
    // built from the bare literal would end at the first zero. An edit to such a literal has to
    // change its length too. The expected output is the whole text, newline included.
    const Case cases[] = {
        {"none.bmp", "", " *** can't find file [none.bmp] ***\n"},
        {"junk.bmp", "this is not an image at all", " *** can't load file [junk.bmp] ***\n"},
        // Refused before any decoder sees them, whatever they are called.
        {"junk.jpg", "this is not an image at all", " *** can't load file [junk.jpg] ***\n"},
        {"JUNK2.JPG", "\xFF\xD8\xFF\xE0 cut", " *** can't load file [JUNK2.JPG] ***\n"},
        {"picture.tga", std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x02\0\x02\0\x18\0", 18) + std::string(12, '\x40'),
         " *** can't load file [picture.tga] ***\n"},
        {"picture.ppm", "P6 2 2 255\n" + std::string(12, '\x40'), " *** can't load file [picture.ppm] ***\n"},
        // One byte of a 64 x 48 PCX changed: the decoder would copy 16 KB lines into 64-byte rows.
        {"damaged.pcx", [] { std::string b = pcxFile(); b[67] = 0x40; return b; }(), " *** can't load file [damaged.pcx] ***\n"},
        {"short.xpm", xpmFile(16, 8, 5), " *** can't load file [short.xpm] ***\n"},
        {"junk.jpeg", "not an image", " *** can't load file [junk.jpeg] ***\n"},
        // Sizes no surface can have, and pixel data cut short.
        {"huge.bmp", bmpHeader(100000, 100000, 16), " *** can't load file [huge.bmp] ***\n"},
        {"wide.bmp", bmpHeader(70000, 1, 16), " *** can't load file [wide.bmp] ***\n"},
        {"negative.bmp", bmpHeader(-5, 4, 16), " *** can't load file [negative.bmp] ***\n"},
        {"bomb.bmp", bmpHeader(16000, 30000, 16), " *** can't load file [bomb.bmp] ***\n"},
        // A small screen with a frame wider than any surface: the decoder would crash on it.
        {"wide.gif",
         std::string("GIF89a\x05\x00\x03\x00\xF0\x00\xFD\x00\x00\xFF\xE6\xFF\xFF\xDE\xF9\x04\x00\x00\x00\x00\x00"
                     "\x2C\x00\x00\x00\x00\x05\xD7\x00\x03\x00\x00\x02\x03\x84\x8F\x59\x00\x3B",
                     45),
         " *** can't load file [wide.gif] ***\n"},
        // An 8-bit picture whose palette the decoder cannot build: converting it would read
        // through a missing palette.
        {"nopalette.bmp", std::string("\x42\x4D\x7E\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x07\x00\x00\x00\x03\x00\x00\x00\x01\x00\x08\x08\x08\x08\x08\x08\x08\x08\x08\x08\x08\x08\x18\x00\x00\x00\x00\x00\x48\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xF5\x4E\x4E\x4E\x4E\x0F\xFF\xD8\xFF\xE0\x00\x10\x4A\x46\x49\x46\x00\x01\x09\x0A\x0C\x0F\x0C\x0A\x0B\x4E\x4E\x4E\x4E\x4E\xE0\x00\x10\x4A\x46\x49\x46\x00\x01\x01\x00\x00\x4E\x4E\x4E\x4E\x4E\x25\x4E\x4E\x4E\x01\xF5\xF5\xF5\xF5\xF5\xF5\xF5\xF5\xF5\xF5\xF5\xF5\xF5\xF5\xF5\xF5\xF5\xF5\xF5\xF5\xF5\xF5\xF5\xF5\xF5\xF5\xF5\xF5\xF5\xF5\xFF\xFF\x00\x00\x00", 151), " *** can't load file [nopalette.bmp] ***\n"},
    };
    // One engine serves all the cases, so each refusal must also leave it able to handle the next
    // file.
    EngineHarness h(parkedGame());
    ASSERT_TRUE(h.ready());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no file written, the first case gets the "can't find" message, while a file that
        // exists but is refused gets "can't load".
        if (!c.bytes.empty())
            h.game().write(c.name, c.bytes);
        SurfacePtr image;
        // The comparison is for equality, so a second message, or one printed by a decoder, would
        // fail the case as well.
        EXPECT_EQ(loadPrinting(h.engine(), c.name, image), c.output);
        EXPECT_FALSE(image);
    }
    // A load without a name gives no image either; it is not an error the caller has to rule out
    // first.
    SurfacePtr none = h.engine().loadImage(std::nullopt);
    EXPECT_FALSE(none);
}

TEST(ImageLoading, PcxAndXpmPicturesLoad)
{
    // Builds a pixel source for pcxFile that ignores its first two arguments and answers by plane
    // alone. The inner lambda captures by value because it outlives the call that made it.
    auto uniform = [](uint8_t by_plane0, uint8_t by_plane1, uint8_t by_plane2) {
        return [=](int, int, int plane) { return plane == 0 ? by_plane0 : plane == 1 ? by_plane1 : by_plane2; };
    };
    struct Case {
        const char* name;
        std::string bytes;
        int w, h;        // after shrinking by half
        uint32_t color;  // of the first pixel, 0xRRGGBB
    };
    // What the bytes mean depends on the planes. With one 8-bit plane, 10 is a palette index that
    // must come out as 0x0AF505. With three planes, 200, 100 and 50 are the channels themselves,
    // hence 0xC86432. With four 1-bit planes, all bits set select entry 15. The odd size 63 x 5
    // rounds down to 31 x 2. For white.xpm, the second xpmFile call only locates the last '.',
    // which sits at the same position in the first.
    const Case cases[] = {
        {"paletted.pcx", pcxFile({64, 48, 8, 1}, uniform(10, 0, 0)), 32, 24, 0x0AF505},
        {"true.pcx", pcxFile({64, 48, 8, 3}, uniform(200, 100, 50)), 32, 24, 0xC86432},
        {"sixteen.pcx", pcxFile({40, 20, 1, 4}, uniform(0xFF, 0xFF, 0xFF)), 20, 10, 0xE1E6EB},
        {"odd.pcx", pcxFile({63, 5, 8, 1}, uniform(10, 0, 0)), 31, 2, 0x0AF505},
        {"white.xpm", xpmFile(1, 1).replace(xpmFile(1, 1).rfind('.'), 1, "#"), 1, 1, 0xFFFFFF},
        {"board.xpm", xpmFile(16, 8), 8, 4, 0x000000},
    };
    EngineHarness h(parkedGame());
    ASSERT_TRUE(h.ready());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.game().write(c.name, c.bytes);
        SurfacePtr image = h.engine().loadImage(std::string(c.name));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->w, c.w);
        EXPECT_EQ(image->h, c.h);
        // The channels are compared one by one with a tolerance of 1, so a rounding step in
        // conversion or rescaling is accepted: a red of 0xC7 passes for 0xC8. Compared as whole
        // numbers, a difference of 1 in red would count as 65536.
        const uint32_t first = static_cast<uint32_t*>(image->pixels)[0] & 0xFFFFFF;
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(static_cast<int>((first >> shift) & 0xFF), static_cast<int>((c.color >> shift) & 0xFF), 1)
                << std::hex << first;
    }
}

TEST(ImageLoading, ATruncatedImageNeverReadsPastItsBytes)
{
    EngineHarness h(parkedGame());
    ASSERT_TRUE(h.ready());
    writeFlatBMP(h, "whole.bmp", 40, 40, 0x123456);
    std::string bytes = fileBytes(h, "whole.bmp");
    // The cuts lose one byte, lose half the file, leave six bytes after the usual 54 bytes of
    // headers, and end inside the headers.
    for (size_t cut : {bytes.size() - 1, bytes.size() / 2, size_t{60}, size_t{20}}) {
        h.game().write("cut.bmp", bytes.substr(0, cut));
        // The output is thrown away because whether a message appears depends on whether the cut
        // file is accepted, and both outcomes are allowed.
        testing::internal::CaptureStdout();
        SurfacePtr image = h.engine().loadImage(std::string("cut.bmp"));
        testing::internal::GetCapturedStdout();
        // A cut file may give no image. If it does give one, it must have the declared width of 40
        // halved, not a width worked out from the bytes that are left.
        if (image) {
            EXPECT_EQ(image->w, 20);
        }
    }
}

TEST(ImageLoading, DisableRescaleKeepsArchiveImagesButShrinksLooseFiles)
{
    for (bool disable : {false, true}) {
        SCOPED_TRACE(disable ? "disabled" : "rescaling");
        // disableRescale changes the state of the engine, so each pass starts with a fresh one.
        EngineHarness h(parkedGame());
        ASSERT_TRUE(h.ready());
        writeFlatBMP(h, "loose.bmp", 64, 32, 0xFF0000);
        // This file only serves to obtain BMP bytes. The archive entry is called packed.bmp and no
        // loose file of that name is written, so the later load has to come from the archive.
        writeFlatBMP(h, "packed.tmp", 64, 32, 0xFF0000);
        std::string packed = fileBytes(h, "packed.tmp");
        ASSERT_TRUE(writeArchive((h.game().path() / "arc.sar").string(), ARCHIVE_TYPE_SAR,
                                 {{"packed.bmp", NO_COMPRESSION, std::vector<unsigned char>(packed.begin(), packed.end()), 0}}));
        // The reader gets the game directory with a trailing slash and opens the archive by its
        // name relative to it. The engine then takes ownership, and the reader it held before is
        // destroyed.
        auto reader = std::make_unique<SarReader>(h.game().str() + "/");
        reader->open("arc.sar");
        h.engine().reader = std::move(reader);
        if (disable)
            h.engine().disableRescale();

        SurfacePtr loose = h.engine().loadImage(std::string("loose.bmp"));
        SurfacePtr archived = h.engine().loadImage(std::string("packed.bmp"));
        ASSERT_TRUE(loose);
        ASSERT_TRUE(archived);
        EXPECT_EQ(loose->w, 32);
        // Only the archived picture depends on the switch: 64 x 32 stays as it is when rescaling
        // is disabled and becomes 32 x 16 otherwise. The loose file is 32 wide in both passes.
        EXPECT_EQ(archived->w, disable ? 64 : 32);
        EXPECT_EQ(archived->h, disable ? 32 : 16);
    }
}

TEST(ImageLoading, FileLogRecordsEveryImageFound)
{
    EngineHarness h(parkedGame());
    ASSERT_TRUE(h.ready());
    writeFlatBMP(h, "seen.bmp", 4, 4, 0);
    // The flag is set directly on the engine, before the first load, so that this load is already
    // recorded.
    h.engine().filelog_flag = true;
    h.engine().loadImage(std::string("seen.bmp"));
    testing::internal::CaptureStdout();
    h.engine().loadImage(std::string("absent.bmp"));
    testing::internal::GetCapturedStdout();
    const std::vector<std::string>& entries = h.engine().script_h.file_log.entries;
    // The name is logged in upper case, and the list holds exactly one entry: the failed lookup of
    // absent.bmp adds nothing.
    EXPECT_EQ(entries, std::vector<std::string>{"SEEN.BMP"});
}

TEST(ImageLoading, TaggedImagesBecomeLayers)
{
    EngineHarness h(parkedGame());
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    // 3 cells of 20 × 10 (shrunk to 10 × 5), with the top-left colour as the transparent key.
    writeBMP((h.game().path() / "cells.bmp").string(), 60, 10, [](int x, int y) {
        // Only the corner pixel is blue in the first cell, so the key colour can be taken from it
        // while the cell stays red. The third cell is blue throughout and so has the key colour
        // everywhere.
        return x == 0 && y == 0 ? 0x0000FFu : x < 20 ? 0xFF0000u : x < 40 ? 0x00FF00u : 0x0000FFu;
    });
    AnimationInfo& layer = e.sprite_layers[3];
    // The three steps have to run in this order: the name is stored, parseTaggedString splits it
    // into tag and file, and setupAnimationInfo builds the image from the parsed fields.
    layer.setImageName(":c/3,100,0;cells.bmp");
    e.parseTaggedString(&layer);
    e.setupAnimationInfo(&layer);
    ASSERT_TRUE(layer.image);
    EXPECT_EQ(layer.image->w, 30);
    EXPECT_EQ(layer.area_rect.w, 10);
    EXPECT_EQ(layer.area_rect.h, 5);
    // After halving, column 15 lies in the middle of the second cell (columns 10 to 19), away from
    // the edges where neighbouring colours could mix.
    EXPECT_EQ(dominant(rowRGB565(layer.image.get(), 2)[15]), 'g');

    // A mask file gives the alpha; a missing mask leaves the image opaque.
    writeBMP((h.game().path() / "mask.bmp").string(), 60, 10, [](int x, int) { return x < 30 ? 0xFFFFFFu : 0u; });
    layer.setImageName(":mmask.bmp;cells.bmp");
    e.parseTaggedString(&layer);
    e.setupAnimationInfo(&layer);
    ASSERT_TRUE(layer.image);
    // Indexes 2 and 20 are both in row 0 of the 30-pixel-wide image. The mask changes from white
    // to black at column 30 of the file, which is column 15 after halving, so the two samples lie
    // on either side of it.
    EXPECT_EQ(layer.alpha_plane[2], 0);      // white mask: transparent
    EXPECT_EQ(layer.alpha_plane[20], 255);  // black mask: opaque

    testing::internal::CaptureStdout();
    layer.setImageName(":mnomask.bmp;cells.bmp");
    e.parseTaggedString(&layer);
    e.setupAnimationInfo(&layer);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " *** can't find file [nomask.bmp] ***\n");
    ASSERT_TRUE(layer.image);
    EXPECT_EQ(layer.alpha_plane[2], 255);

    testing::internal::CaptureStdout();
    // The layer still holds the picture from the step before, so this also checks that a failed
    // load drops the old image instead of leaving it on show.
    layer.setImageName(":c;gone.bmp");
    e.parseTaggedString(&layer);
    e.setupAnimationInfo(&layer);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(layer.image);
}

TEST(ImageLoading, StringRecordsDrawEachCellInItsColour)
{
    EngineHarness h(parkedGame());
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    AnimationInfo& layer = e.sprite_layers[0];
    // The tag asks for 16 x 16 glyphs. Each leading #rrggbb adds a cell, and what follows the last
    // colour is the text, so two colours give two cells that both read "OK".
    layer.setImageName(":s/16,16,2;#ff0000#00ff00OK");
    e.parseTaggedString(&layer);
    e.setupAnimationInfo(&layer);
    ASSERT_TRUE(layer.image);
    EXPECT_EQ(layer.cell_count, 2);
    EXPECT_EQ(layer.image->w, 2 * layer.area_rect.w);
    // Requiring an alpha above 200 leaves out the soft edges of the glyphs, where the colour is
    // faint.
    auto colour = [](char want) {
        return [want](uint16_t p, uint8_t a) { return a > 200 && dominant(p) == want; };
    };
    // The exact number of lit pixels depends on the font, so a low minimum is used for the right
    // colour and a strict zero for the colour of the other cell.
    EXPECT_GT(countPixels(layer, 0, colour('r')), 5);
    EXPECT_EQ(countPixels(layer, 0, colour('g')), 0);
    EXPECT_GT(countPixels(layer, 1, colour('g')), 5);
    EXPECT_EQ(countPixels(layer, 1, colour('r')), 0);
}

TEST(ImageLoading, StringRecordsThatCannotBeDrawnHoldNoImage)
{
    EngineHarness h(parkedGame());
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    struct Case {
        const char* name;
        const char* output;
    };
    const Case cases[] = {
        {":s;Hello", ""},  // no colour: no cell
        {":s/0,16,0;#ffffffA", " *** can't draw [A] with glyphs of 0 x 16 ***\n"},
        {":s/16,-3,0;#ffffffA", " *** can't draw [A] with glyphs of 16 x -3 ***\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimationInfo& layer = e.sprite_layers[1];
        layer.setImageName(c.name);
        e.parseTaggedString(&layer);
        // The capture starts only after the tag is parsed, so the output compared here is that of
        // building the image alone.
        testing::internal::CaptureStdout();
        e.setupAnimationInfo(&layer);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_FALSE(layer.image);
    }
}

TEST(ImageLoading, Backgrounds)
{
    EngineHarness h(parkedGame());
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    // The reset builds a black screen-size background.
    ASSERT_TRUE(e.bg_layer.image);
    // The background has the size of the screen after the ratio, 320 pixels wide.
    EXPECT_EQ(e.bg_layer.image->w, 320);
    EXPECT_EQ(e.bg_kind, 0);

    writeFlatBMP(h, "wide.bmp", 800, 600, 0x00FF00);
    writeFlatBMP(h, "small.bmp", 100, 60, 0xFF0000);
    struct Case {
        const char* name;
        int kind;
        int x, y, w;
        uint16_t pixel;
    };
    // Plain colours give kind 0 and files give kind 2. A file is halved and then centred on 320 x
    // 240: 100 x 60 becomes 50 x 30 at (320 - 50) / 2 = 135 and (240 - 30) / 2 = 105. The same sum
    // goes negative for a picture larger than the screen: 400 x 300 lands at -40, -30, and its
    // full width is kept.
    const Case cases[] = {
        {"white", 0, 0, 0, 320, 0xFFFF},
        {"black", 0, 0, 0, 320, 0x0000},
        {"#ff0000", 0, 0, 0, 320, 0xF800},
        {"small.bmp", 2, 135, 105, 50, 0xF800},
        {"wide.bmp", 2, -40, -30, 400, 0x07E0},
        {":a;small.bmp", 2, 135, 105, 50, 0xF800},  // always opaque, whatever the tag says
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The layer is emptied before the new name is set, so nothing from the previous case can
        // make the next one pass.
        e.bg_layer.remove();
        e.bg_layer.source_name = c.name;
        e.createBackground();
        EXPECT_EQ(e.bg_kind, c.kind);
        ASSERT_TRUE(e.bg_layer.image);
        EXPECT_EQ(e.bg_layer.area_rect.x, c.x);
        EXPECT_EQ(e.bg_layer.area_rect.y, c.y);
        EXPECT_EQ(e.bg_layer.image->w, c.w);
        EXPECT_EQ(e.bg_layer.transparency_mode, TM_OPAQUE);
        EXPECT_EQ(rowRGB565(e.bg_layer.image.get(), 0)[0], c.pixel);
        EXPECT_EQ(e.bg_layer.alpha_plane[0], 255);
    }
    // "White" is a file name, not the colour.
    testing::internal::CaptureStdout();
    // The last case above left bg_kind at 2, so finding 0 afterwards shows that a failed load
    // resets it.
    e.bg_layer.remove();
    e.bg_layer.source_name = "White";
    e.createBackground();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " *** can't find file [White] ***\n");
    EXPECT_FALSE(e.bg_layer.image);
    EXPECT_EQ(e.bg_kind, 0);
}

TEST(ImageLoading, CursorsAreShownWhenTheirImageLoads)
{
    EngineHarness h(parkedGame());
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    writeFlatBMP(h, "arrow.bmp", 60, 20, 0xFFFFFF);
    e.loadCursor(0, ":l/3,160,2;arrow.bmp", 4, 6, false);
    AnimationInfo& cursor = e.cursor_layers[0];
    ASSERT_TRUE(cursor.image);
    EXPECT_TRUE(cursor.shown);
    EXPECT_FALSE(cursor.absolute_position);
    EXPECT_EQ(cursor.cell_count, 3);
    EXPECT_EQ(cursor.cell_durations, (std::vector<int>{160, 160, 160}));
    EXPECT_EQ(cursor.loop_kind, 2);
    EXPECT_EQ(cursor.area_rect.x, 4);
    EXPECT_EQ(cursor.area_rect.w, 10);

    testing::internal::CaptureStdout();
    e.loadCursor(1, ":l/3,160,2;missing.bmp", 0, 0, true);
    testing::internal::GetCapturedStdout();
    // A missing cursor is saved without a name; the desktop shows its own mark in its place.
    EXPECT_EQ(e.cursor_layers[1].shown, builtInClickCursor());
    EXPECT_FALSE(e.cursor_layers[1].image_name);
}

TEST(ImageLoading, GameLoadsTheCursorsAndTheMissingLookbackArrows)
{
    EngineHarness h(parkedGame());
    ASSERT_TRUE(h.ready());
    writeFlatBMP(h, "cursor0.bmp", 60, 20, 0xFFFFFF);
    writeFlatBMP(h, "doncur.bmp", 8, 8, 0xFFFFFF);
    testing::internal::CaptureStdout();
    h.start();
    h.runFor(100);
    const std::string output = testing::internal::GetCapturedStdout();
    TovraneLabel& e = h.engine();
    EXPECT_EQ(e.current_mode, NORMAL_MODE);
    EXPECT_TRUE(e.cursor_layers[0].shown);
    EXPECT_EQ(e.cursor_layers[0].cell_count, 3);
    EXPECT_EQ(e.cursor_layers[1].shown, builtInClickCursor());
    EXPECT_NE(output.find(" *** can't find file [cursor1.bmp] ***\n"), std::string::npos) << output;
    EXPECT_TRUE(e.lookback_button_layers[2].image);
    EXPECT_FALSE(e.lookback_button_layers[0].image);
}

TEST(ImageLoading, SoundGifsStillLoad)
{
    EngineHarness h(parkedGame());
    ASSERT_TRUE(h.ready());
    // A complete GIF of one pixel is the counterpart to the refused ones: the checks that turn
    // those away must let this one through. The explicit length of 35 keeps the zero bytes, and
    // the single pixel is not shrunk to nothing.
    h.game().write("dot.gif", std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00"
                                          "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B",
                                          35));
    SurfacePtr image = h.engine().loadImage(std::string("dot.gif"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->w, 1);
}

TEST(ImageLoading, TheProgramSurvivesDamagedPictures)
{
    // Every header byte of a 64 x 48 PCX changed three ways, random changes to an XPM's first
    // lines, an XPM with rows missing and a GIF declaring 6144 x 4608 in 26 bytes: each shown by
    // bg in the real program (under the sanitizers in their build).
    TempDir game;
    std::string script = "*define\ngame\n*start\nbg \"good.pcx\",1\nbg \"good.xpm\",1\n";
    // Writes a picture and adds the bg line that shows it, so files and script cannot get out of
    // step. The two good pictures are written directly because the script already starts with
    // their lines.
    auto show = [&](const std::string& name, const std::string& bytes) {
        game.write(name, bytes);
        script += "bg \"" + name + "\",1\n";
    };
    const std::string pcx = pcxFile();
    game.write("good.pcx", pcx);
    int files = 0;
    // 128 positions with three values each make 384 files, p0.pcx to p383.pcx. The third value is
    // the original plus one, wrapping from 255 to 0. Where a replacement equals the original byte
    // the file is intact, which is why no message is expected for any particular one of them.
    for (size_t at = 0; at < 128; ++at)
        for (unsigned char value : {uint8_t{0}, uint8_t{0xFF}, static_cast<uint8_t>(pcx[at] + 1)}) {
            std::string damaged = pcx;
            damaged[at] = static_cast<char>(value);
            show("p" + std::to_string(files++) + ".pcx", damaged);
        }
    const std::string xpm = xpmFile(24, 16);
    game.write("good.xpm", xpm);
    // A fixed seed makes the damage the same on every run, so a failing picture can be produced
    // again. The generator's raw values are used because the standard fixes them, which it does
    // not do for the distributions.
    std::mt19937 random(17);
    for (int i = 0; i < 40; ++i) {
        std::string damaged = xpm;
        for (int changes = 0; changes < 3; ++changes)
            damaged[random() % 80] = static_cast<char>(random() % 256);
        show("x" + std::to_string(i) + ".xpm", damaged);
    }
    // The picture declares 16 rows but is built with 9.
    show("short.xpm", xpmFile(24, 16, 9));
    show("empty.gif", std::string("GIF89a\x00\x18\x00\x12\x00\x00\x00"
                                  "\x2C\x00\x00\x00\x00\x00\x18\x00\x12\x00\x02\x00\x3B",
                                  24));
    script += "end\n";
    // The script is written last, since every call of `show` has added a line to it.
    game.write("0.txt", script);
    ProgramRun run = runProgram({"-r", game.str(), "-f", encodingFontPath()}, game.str(), 120);
    // The `end` line at the bottom of the script must be reached with exit status 0; a crash on
    // any of the pictures before it would give another status.
    ASSERT_EQ(run.exit_status, 0) << run.output;
    // The pattern stops after "good." so that it covers both good.pcx and good.xpm. Without this
    // check, a program that refused every picture would pass.
    EXPECT_EQ(run.output.find("can't load file [good."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("can't load file [short.xpm]"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("can't load file [empty.gif]"), std::string::npos) << run.output;
}
