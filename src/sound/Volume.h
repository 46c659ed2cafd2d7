// The process-wide master volume, a percentage that scales every sound volume.
#pragma once

extern int main_volume;

// volume × main_volume × scale / divisor, computed wide so that no volume a script or a settings
// file gives can overflow; the result is clamped to the int range.
int scaleByMainVolume(int volume, int scale, int divisor);
