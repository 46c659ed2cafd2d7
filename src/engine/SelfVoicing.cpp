// Self-voicing's texts and switch; the speaking itself is the platform's (SpeechOutput).
#include "engine/SelfVoicing.h"

#include <cstdio>

#include "text/Encoding.h"
#include "text/Utf8Text.h"

namespace {

// Where the group opened at `open` ends: the offset of its ")" and of its "/" (npos when none).
struct RubyGroup {
    size_t slash = std::string_view::npos;
    size_t close = std::string_view::npos;
};

RubyGroup findRubyGroup(std::string_view text, size_t open)
{
    const Encoding& encoding = buildEncoding();
    RubyGroup group;
    for (size_t i = open + 1; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (encoding.isLeadByte(c)) {
            ++i;
        } else if (c == '/' && group.slash == std::string_view::npos) {
            group.slash = i;
        } else if (c == ')') {
            group.close = i;
            break;
        }
    }
    return group;
}

// Dashes and rules (U+2014, U+2015, U+2212, U+2500, U+FF0D, and "-") that fill a line, as in an
// empty save slot, are not read out mark by mark.
bool isRuleMark(std::string_view utf8_character)
{
    static const std::string_view marks[] = {"-", "\u2014", "\u2015", "\u2212", "\u2500", "\uFF0D"};
    for (std::string_view mark : marks)
        if (utf8_character == mark)
            return true;
    return false;
}

size_t utf8Length(unsigned char lead)
{
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Each run of three or more of the same rule mark becomes one space.
std::string withoutRules(const std::string& utf8)
{
    constexpr int RUN = 3;
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const std::string_view character = std::string_view(utf8).substr(i, utf8Length(static_cast<unsigned char>(utf8[i])));
        size_t end = i + character.size();
        int count = 1;
        while (isRuleMark(character) && std::string_view(utf8).substr(end, character.size()) == character) {
            end += character.size();
            ++count;
        }
        if (count >= RUN)
            out.push_back(' ');
        else
            out.append(utf8, i, end - i);
        i = end;
    }
    return out;
}

}  // namespace

std::string spokenText(std::string_view recorded)
{
    const Encoding& encoding = buildEncoding();
    // The one-byte program has no ruby: its parentheses are text.
    const bool has_ruby = !encoding.isOneByte();
    std::string said;
    for (size_t i = 0; i < recorded.size(); ++i) {
        const char c = recorded[i];
        if (encoding.isLeadByte(static_cast<unsigned char>(c)) && i + 1 < recorded.size()) {
            said.append(recorded.substr(i, 2));
            ++i;
        } else if (c == '(' && has_ruby) {
            const RubyGroup group = findRubyGroup(recorded, i);
            if (group.close == std::string_view::npos)
                continue;  // an unfinished group: its body is said as it stands
            // Without ruby shown the reading is not drawn, and the page holds "(body/)".
            const bool has_reading = group.slash != std::string_view::npos && group.slash + 1 < group.close;
            const size_t from = has_reading ? group.slash + 1 : i + 1;
            const size_t to = has_reading || group.slash == std::string_view::npos ? group.close : group.slash;
            said.append(recorded.substr(from, to - from));
            i = group.close;
        } else if (c != '`') {
            said.push_back(c);
        }
    }
    return withoutRules(toUtf8(said));
}

SpeechOutput& SelfVoicing::voice()
{
    if (!output_)
        output_ = std::make_unique<SpeechOutput>(command_, buildEncoding().speech_language);
    return *output_;
}

void SelfVoicing::toggle()
{
    on_ = !on_;
    const char* message = on_ ? "Self-voicing on" : "Self-voicing off";
    printf("%s\n", message);
    voice().interrupt(message);  // said also when it was just switched off
}

void SelfVoicing::say(std::string_view text)
{
    if (on_)
        voice().say(spokenText(text));
}

void SelfVoicing::interrupt(std::string_view text)
{
    if (on_)
        voice().interrupt(spokenText(text));
}

void SelfVoicing::stop()
{
    if (output_)
        output_->stop();
}
