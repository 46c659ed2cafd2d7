// The tagged-name grammar: ":" letter [argument] ["/" cells "," durations "," loop] ";" body.
#include "graphics/TaggedName.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "script/ScriptParser.h"
#include "script/Saturate.h"

namespace {

// A run of decimal digits (none gives 0), saturating at INT_MAX.
int readDigits(const char*& p)
{
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        if (value > INT_MAX)
            value = INT_MAX;
    }
    return static_cast<int>(value);
}

// Separators are skipped unexamined, but never past the end of the name.
void skipOne(const char*& p)
{
    if (*p != '\0')
        ++p;
}

const char* findFirstOf(const char* p, const char* stops)
{
    while (*p != '\0' && !std::strchr(stops, *p))
        ++p;
    return p;
}

// Reads from a text outside the script with the script reader and puts the reader back where
// it was, so the command that asked for the image goes on reading its own arguments.
class ForeignRead {
public:
    ForeignRead(ScriptHandler& script, const char* text)
        : script_(script), string_buffer_(script.string_buffer), end_status_(script.end_status),
          variable_(script.current_variable)
    {
        script_.pushCurrent(text);
    }
    ~ForeignRead()
    {
        script_.popCurrent();
        script_.string_buffer = std::move(string_buffer_);
        script_.end_status = end_status_;
        script_.current_variable = variable_;
    }
    ForeignRead(const ForeignRead&) = delete;
    ForeignRead& operator=(const ForeignRead&) = delete;

private:
    ScriptHandler& script_;
    std::string string_buffer_;
    int end_status_;
    VariableInfo variable_;
};

// ":s[/w,h,spacing[,extra]]#rrggbb#rrggbb..." — p is just after the "s".
void parseStringTag(AnimationInfo& anim, ScriptParser& parser, const char*& p)
{
    anim.transparency_mode = TM_STRING;
    anim.cell_count = 0;
    if (*p == '/') {
        ForeignRead read(parser.script_h, p + 1);
        ScriptHandler& script = parser.script_h;
        anim.glyph_width = script.readInt();
        anim.glyph_height = script.readInt();
        const long long spacing = script.readInt();
        anim.glyph_pitch = clampToInt(spacing + anim.glyph_width);
        if (script.getEndStatus() & END_COMMA)
            script.readInt();
        p = script.getNext();
    } else {
        anim.glyph_width = parser.sentence_font.font_size[0];
        anim.glyph_height = parser.sentence_font.font_size[1];
        anim.glyph_pitch = parser.sentence_font.pitch[0];
    }
    p = findFirstOf(p, "#");
    const std::size_t left = std::strlen(p);
    int count = 0;
    while (static_cast<std::size_t>(count) * 7 < left && p[count * 7] == '#')
        ++count;
    anim.cell_count = count;
    anim.cell_colors.resize(count);
    for (int i = 0; i < count; ++i)
        anim.cell_colors[i] = parser.readColor(p + i * 7);  // a bad group is a script error
    p += static_cast<std::size_t>(count) * 7;
}

// ":" and the letter with its argument; p is just after the ":".
void parseTag(AnimationInfo& anim, ScriptParser& parser, const char*& p)
{
    while (*p == ' ')
        ++p;
    switch (*p) {
    case 'a': anim.transparency_mode = TM_SIDE_MASK; ++p; break;
    case 'l': anim.transparency_mode = TM_TOP_LEFT; ++p; break;
    case 'r': anim.transparency_mode = TM_TOP_RIGHT; ++p; break;
    case 'c': anim.transparency_mode = TM_OPAQUE; ++p; break;
    case 's':
        parseStringTag(anim, parser, ++p);
        return;  // the colours end where the animation part may start
    case 'm': {
        anim.transparency_mode = TM_MASK_FILE;
        const char* end = findFirstOf(p + 1, ";\n");
        if (*end == ';') {
            anim.mask_name = std::string(p + 1, end);
            p = end;
        } else {
            ++p;
        }
        break;
    }
    case '#':
        anim.transparency_mode = TM_KEY_COLOR;
        anim.key_color = parser.readColor(p);  // returns only when all seven characters are there
        p += 7;
        break;
    case '!':
        anim.transparency_mode = TM_TAGGED_NUMBER;
        ++p;
        anim.tag_value = readDigits(p);
        break;
    default:
        break;
    }
    p = findFirstOf(p, "/;");
}

// "/" cells sep (duration | "<" d1 sep ... dn ">") sep loop; false when the cell count is refused.
bool parseAnimation(AnimationInfo& anim, const char*& p)
{
    ++p;
    const int cells = readDigits(p);
    skipOne(p);
    if (cells == 0) {
        std::printf("TovraneLabel::parseTaggedString  The number of cells is 0\n");
        return false;
    }
    if (cells > MAX_CELL_COUNT) {
        std::printf("TovraneLabel::parseTaggedString  The number of cells is too large [%d]\n", cells);
        return false;
    }
    anim.cell_count = cells;
    anim.cell_durations.assign(cells, 0);
    if (*p == '<') {
        for (int i = 0; i < cells; ++i) {
            skipOne(p);
            anim.cell_durations[i] = readDigits(p);
        }
        skipOne(p);
        skipOne(p);
    } else {
        const int duration = readDigits(p);
        anim.cell_durations.assign(cells, duration);
        skipOne(p);
    }
    anim.loop_kind = *p - '0';
    anim.animating = anim.loop_kind != 3;
    p = findFirstOf(p, ";");
    return true;
}

}  // namespace

void parseTaggedName(AnimationInfo& anim, ScriptParser& parser)
{
    if (!anim.image_name)
        return;
    anim.removeTag();
    anim.cell_count = 1;
    anim.transparency_mode = parser.trans_mode;

    // The record's name is not touched below, so the pointer stays valid.
    const char* p = anim.image_name->c_str();
    if (*p == ':')
        parseTag(anim, parser, ++p);
    if (*p == '/' && !parseAnimation(anim, p))
        return;
    if (*p == ';')
        ++p;

    if (anim.transparency_mode == TM_STRING && *p == '$') {
        ForeignRead read(parser.script_h, p);
        anim.source_name = parser.script_h.readStr();
    } else {
        anim.source_name = std::string(p);
    }
}
