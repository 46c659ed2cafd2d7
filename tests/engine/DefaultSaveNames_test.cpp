// The save and load menus of a game without savename, in every program: the slot lines carry the
// program's own slot name, and every character of the default names is one the program's font
// draws (the one-byte program used to show empty boxes for Japanese bytes).
#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include "engine/SystemMenuTestSupport.h"
#include "text/Utf8Text.h"

namespace {

// The code points of UTF-8 text (only what the default names hold: up to three bytes each).
std::vector<Uint16> codePoints(const std::string& utf8)
{
    std::vector<Uint16> points;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : 3;
        unsigned point = length == 1 ? c : length == 2 ? c & 0x1F : c & 0x0F;
        for (int k = 1; k < length && i + k < utf8.size(); ++k)
            point = point << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        points.push_back(static_cast<Uint16>(point));
        i += static_cast<size_t>(length);
    }
    return points;
}

}  // namespace

TEST(DefaultSaveNames, TheProgramsFontDrawsEveryCharacterOfTheDefaultNames)
{
    EngineHarness h("*define\nrmenu \"S\",save\ngame\n*start\n" + wide(0) + "@\nwait 1000000\n");
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    TTF_Font* font = TTF_OpenFont(encodingFontPath().c_str(), 16);
    ASSERT_NE(font, nullptr);
    for (const std::string* name : {&e.save_menu_name, &e.load_menu_name, &e.save_item_name}) {
        const std::string utf8 = toUtf8(*name);
        EXPECT_EQ(utf8.find("\xEF\xBF\xBD"), std::string::npos) << "no character without a Unicode value";
        for (Uint16 point : codePoints(utf8))
            EXPECT_TRUE(TTF_GlyphIsProvided(font, point)) << utf8 << ": U+" << std::hex << point;
    }
    TTF_CloseFont(font);

    h.start();
    ASSERT_TRUE(runToClickWait(h));
    rightClick(h);
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, SYSTEM_CALL_MENU); }));
    ASSERT_TRUE(clickButton(h, 1));
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, SYSTEM_CALL_SAVE); }));
    const std::vector<std::string> lines = buttonTexts(e);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines)
        EXPECT_NE(line.find(e.save_item_name), std::string::npos) << toUtf8(line);
}
