// The handheld has no speech service: self-voicing stays silent there.
#include "platform/SpeechOutput.h"

struct SpeechOutput::Worker {};

SpeechOutput::SpeechOutput(std::string, std::string) {}
SpeechOutput::~SpeechOutput() = default;
void SpeechOutput::say(std::string) {}
void SpeechOutput::interrupt(std::string) {}
void SpeechOutput::stop() {}
