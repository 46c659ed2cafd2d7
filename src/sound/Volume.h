// The process-wide master volume, a percentage that scales every sound volume.
#pragma once

extern int main_volume;
