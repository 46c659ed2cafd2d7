// The entry point: banner, engine settings from the command line, then the engine.
#include <cstdio>

#include "CommandLine.h"
#include "engine/TovraneLabel.h"
#include "sound/Volume.h"

int main(int argc, char** argv)
{
    printBanner();
    fflush(stdout);

    TovraneLabel engine;
    engine.enableButtonShortCut();
    main_volume = 70;

    if (parseCommandLine(engine, argc, argv) == CommandLineAction::ExitSuccess)
        return 0;

    printf("Tovrane: the options are read, but this build has no game engine yet; stopping.\n");
    return 0;
}
