// Decoding a save-game body into plain values, with every read checked against the end of the
// data, and the checks on what a file may ask the tag parser to read.
#include "engine/SaveFile.h"

#include <cctype>
#include <algorithm>
#include <cstring>

#include "script/ScriptHandler.h"

namespace {

// The buffer's readers yield 0 and empty texts past the end; this one also remembers that it
// happened, so that a cut file is refused instead of restored as zeros.
class CheckedReader {
public:
    // Reads start at the buffer's current position and advance it, so the caller sets
    // file_io_buf_ptr beforehand. Only a reference is kept: the buffer must outlive the reader.
    explicit CheckedReader(SaveDataBuffer& buffer) : buffer_(buffer) {}

    // Once set, the flag is never cleared, so a decoder can read a whole run of fields and ask
    // once at the end. Until it asks, the values may be zeros that were not in the file.
    bool cut() const { return cut_; }
    int remaining() const { return buffer_.file_io_data_len - buffer_.file_io_buf_ptr; }

    int readInt()
    {
        // A partial int is not consumed: with three bytes left the result is 0, the position stays
        // where it is and the cut is noted.
        if (remaining() < 4) {
            cut_ = true;
            return 0;
        }
        return buffer_.readInt();
    }
    char readChar()
    {
        if (remaining() < 1) {
            cut_ = true;
            return 0;
        }
        return buffer_.readChar();
    }
    // Exactly 1 counts as set; 0, 2 or -1 all give false, and so does a read past the end.
    bool readFlag() { return readInt() == 1; }
    std::string readStr()
    {
        std::string text;
        if (remaining() < 1) {
            cut_ = true;
            return text;
        }
        // The early return above guarantees at least one byte to read, so the test below can look
        // at the byte just before the new position.
        buffer_.readStr(text);
        // A text that ran to the end of the data lost its NUL: the file was cut inside it.
        if (buffer_.file_io_buf[static_cast<size_t>(buffer_.file_io_buf_ptr - 1)] != 0)
            cut_ = true;
        return text;
    }
    ColorRGB readColorChars()  // b, g, r
    {
        // The index runs from 2 down to 0 because the file holds blue first: the bytes 10, 20, 30
        // become {30, 20, 10}.
        ColorRGB color{};
        for (int i = 2; i >= 0; --i)
            color[static_cast<size_t>(i)] = static_cast<uint8_t>(readChar());
        return color;
    }
    ColorRGB readColorInts()  // b, g, r
    {
        // Same order as readColorChars, but each component takes a whole int, twelve bytes in all,
        // of which the low eight bits are kept: 0x1FF becomes 0xFF.
        ColorRGB color{};
        for (int i = 2; i >= 0; --i)
            color[static_cast<size_t>(i)] = static_cast<uint8_t>(readInt() & 0xFF);
        return color;
    }
    void skipInts(int n)
    {
        // Goes through readInt instead of moving the position, so that skipping past the end also
        // sets the cut flag.
        for (int i = 0; i < n; ++i)
            readInt();
    }

private:
    SaveDataBuffer& buffer_;
    bool cut_ = false;
};

// The stack is read from its last int backwards; each record read goes to the bottom.
std::optional<std::string> readNests(CheckedReader& in, const SaveLayout& layout, std::vector<SavedNest>& nests)
{
    const int count = in.readInt();
    // Checked before the vector is sized, so a damaged count cannot ask for more memory than the
    // file could fill. A count lost to a cut reads as 0 and passes as an empty stack;
    // decodeSaveBody refuses it at its final cut test.
    if (count < 0 || count > in.remaining() / 4)
        return "the nesting block is longer than the file";
    std::vector<int> ints(static_cast<size_t>(count));
    for (int& value : ints)
        value = in.readInt();
    std::vector<SavedNest> reversed;
    // At each turn i is the last int of a record, and its sign tells the kind. With {120, 5, 10,
    // 1, -300} the -300 gives a loop at offset 300 with variable 5, limit 10 and step 1; i drops
    // by four to 0, where 120 is a plain record.
    for (int i = count - 1; i >= 0;) {
        SavedNest nest;
        const int value = ints[static_cast<size_t>(i)];
        if (value >= 1) {
            nest.offset = value;
            i -= 1;
        } else {
            // A loop record also uses the three ints below its offset; without this test the index
            // i - 3 could go negative.
            if (i < 3)
                return "a loop record of the nesting block is incomplete";
            // Tested before the sign is turned, since negating the smallest int would overflow.
            if (value < -layout.script_length)
                return "a nesting record points outside the script";
            nest.is_for = true;
            nest.offset = -value;
            nest.var_no = ints[static_cast<size_t>(i - 3)];
            nest.to = ints[static_cast<size_t>(i - 2)];
            nest.step = ints[static_cast<size_t>(i - 1)];
            if (nest.var_no < 0 || nest.var_no > VARIABLE_RANGE)
                return "a loop record names no variable";
            i -= 4;
        }
        if (nest.offset > layout.script_length)
            return "a nesting record points outside the script";
        reversed.push_back(nest);
    }
    // The records were collected from the top of the stack down; copying them in reverse puts the
    // bottom one first, as SaveImage::nests promises.
    nests.assign(reversed.rbegin(), reversed.rend());
    return std::nullopt;
}

bool isHex(char c)
{
    // The cast is needed where char is signed: a byte of 0x80 or more would be passed as a
    // negative number, for which isxdigit is undefined.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool isColorGroup(const char* p)
{
    if (p[0] != '#')
        return false;
    // Stops at the first character that is no hex digit. The closing NUL is one, so a short text
    // such as "#12" is refused without reading beyond its end.
    for (int i = 1; i <= 6; ++i)
        if (!isHex(p[i]))
            return false;
    return true;
}

// The argument list of ":s/" as the tokenizer reads it: numbers, numbered variables, signs and
// separators. Anything else could be an alias the script never declared.
bool isPlainArgumentList(const char* p, const char* end)
{
    for (; p < end; ++p) {
        const char c = *p;
        if (std::isdigit(static_cast<unsigned char>(c)) || c == ',' || c == ' ' || c == '-' || c == '+')
            continue;
        // Looks one character ahead, but not past the end of the list; the digit itself is
        // accepted on the next turn. In "%5" both characters pass, while a lone "%" at the end is
        // refused.
        if (c == '%' && p + 1 < end && std::isdigit(static_cast<unsigned char>(p[1])))
            continue;
        return false;
    }
    return true;
}

}  // namespace

std::optional<int> saveFileVersion(const SaveDataBuffer& buffer)
{
    // Leaves the read position alone. A file that stops right after the magic still gets a
    // version, with the absent bytes taken as 0: magic, 2, 1 gives 201, and the bare magic gives
    // 0.
    if (buffer.file_io_data_len < 3)
        return std::nullopt;
    for (int i = 0; i < 3; ++i)
        if (buffer.file_io_buf[static_cast<size_t>(i)] != static_cast<uint8_t>(SAVE_MAGIC[i]))
            return std::nullopt;
    const int major = buffer.file_io_data_len > 3 ? buffer.file_io_buf[3] : 0;
    const int minor = buffer.file_io_data_len > 4 ? buffer.file_io_buf[4] : 0;
    return major * 100 + minor;
}

bool looksLikeHeaderlessBody(SaveDataBuffer& buffer)
{
    // The position is set to 0 before and after the probe, so decoding can start at the first
    // byte; any earlier position is lost. A body shorter than eight ints fails, because the buffer
    // yields 0 past the end and the last int must be 255.
    buffer.file_io_buf_ptr = 0;
    int ints[8];
    for (int& value : ints)
        value = buffer.readInt();
    buffer.file_io_buf_ptr = 0;
    return ints[0] == 1 && ints[3] == 0 && ints[5] == 255 && ints[6] == 255 && ints[7] == 255;
}

bool isSafeTaggedName(const std::string& name)
{
    const char* p = name.c_str();
    // A name without a leading ':' has no tag to check. Behind the ':' and any spaces, '#' must
    // open a full colour group, 's' goes on to the checks below, and other letters are accepted as
    // they are.
    if (*p != ':')
        return true;
    ++p;
    while (*p == ' ')
        ++p;
    if (*p == '#')
        return isColorGroup(p);
    if (*p != 's')
        return true;
    ++p;
    const char* hash = std::strchr(p, '#');
    const char* colours = hash ? hash : p + std::strlen(p);
    if (*p == '/' && !isPlainArgumentList(p + 1, colours))
        return false;
    // The tag parser takes every group that starts with '#' at a step of seven as a colour.
    const size_t left = std::strlen(colours);
    // Each accepted group is seven characters long, so groups * 7 is where the next one would
    // start. In "#FFFFFF#AAAAAA$12" two groups pass and the remainder begins at index 14, with
    // "$12".
    size_t groups = 0;
    while (groups * 7 < left && colours[groups * 7] == '#') {
        if (!isColorGroup(colours + groups * 7))
            return false;
        ++groups;
    }
    // A string drawn from a variable: only a numbered one.
    const char* rest = colours + groups * 7;
    const char* source = std::strchr(rest, ';');
    // The source starts after the first ';' behind the colours, or directly behind them when there
    // is none. If it starts with '$', digits must follow up to the end of the name: "$12" passes,
    // "$name" and "$12a" do not.
    source = source ? source + 1 : rest;
    if (*source == '$') {
        if (!std::isdigit(static_cast<unsigned char>(source[1])))
            return false;
        for (const char* q = source + 1; *q; ++q)
            if (!std::isdigit(static_cast<unsigned char>(*q)))
                return false;
    }
    return true;
}

std::optional<std::string> decodeSaveBody(SaveDataBuffer& buffer, int version, const SaveLayout& layout,
                                          SaveImage& image)
{
    CheckedReader in(buffer);
    // The image is reset first, so nothing from an earlier decode survives. From here on the order
    // of the reads is the file format: moving or dropping one shifts all fields after it.
    image = SaveImage{};
    image.version = version;

    // Results that are thrown away, here and below, belong to slots SaveImage has no field for;
    // they must still be read to reach the next field.
    in.readInt();
    image.style_flag = in.readFlag();
    image.shadow_on = in.readFlag();
    in.readInt();
    image.rmode_flag = in.readFlag();
    for (int i = 0; i < 3; ++i)
        image.text_color[static_cast<size_t>(i)] = static_cast<uint8_t>(in.readInt() & 0xFF);
    for (std::string& name : image.cursor_names)
        name = in.readStr();
    image.window_effect_type = in.readInt();
    image.window_effect_duration = in.readInt();
    image.window_effect_image = in.readStr();
    for (auto* pair : {&image.top_left, &image.grid, &image.font_size, &image.pitch}) {
        (*pair)[0] = in.readInt();
        (*pair)[1] = in.readInt();
    }
    image.window_color = in.readColorChars();
    // The byte after the three colour bytes has its sense turned round: 0 means tinted.
    image.window_tinted = in.readChar() == 0;
    image.char_wait = in.readInt();
    for (int& side : image.window_rect)
        side = in.readInt();
    image.window_image = in.readStr();
    for (bool& absolute : image.cursor_absolute)
        absolute = in.readInt() != 1;
    // The elements of a braced list are evaluated from left to right, so the first int read is
    // sure to land in element 0. Arguments of an ordinary function call would not give that order.
    image.cursor_x = {in.readInt(), in.readInt()};
    image.cursor_y = {in.readInt(), in.readInt()};
    image.bg_name = in.readStr();
    for (std::string& name : image.character_names)
        name = in.readStr();
    for (int& x : image.character_x)
        x = in.readInt();
    for (int& y : image.character_y)
        y = in.readInt();
    in.skipInts(3);

    // The file stores no sprite count; the block has SAVE_SPRITE_COUNT records whether shown or
    // not.
    image.sprites.resize(SAVE_SPRITE_COUNT);
    for (SavedLayer& sprite : image.sprites) {
        sprite.image_name = in.readStr();
        sprite.x = in.readInt();
        sprite.y = in.readInt();
        sprite.shown = in.readFlag();
        sprite.cell_index = in.readInt();
    }
    if (in.cut())
        return "the file ends inside the sprites";

    // The number of variables comes from the running script and not from the file, so a wrong
    // layout misreads everything after this block. A negative count is treated as none.
    image.variables.resize(static_cast<size_t>(layout.variable_count > 0 ? layout.variable_count : 0));
    for (SavedVariable& variable : image.variables) {
        variable.num = in.readInt();
        variable.str = in.readStr();
        // Asked for each variable, so a cut file ends the loop at once instead of filling the rest
        // with zeros.
        if (in.cut())
            return "the file ends inside the variables";
    }
    if (auto problem = readNests(in, layout, image.nests))
        return problem;

    image.monocro_flag = in.readFlag();
    image.monocro_color = in.readColorInts();
    image.nega_mode = in.readInt();
    image.midi_file_name = in.readStr();
    image.wave_file_name = in.readStr();
    image.cd_track = in.readInt();
    image.play_loop_flag = in.readFlag();
    image.wave_play_loop_flag = in.readFlag();
    image.music_play_loop_flag = in.readFlag();
    image.mp3_play_loop_flag = in.readFlag();
    image.mp3save_flag = in.readFlag();
    image.music_file_name = in.readStr();
    image.erase_text_window_mode = in.readInt();
    in.readInt();

    for (auto& bar : image.bars) {
        SavedBar record;
        record.value = in.readInt();
        // A value of 0 marks an empty slot, which keeps its full size in the file: the six ints
        // skipped are 24 bytes, the same as five ints, three colour bytes and one spare byte of a
        // used slot. The optional then stays empty.
        if (record.value == 0) {
            in.skipInts(6);
            continue;
        }
        record.x = in.readInt();
        record.y = in.readInt();
        record.full_width = in.readInt();
        record.height = in.readInt();
        record.max = in.readInt();
        record.color = in.readColorChars();
        in.readChar();
        bar = record;
    }
    for (auto& number : image.numbers) {
        SavedNumber record;
        record.value = in.readInt();
        // As for the bars, with one int less: 20 bytes follow the value, either skipped or read as
        // four ints, three colour bytes and a spare.
        if (record.value == 0) {
            in.skipInts(5);
            continue;
        }
        record.x = in.readInt();
        record.y = in.readInt();
        record.glyph_width = in.readInt();
        record.glyph_height = in.readInt();
        record.color = in.readColorChars();
        in.readChar();
        number = record;
    }
    in.skipInts(3);
    image.button_source_name = in.readStr();

    if (version >= SAVE_VERSION_ARRAYS) {
        image.has_arrays = true;
        // The element count is the script's, so it is compared with what is left of the file
        // before the vector is sized.
        if (layout.array_elements > static_cast<size_t>(in.remaining() / 4))
            return "the file ends inside the arrays";
        image.arrays.resize(layout.array_elements);
        for (int& element : image.arrays)
            element = in.readInt();
    }
    in.readInt();
    image.erase_mode_two = in.readChar() == 1;
    // These three bytes fill the flag's byte up to the width of an int.
    for (int i = 0; i < 3; ++i)
        in.readChar();
    for (std::string& name : image.loop_bgm)
        name = in.readStr();

    image.has_ruby = version >= SAVE_VERSION_RUBY;
    if (image.has_ruby) {
        image.ruby_enabled = in.readFlag();
        image.ruby_font_size = {in.readInt(), in.readInt()};
        image.ruby_font_name = in.readStr();
    }

    const int pages = in.readInt();
    // Each page takes at least one byte, its NUL, so a larger count than the bytes left cannot be
    // right; this also bounds the resize.
    if (pages < 0 || pages > in.remaining())
        return "the text pages are longer than the file";
    image.pages.resize(static_cast<size_t>(pages));
    for (std::string& page : image.pages)
        page = in.readStr();
    image.line = in.readInt();
    image.colons = in.readInt();
    // Catches a cut anywhere since the variables. It comes before the position test so that zeros
    // from a cut are not taken for a real position.
    if (in.cut())
        return "the file ends early";
    if (image.line < 0 || image.colons < 0)
        return "the saved position is not in the script";
    return std::nullopt;
}

namespace {

// Bounds the cursor before it is doubled into half units: 65536 cells become 131072, well inside
// an int.
constexpr int MAX_OLD_CURSOR_CELLS = 1 << 16;

// Cells of two bytes, cols to a row: a full-width space is dropped (two columns), other bytes are
// kept when they carry a character, and a line end follows every full row.
OldSavedPage decodeOldPage(const std::vector<char>& cells, int cols, int rows)
{
    OldSavedPage page;
    // Two bytes a cell and one line end a row: 20 by 10 gives 41 * 10 = 410. The product is taken
    // in long long and capped at 1 << 24, since a page with no columns may claim any number of
    // rows.
    page.capacity = static_cast<int>(std::min<long long>((2LL * cols + 1) * rows, 1 << 24));
    auto append = [&](char c) {
        if (static_cast<int>(page.text.size()) < page.capacity)
            page.text += c;
    };
    // Counts half-width columns. With cols = 2, the cells 81 40 and 41 42 bring it to 4: the text
    // is "AB" and a line end, and the count restarts.
    int column = 0;
    for (size_t i = 0; i + 1 < cells.size(); i += 2) {
        const unsigned char first = static_cast<unsigned char>(cells[i]), second = static_cast<unsigned char>(cells[i + 1]);
        if (first == 0x81 && second == 0x40) {
            column += 2;
        } else {
            if (first != 0) {
                append(static_cast<char>(first));
                ++column;
            }
            // After a byte of 0x80 or more the second byte is kept even when it is 0, so that a
            // two-byte character is not split.
            if (second != 0 || first >= 0x80) {
                append(static_cast<char>(second));
                ++column;
            }
        }
        if (column >= 2 * cols) {
            append('\n');
            column = 0;
        }
    }
    return page;
}

// Keeps the rows before the cursor's (a line end counts two half rows) and at most x + 1 bytes of
// the cursor's own row.
void cutAtCursor(std::string& text, const std::array<int, 2>& xy)
{
    int row = 0, on_row = 0;
    size_t kept = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (row < xy[1]) {
            kept = i + 1;
            if (c == '\n')
                row += 2;
            continue;
        }
        // Reached once the rows above are complete. For cell (3, 1), xy is {6, 2}: the first line
        // is kept with its line end, which brings row to 2, then up to seven bytes of the second,
        // without its line end.
        if (c == '\n' || on_row >= xy[0] + 1)
            break;
        kept = i + 1;
        ++on_row;
    }
    text.resize(kept);
}

}  // namespace

