#!/usr/bin/env bash
# Regenerates the sound fixtures of the tests (needs sox and lame): short sine tones.
set -euo pipefail
cd "$(dirname "$0")"
sox -n -r 44100 -c 1 tone_mono_44100.ogg synth 0.25 sine 440 gain -6
sox -n -r 22050 -c 2 tone_stereo_22050.ogg synth 0.25 sine 440 gain -6
sox -n -r 44100 -c 1 -b 16 tone_44100.wav synth 0.25 sine 440 gain -6
lame --quiet --resample 44.1 -m m -b 64 tone_44100.wav tone_mono_44100.mp3
sox -n -r 44100 -c 2 -b 16 tmp_stereo.wav synth 0.5 sine 440 sine 660 gain -6
lame --quiet --resample 44.1 -m s -b 128 tmp_stereo.wav tone_stereo_44100.mp3
sox -n -r 32000 -c 2 -b 16 tmp_32000.wav synth 0.5 sine 440 gain -6
lame --quiet --resample 32 -m s -b 96 tmp_32000.wav tone_stereo_32000.mp3
rm -f tone_44100.wav tmp_stereo.wav tmp_32000.wav
