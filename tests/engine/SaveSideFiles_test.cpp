// The files beside a save: their names, the first line of a page and of a damaged line file, the
// quarter-size picture, and writing and reading both back on the desktop.
#include <gtest/gtest.h>

#include "engine/SaveSideFiles.h"
#include "graphics/Surface.h"
#include "support/TestSupport.h"
#include "text/TextTestSupport.h"

using text_test::A;
using text_test::B;

TEST(SaveSideFiles, SideFilesTakeTheSaveFilesNameWithTheirOwnExtension)
{
    EXPECT_EQ(sideFileName("save3.dat", ".png"), "save3.png");
    EXPECT_EQ(sideFileName("/games/x.y/quick.dat", ".line"), "/games/x.y/quick.line");
    EXPECT_EQ(sideFileName("/games/x.y/quick", ".line"), "/games/x.y/quick.line");
}

TEST(SaveSideFiles, TheFirstLineStopsAtTheBreakTheLimitAndWholeCharacters)
{
    const std::string lead(1, A()[0]);  // a lead byte wherever the build has two-byte characters
    struct Case {
        const char* name;
        std::string bytes, line;
    };
    const bool two_byte = buildEncoding().isLeadByte(static_cast<unsigned char>(lead[0]));
    const Case table[] = {
        {"one line", A() + B() + "\n" + B(), A() + B()},
        {"carriage return", "ab\r\ncd", "ab"},
        {"control bytes dropped", "a\x01\x1F" "b", "ab"},
        {"nul ends it", std::string("ab\0cd", 5), "ab"},
        {"too long", std::string(500, 'x'), std::string(MAX_FIRST_LINE_BYTES, 'x')},
        {"a lead byte cut by the end", "ab" + lead, two_byte ? "ab" : "ab" + lead},
        {"empty", "", ""},
    };
    for (const Case& c : table)
        EXPECT_EQ(parseFirstLineFile(c.bytes), c.line) << c.name;

    TextBuffer page;
    page.buffer.assign(16, 'z');
    const std::string text = A() + "\n" + B();
    std::copy(text.begin(), text.end(), page.buffer.begin());
    page.length = static_cast<int>(text.size());
    EXPECT_EQ(firstLineOfPage(page), A());
    page.length = 1000;  // a damaged length reads no further than the buffer
    EXPECT_EQ(firstLineOfPage(page), A());
}

TEST(SaveSideFiles, TheQuarterPictureAveragesEachBlockOfFour)
{
    SurfacePtr picture = allocRGB565Surface(9, 4);  // the ninth column makes no pixel of its own
    ASSERT_TRUE(picture);
    for (int y = 0; y < 4; ++y) {
        uint16_t* row = rowRGB565(picture.get(), y);
        for (int x = 0; x < 9; ++x)
            row[x] = x < 4 ? 0xF800 : (x < 8 && (x + y) % 2 == 0 ? 0x001F : 0x0000);  // red; half blue
    }
    const SaveThumbnail t = quarterPicture(picture.get());
    ASSERT_EQ(t.width, 2);
    ASSERT_EQ(t.height, 1);
    EXPECT_EQ(t.rgb, (std::vector<uint8_t>{255, 0, 0, 0, 0, 128}));
    EXPECT_EQ(quarterPicture(allocRGB565Surface(3, 8).get()).width, 0);
}

TEST(SaveSideFiles, WrittenThumbnailAndLineAreReadBackAndMissingOnesAreEmpty)
{
    TempDir dir;
    const std::string save = (dir.path() / "save2.dat").string();
    EXPECT_EQ(readSaveExtras(save).thumbnail.width, 0);
    EXPECT_EQ(readSaveExtras(save).first_line, "");

    SaveThumbnail t{3, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}};
    writeSaveExtras(save, t, A() + B());
    const SaveExtras back = readSaveExtras(save);
    EXPECT_EQ(back.thumbnail.width, 3);
    EXPECT_EQ(back.thumbnail.height, 2);
    EXPECT_EQ(back.thumbnail.rgb, t.rgb);
    EXPECT_EQ(back.first_line, A() + B());

    // A save without a picture takes away the older one, which showed another page.
    writeSaveExtras(save, SaveThumbnail{}, "x");
    EXPECT_FALSE(dir.exists("save2.png"));
    dir.write("save2.png", "not a picture");
    EXPECT_EQ(readSaveExtras(save).thumbnail.width, 0);
    EXPECT_EQ(readSaveExtras(save).first_line, "x");
}
