// The player's screenshot key: the picture as the window shows it, without the marks and notices
// laid over it, written as a PNG file named by the date and time into the save directory.
#include "engine/TovraneLabel.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>

#include "platform/AtomicFile.h"
#include "platform/PictureFile.h"
#include "platform/SaveDirectory.h"

namespace {

const char* const SCREENSHOT_DIRECTORY = "screenshots";

bool exists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// "screenshot-YYYY-MM-DD-HHMMSS.png", with "-2", "-3" ... when the second already has one.
std::string newScreenshotPath(const std::string& directory)
{
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    const std::string base = directory + "/screenshot-" + stamp;
    std::string path = base + ".png";
    for (int n = 2; exists(path); ++n)
        path = base + "-" + std::to_string(n) + ".png";
    return path;
}

}  // namespace

void TovraneLabel::saveScreenshotFile()
{
    const std::string directory = savePath() + SCREENSHOT_DIRECTORY;
    if (int error = makeDirectories(directory)) {
        reportWriteFailure("can't create " + directory, error);
        showNotice("Screenshot not saved");
        return;
    }
    const std::string path = newScreenshotPath(directory);
    if (!writePicturePng(path, screen_surface, display.scale())) {
        showNotice("Screenshot not saved");
        return;
    }
    std::printf("Screenshot saved to %s\n", path.c_str());
    showNotice("Screenshot saved");
}
