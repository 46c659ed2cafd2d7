// Speech for players who cannot read the screen: UTF-8 text handed to the desktop's speech
// service, or to a command of the player's, on a thread of its own, so the game never waits for it.
// SpeechOutput.desktop.cpp speaks; on the handheld (SpeechOutput.handheld.cpp) it stays silent.
#pragma once

#include <memory>
#include <string>

class SpeechOutput {
public:
    // `command` empty: the speech service (speech-dispatcher), opened with the first utterance.
    // Otherwise `command` is run by /bin/sh once per utterance, the text on its standard input.
    // `language` is the voice's language ("ja", "en", "ko").
    SpeechOutput(std::string command, std::string language);
    ~SpeechOutput();
    SpeechOutput(const SpeechOutput&) = delete;
    SpeechOutput& operator=(const SpeechOutput&) = delete;

    // Said after what is being said and what is waiting.
    void say(std::string text);
    // What is being said and what is waiting are dropped; then this is said.
    void interrupt(std::string text);
    // Silence: what is being said and what is waiting are dropped.
    void stop();

    struct Worker;

private:
    std::shared_ptr<Worker> worker;  // shared with its thread, which may outlive this object briefly
};
