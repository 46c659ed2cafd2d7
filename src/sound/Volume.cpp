// Storage for the master volume; the entry point sets it before the options are read.
#include "sound/Volume.h"

#include <algorithm>
#include <climits>
#include <cstdint>

int main_volume = 70;

int scaleByMainVolume(int volume, int scale, int divisor)
{
    int64_t scaled = static_cast<int64_t>(volume) * main_volume * scale / divisor;
    return static_cast<int>(std::clamp<int64_t>(scaled, INT_MIN, INT_MAX));
}
