// Reading a whole resource through the current reader into memory, the one way images, sounds and
// other resources are fetched: lengths are already held to what the data can yield by the readers.
#pragma once

#include <climits>
#include <string_view>
#include <vector>

#include "archive/BaseReader.h"

enum class ResourceStatus {
    Read,      // the bytes delivered, which a broken coded entry may leave short or empty
    Missing,   // no such resource
    TooLarge,  // longer than the caller accepts
    NoMemory,  // no memory for it (reported by name)
};

struct Resource {
    ResourceStatus status = ResourceStatus::Missing;
    std::vector<unsigned char> bytes;
    int location = LOCATION_LOOSE_FILE;
};

// Fetches `name`; a resource longer than max_length is not read.
Resource readWholeResource(BaseReader& reader, std::string_view name, unsigned max_length = UINT_MAX);
