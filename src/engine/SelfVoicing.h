// Self-voicing: whether what the player would read is said aloud, and the voice that says it.
// What is said when is decided by the engine's hooks (TovraneLabel_voice.cpp).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/SpeechOutput.h"

// A recorded page, a menu line or a choice as it is said: a ruby group "(body/reading)" by its
// reading alone, backquotes dropped, converted from the script's encoding to UTF-8.
std::string spokenText(std::string_view recorded);

class SelfVoicing {
public:
    void setCommand(std::string command) { command_ = std::move(command); }
    // Without a word: the command line and the settings.
    void setEnabled(bool on) { on_ = on; }
    bool enabled() const { return on_; }
    // The player's switch: says that it is on, or that it is now off.
    void toggle();

    // Texts in the script's encoding.
    void say(std::string_view text);
    void interrupt(std::string_view text);
    void stop();

private:
    SpeechOutput& voice();

    bool on_ = false;
    std::string command_;
    std::unique_ptr<SpeechOutput> output_;  // opened with the first utterance
};