std::optional<std::string> decodeOldSaveBody(SaveDataBuffer& buffer, int version, const SaveLayout& layout,
                                             OldSaveImage& image)
{
    CheckedReader in(buffer);
    image = OldSaveImage{};
    image.version = version;
    const int v = version;

    if (v >= 107)
        image.tateyoko_mode = in.readInt();
    const int page_count = in.readInt();
    // Each page opens with four ints, so at least 16 bytes must be left per page.
    if (page_count < 0 || page_count > in.remaining() / 16)
        return "the text pages are longer than the file";
    for (int p = 0; p < page_count; ++p) {
        const int cols = in.readInt(), rows = in.readInt();
        in.skipInts(2);
        const long long cells = static_cast<long long>(cols) * rows;
        // The signs are tested on their own because two negative sizes give a positive product.
        // The product is a long long, so large sizes cannot wrap around and slip under the limit.
        if (cols < 0 || rows < 0 || cells * 2 > in.remaining())
            return "a text page is longer than the file";
        std::vector<char> bytes(static_cast<size_t>(cells * 2));
        for (char& b : bytes)
            b = in.readChar();
        image.pages.push_back(decodeOldPage(bytes, cols, rows));
    }
    in.readInt();
    image.font_size[0] = in.readInt();
    // Before version 100 the file has a single size; it serves for both directions and no second
    // int is read.
    image.font_size[1] = v >= 100 ? in.readInt() : image.font_size[0];
    image.top_left = {in.readInt(), in.readInt()};
    image.grid = {in.readInt(), in.readInt()};
    for (int& half_units : image.xy) {
        const int cells = in.readInt();
        if (cells < 0 || cells > MAX_OLD_CURSOR_CELLS)
            return "the text cursor is outside any window";
        half_units = cells * 2;
    }
    image.pitch = {in.readInt(), in.readInt()};
    image.char_wait = in.readInt();
    image.style_flag = in.readFlag();
    image.shadow_on = in.readFlag();
    image.window_tinted = in.readFlag();
    // Has to come after xy is read. Only the first page, the current one, is cut; the older ones
    // stay whole.
    if (!image.pages.empty())
        cutAtCursor(image.pages.front().text, image.xy);
    in.skipInts(8);
    for (int i = 0; i < 3; ++i)
        image.window_color[static_cast<size_t>(i)] = static_cast<uint8_t>(in.readInt() & 0xFF);
    image.window_image = in.readStr();
    for (int& side : image.window_rect)
        side = in.readInt();
    image.clickstr_state = in.readInt();
    image.line_continues = in.readFlag();
    if (v >= 103)
        image.erase_text_window_mode = in.readInt();

    // Records follow one another until one ends with a 0 byte. That last one is the current
    // position, the ones before it are the subroutine returns. The cut test precedes the look at
    // the byte, because a read past the end also gives 0.
    for (;;) {
        OldSavedPosition entry;
        entry.label = in.readStr();
        entry.line = in.readInt();
        entry.offset = in.readInt();
        // From version 105 the offset is stored in two parts that are added: 40 and 7 give 47.
        // Unsigned arithmetic avoids signed overflow on damaged values. Older versions have one or
        // two ints here that are passed over.
        if (v >= 105)
            entry.offset = static_cast<int>(static_cast<unsigned>(entry.offset) + static_cast<unsigned>(in.readInt()));
        else
            in.skipInts(v >= 102 ? 2 : 1);
        const char more = in.readChar();
        if (in.cut())
            return "the file ends inside the script positions";
        if (more == 0) {
            image.position = entry;
            break;
        }
        image.returns.push_back(entry);
    }
    image.wait_state = static_cast<unsigned char>(in.readChar());

    image.variables.resize(static_cast<size_t>(layout.variable_count > 0 ? layout.variable_count : 0));
    for (SavedVariable& variable : image.variables) {
        variable.num = in.readInt();
        variable.str = in.readStr();
        if (in.cut())
            return "the file ends inside the variables";
    }
    image.monocro_flag = in.readChar() == 1;
    // From version 101 the flag, and below it the colour, is stored a second time, and the later
    // value replaces the earlier. The colour bytes fill elements 0, 1, 2 in that order, unlike
    // readColorChars.
    if (v >= 101)
        image.monocro_flag = in.readChar() == 1;
    for (int i = 0; i < 3; ++i)
        image.monocro_color[static_cast<size_t>(i)] = static_cast<uint8_t>(in.readChar());
    if (v >= 101) {
        for (int i = 0; i < 3; ++i)
            image.monocro_color[static_cast<size_t>(i)] = static_cast<uint8_t>(in.readChar());
        in.readChar();
    }
    // Left empty for older versions, so the caller can tell "not stored" from a stored 0.
    if (v >= 104)
        image.nega_mode = static_cast<unsigned char>(in.readChar());

    for (int i = 0; i < 3; ++i)
        image.bg_color[static_cast<size_t>(i)] = static_cast<uint8_t>(in.readChar());
    image.bg_name = in.readStr();
    image.bg_kind = static_cast<unsigned char>(in.readChar());
    for (std::string& name : image.character_names)
        name = in.readStr();
    image.sprites.resize(OLD_SAVE_SPRITE_COUNT);
    for (OldSavedSprite& sprite : image.sprites) {
        sprite.shown = in.readFlag();
        sprite.x = in.readInt();
        sprite.y = in.readInt();
        sprite.opacity = in.readInt();
        sprite.image_name = in.readStr();
    }
    // Through signed char the byte 0xFF becomes -1, the field's default, even where plain char is
    // unsigned.
    image.cd_track = static_cast<signed char>(in.readChar());
    image.loop = in.readChar() != 1;
    image.music_name = in.readStr();
    image.rmode_flag = in.readChar() == 1;
    image.text_on_flag = in.readChar() == 1;
    if (in.cut())
        return "the file ends early";
    return std::nullopt;
}
