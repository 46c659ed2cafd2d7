// Storage for the master volume; the entry point sets it before the options are read.
#include "sound/Volume.h"

int main_volume = 70;
