// The handheld keeps no thumbnails, first lines or rollback states: its card holds the save files
// alone and its memory is small.
#include "platform/SaveExtras.h"

bool keepsSaveExtras()
{
    return false;
}

bool keepsRollback()
{
    return false;
}

bool namesOverwrittenSlot()
{
    return false;
}

void writeSaveExtras(const std::string&, const SaveThumbnail&, const std::string&) {}

SaveExtras readSaveExtras(const std::string&)
{
    return {};
}
