// Whole-resource reads: the length query, the allocation that may fail, and the delivery.
#include "archive/ResourceRead.h"

#include <cstdio>
#include <new>
#include <string>

Resource readWholeResource(BaseReader& reader, std::string_view name, unsigned max_length)
{
    Resource resource;
    const unsigned length = reader.getFileLength(name);
    if (length == 0)
        return resource;
    if (length > max_length) {
        resource.status = ResourceStatus::TooLarge;
        return resource;
    }
    try {
        resource.bytes.resize(length);
        // The decoders' own work buffers grow here too.
        resource.bytes.resize(reader.getFile(name, resource.bytes.data(), &resource.location));
    } catch (const std::bad_alloc&) {
        // A length the data can yield may still be more than this machine has to spare.
        std::printf(" *** not enough memory for [%s] (%u bytes) ***\n", std::string(name).c_str(), length);
        std::fflush(stdout);
        return {ResourceStatus::NoMemory, {}, LOCATION_LOOSE_FILE};
    }
    resource.status = ResourceStatus::Read;
    return resource;
}
