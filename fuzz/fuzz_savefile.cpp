// Fuzz target: arbitrary bytes as a save file "save%d.dat". The header and the body (current or old
// format) are decoded as the loader does; a body that is accepted is complete and self-consistent, and
// every image name the loader's checks let through reaches the tag parser without a fatal error.
#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/SaveFile.h"
#include "graphics/TaggedName.h"
#include "script/ScriptParser.h"
#include "fuzz_support.h"

using fuzzing::check;
using fuzzing::FatalScriptError;

namespace {

// The decoder is told these three limits through SaveLayout, and the checks on its result compare
// against the same values.
constexpr int VARIABLES = 200;
constexpr size_t ARRAY_ELEMENTS = 6;
constexpr int SCRIPT_LENGTH = 4096;

// Searches the full length of the string, so it finds a zero byte that a C string function would
// take for the end.
bool hasNul(const std::string& text)
{
    return text.find('\0') != std::string::npos;
}

// A name that isSafeTaggedName turns down is skipped; one it accepts must get through
// parseTaggedName without a fatal error. The catch relies on the exit hook installed at start-up.
void checkTagParser(ScriptParser& parser, const std::string& name)
{
    if (!isSafeTaggedName(name))
        return;
    AnimationInfo anim;
    anim.setImageName(name);
    try {
        parseTaggedName(anim, parser);
    } catch (const FatalScriptError&) {
        check(false);  // the loader would have ended the game over this name
    }
}

void checkOldBody(ScriptParser& parser, SaveDataBuffer& buffer, int version, const SaveLayout& layout, size_t size)
{
    OldSaveImage image;
    // A value returned by the decoder means refusal. The read position must lie inside the data
    // even then, but the decoded fields are checked only for an accepted body.
    const bool refused = decodeOldSaveBody(buffer, version, layout, image).has_value();
    check(buffer.file_io_buf_ptr >= 0 && buffer.file_io_buf_ptr <= buffer.file_io_data_len);
    if (refused)
        return;
    check(image.sprites.size() == OLD_SAVE_SPRITE_COUNT);
    check(image.variables.size() == static_cast<size_t>(VARIABLES));
    // More pages than input bytes would mean that a stored count was believed without data behind
    // it.
    check(image.pages.size() <= size);
    for (const OldSavedPage& page : image.pages)
        check(page.capacity >= 0 && page.text.size() <= static_cast<size_t>(page.capacity));
    check(image.xy[0] % 2 == 0 && image.xy[1] % 2 == 0);
    checkTagParser(parser, image.window_image);
    for (const std::string& name : image.character_names)
        checkTagParser(parser, name);
    for (const OldSavedSprite& sprite : image.sprites)
        checkTagParser(parser, sprite.image_name);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return fuzzing::initializeQuietly();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    // The parser is kept between inputs, while the buffer is built afresh for each one.
    static ScriptParser parser;
    SaveDataBuffer buffer;
    buffer.file_io_buf.assign(data, data + size);
    buffer.save_data_buf.resize(size);
    buffer.file_io_buf_len = buffer.file_io_data_len = static_cast<int>(size);

    int version = 0;
    // Three outcomes: a header gives its own version and the position is set behind it, held to
    // the data length when the file is shorter than a header; a body recognised without a header
    // counts as SAVE_VERSION; anything else stays at version 0 and so goes to the old decoder.
    if (std::optional<int> header = saveFileVersion(buffer)) {
        version = *header;
        buffer.file_io_buf_ptr = std::min(SAVE_HEADER_LENGTH, buffer.file_io_data_len);
    } else if (looksLikeHeaderlessBody(buffer)) {
        version = SAVE_VERSION;
    }
    // The upper bound is 25755, the result of 255 * 100 + 255.
    check(version >= 0 && version <= 255 * 100 + 255);
    // A version newer than SAVE_VERSION is a normal end of the input, not a broken invariant.
    if (version > SAVE_VERSION)
        return 0;

    SaveLayout layout;
    layout.variable_count = VARIABLES;
    layout.array_elements = ARRAY_ELEMENTS;
    layout.script_length = SCRIPT_LENGTH;
    if (version < 200) {
        checkOldBody(parser, buffer, version, layout, size);
        return 0;
    }
    SaveImage image;
    const bool refused = decodeSaveBody(buffer, version, layout, image).has_value();
    check(buffer.file_io_buf_ptr >= 0 && buffer.file_io_buf_ptr <= buffer.file_io_data_len);
    if (refused)
        return 0;

    check(image.sprites.size() == SAVE_SPRITE_COUNT);
    check(image.variables.size() == static_cast<size_t>(VARIABLES));
    // The version alone decides whether arrays are present, and the element count must then be
    // exactly 6, or 0 without them.
    check(image.has_arrays == (version >= SAVE_VERSION_ARRAYS));
    check(image.arrays.size() == (image.has_arrays ? ARRAY_ELEMENTS : 0));
    check(image.has_ruby == (version >= SAVE_VERSION_RUBY));
    check(image.line >= 0 && image.colons >= 0);
    // Every text and record came out of the file: their sizes are bounded by it.
    check(image.pages.size() <= size);
    for (const SavedNest& nest : image.nests) {
        // Offset 4096, the script's end, is still allowed. Offset 0 passes for a nest with is_for
        // set, which must also have a variable number in range, but fails for any other nest.
        check(nest.offset >= 0 && nest.offset <= SCRIPT_LENGTH);
        check(nest.is_for ? nest.var_no >= 0 && nest.var_no <= VARIABLE_RANGE : nest.offset >= 1);
    }
    for (const std::string& page : image.pages)
        check(!hasNul(page));
    for (const SavedVariable& variable : image.variables)
        check(!hasNul(variable.str));

    checkTagParser(parser, image.bg_name);
    checkTagParser(parser, image.window_image);
    checkTagParser(parser, image.button_source_name);
    for (const std::string& name : image.cursor_names)
        checkTagParser(parser, name);
    for (const std::string& name : image.character_names)
        checkTagParser(parser, name);
    for (const SavedLayer& sprite : image.sprites)
        checkTagParser(parser, sprite.image_name);
    return 0;
}
