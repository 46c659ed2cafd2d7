// The entry point: banner, engine settings from the command line, start-up, then the event loop.
#include <cstdio>
#include <memory>

#include "CommandLine.h"
#include "engine/EventWait.h"
#include "engine/TovraneLabel.h"
#include "sound/Volume.h"
#include "tools/check/ScriptCheck.h"

int main(int argc, char** argv)
{
    // Messages are read live by whoever started the game, also through a pipe.
    // First of all, so that a quit signal at any point of the start-up takes the quit path.
    installQuitSignals();
    setvbuf(stdout, nullptr, _IOLBF, 0);
    printBanner();

    // The engine holds a thousand sprite layers: too large for the stack of small devices.
    auto engine = std::make_unique<TovraneLabel>();
    engine->enableButtonShortCut();
    main_volume = 70;

    switch (parseCommandLine(*engine, argc, argv)) {
    case CommandLineAction::ExitSuccess:
        return 0;
    case CommandLineAction::ExitFailure:
        exit(-1);
    case CommandLineAction::Check:
        return printCheckReport(checkGame(engine->archive_path.value_or(""), engine->key_exe_file));
    case CommandLineAction::Run:
        break;
    }

    if (engine->init() != 0) {
        engine->showFatalError();
        exit(-1);
    }
    engine->eventLoop();
    return 0;
}
