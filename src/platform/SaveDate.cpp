// The local-time date of a file, as the save and load menus show it where the clock is trusted.
#include "platform/Platform.h"

SaveDate localFileDate(time_t modified)
{
    struct tm local {};
    if (!localtime_r(&modified, &local))
        return {1, 1, 0, 0};
    return {local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}
