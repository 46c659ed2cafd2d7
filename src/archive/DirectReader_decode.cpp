// The compressed-entry codecs of the readers: SPB images decoded to 24-bit BMP files, LZSS with a
// 256-byte window, and NBZ (a length prefix and a bzip2 stream) in both directions.
#include <bzlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "archive/DirectReader.h"

namespace {

constexpr unsigned BMP_HEADER_SIZE = 54;
constexpr unsigned SPB_HEADER = 4;
constexpr unsigned NBZ_PREFIX = 4;
// A bzip2 block holds at most 900 000 bytes after its first run-length stage, each 5 of them
// standing for at most 255; no block, with its marker, checksum and tables, is shorter than 20 bytes.
constexpr unsigned long long NBZ_MAX_BLOCK_OUTPUT = 900000ULL / 5 * 255;
constexpr unsigned long long NBZ_MIN_BLOCK = 20;
// A claim within this many bytes a stored byte, or within the floor, is taken as it is; beyond,
// the stream is decoded once to count what it really gives, so that a few bytes claiming
// gigabytes cannot make the reader allocate what the block bound still allows.
constexpr unsigned long long NBZ_TRUSTED_RATIO = 32;
constexpr unsigned long long NBZ_TRUSTED_FLOOR = 1ULL << 20;
constexpr unsigned NBZ_READ_BLOCK = 4096;
constexpr unsigned NBZ_WRITE_BLOCK = 5000;
constexpr int LZSS_START_POSITION = 239;

void putLittle16(unsigned char* at, unsigned value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void putLittle32(unsigned char* at, unsigned value)
{
    putLittle16(at, value);
    putLittle16(at + 2, value >> 16);
}

unsigned spbRowSize(unsigned width)
{
    return 3 * width + width % 4;
}

void writeBmpHeader(unsigned char* out, unsigned width, unsigned height, unsigned total)
{
    std::memset(out, 0, BMP_HEADER_SIZE);
    out[0] = 'B';
    out[1] = 'M';
    putLittle32(out + 2, total);
    putLittle32(out + 10, BMP_HEADER_SIZE);
    putLittle32(out + 14, 40);
    putLittle32(out + 18, width);
    putLittle32(out + 22, height);
    putLittle16(out + 26, 1);
    putLittle16(out + 28, 24);
    putLittle32(out + 34, total - BMP_HEADER_SIZE);
}

// One colour plane of count bytes; what the stream does not cover stays 0. The plane has room for
// the up to 3 bytes a last group may produce beyond count.
void decodeSpbPlane(BitReader& bits, unsigned char* plane, std::size_t count)
{
    std::size_t produced = 0;
    int value = bits.getbit(8);
    if (value >= 0) {
        plane[produced++] = static_cast<unsigned char>(value);
        while (produced < count) {
            int k = bits.getbit(3);
            if (k < 0)
                break;
            if (k == 0) {
                std::memset(plane + produced, value, 4);
                produced += 4;
                continue;
            }
            int m = k + 2;
            if (k == 7) {
                int extra = bits.getbit(1);
                if (extra < 0)
                    break;
                m = extra + 1;
            }
            int i = 0;
            for (; i < 4; ++i) {
                int v = bits.getbit(m);
                if (v < 0)
                    break;
                if (m == 8)
                    value = v;
                else if (v & 1)
                    value = (value + (v >> 1) + 1) & 0xFF;
                else
                    value = (value - (v >> 1)) & 0xFF;
                plane[produced++] = static_cast<unsigned char>(value);
            }
            if (i < 4)
                break;
        }
    }
    if (produced < count)
        std::memset(plane + produced, 0, count - produced);
}

// Puts a plane, rows top to bottom in serpentine order, into byte `channel` of each BMP pixel.
void placeSpbPlane(const unsigned char* plane, unsigned width, unsigned height, int channel, unsigned char* pixels)
{
    const unsigned row_size = spbRowSize(width);
    for (unsigned y = 0; y < height; ++y) {
        unsigned char* row = pixels + static_cast<std::size_t>(height - 1 - y) * row_size + channel;
        const unsigned char* source = plane + static_cast<std::size_t>(y) * width;
        if (y % 2 == 0)
            for (unsigned x = 0; x < width; ++x)
                row[3 * x] = source[x];
        else
            for (unsigned x = 0; x < width; ++x)
                row[3 * x] = source[width - 1 - x];
    }
}

}  // namespace

unsigned DirectReader::spbLength(std::FILE* file, unsigned offset)
{
    if (std::fseek(file, offset, SEEK_SET) != 0)
        return 0;
    unsigned width = readShort(file);
    unsigned height = readShort(file);
    if (std::feof(file))
        return 0;
    unsigned long long total = static_cast<unsigned long long>(height) * spbRowSize(width) + BMP_HEADER_SIZE;
    // A picture whose BMP cannot be counted in 32 bits cannot be delivered.
    return total > UINT_MAX ? 0 : static_cast<unsigned>(total);
}

unsigned largestDecodedLength(int type, unsigned long long stored_length)
{
    unsigned long long largest = stored_length;
    switch (type) {
    case NBZ_COMPRESSION: {
        // Each bzip2 block takes at least NBZ_MIN_BLOCK bytes and gives at most NBZ_MAX_BLOCK_OUTPUT.
        const unsigned long long stream = stored_length > NBZ_PREFIX ? stored_length - NBZ_PREFIX : 0;
        largest = (stream + NBZ_MIN_BLOCK - 1) / NBZ_MIN_BLOCK * NBZ_MAX_BLOCK_OUTPUT;
        break;
    }
    case LZSS_COMPRESSION:
        // Every 13-bit reference gives 17 bytes.
        largest = (stored_length * 8 / 13 + 1) * 17;
        break;
    case SPB_COMPRESSION: {
        // Per plane 8 bits for the first value, then 3 bits at least for every 4 pixels; the BMP
        // carries 3 bytes a pixel, at most 3 padding bytes a row and its header.
        const unsigned long long bits = stored_length > SPB_HEADER ? (stored_length - SPB_HEADER) * 8 : 0;
        const unsigned long long pixels = bits < 24 ? 0 : (bits - 24) / 9 * 4 + 4;
        largest = pixels * 6 + BMP_HEADER_SIZE;
        break;
    }
    default:
        break;
    }
    return static_cast<unsigned>(std::min<unsigned long long>(largest, UINT_MAX));
}

unsigned DirectReader::getDecompressedFileLength(int type, std::FILE* file, unsigned offset, unsigned stored_length)
{
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || static_cast<unsigned long long>(status.st_size) < offset)
        return 0;
    const unsigned long long stored =
        std::min<unsigned long long>(stored_length, static_cast<unsigned long long>(status.st_size) - offset);
    const unsigned largest = largestDecodedLength(type, stored);

    long saved = std::ftell(file);
    unsigned length = 0;
    if (type == NBZ_COMPRESSION) {
        if (std::fseek(file, offset, SEEK_SET) == 0) {
            length = readLong(file);
            // A prefix beyond what the stream can give is cut: the decoder stops at the stream's
            // end in any case.
            length = std::feof(file) ? 0 : std::min(length, largest);
        }
        const unsigned long long stream = stored > NBZ_PREFIX ? stored - NBZ_PREFIX : 0;
        if (length > std::max(stream * NBZ_TRUSTED_RATIO, NBZ_TRUSTED_FLOOR))
            length = decodeNBZ(file, offset, nullptr, length);
    } else if (type == SPB_COMPRESSION) {
        // The picture's size is fixed by its header: a stream too short for it is refused.
        length = spbLength(file, offset);
        if (length > largest)
            length = 0;
    }
    std::fseek(file, saved, SEEK_SET);
    return length;
}

unsigned DirectReader::decodeSPB(std::FILE* file, unsigned offset, unsigned char* out, unsigned out_size)
{
    unsigned total = spbLength(file, offset);
    if (total == 0 || total > out_size || std::fseek(file, offset, SEEK_SET) != 0)
        return 0;
    unsigned width = readShort(file);
    unsigned height = readShort(file);
    bit_reader.reset(file, activeKeyTable());

    writeBmpHeader(out, width, height, total);
    unsigned char* pixels = out + BMP_HEADER_SIZE;
    const unsigned row_size = spbRowSize(width);
    for (unsigned y = 0; y < height; ++y)
        std::memset(pixels + static_cast<std::size_t>(y) * row_size + 3 * width, 0, row_size - 3 * width);

    const std::size_t count = static_cast<std::size_t>(width) * height;
    if (decode_buffer.size() < count + 4)
        decode_buffer.resize(count + 4);
    for (int channel = 0; channel < 3; ++channel) {
        decodeSpbPlane(bit_reader, decode_buffer.data(), count);
        placeSpbPlane(decode_buffer.data(), width, height, channel, pixels);
    }
    return total;
}

unsigned DirectReader::decodeLZSS(const ArchiveInfo& archive, int index, unsigned char* out, unsigned out_size)
{
    if (!archive.file || index < 0 || index >= archive.numFiles())
        return 0;
    const FileInfo& entry = archive.entries[index];
    if (std::fseek(archive.file.get(), entry.offset, SEEK_SET) != 0)
        return 0;
    bit_reader.reset(archive.file.get(), activeKeyTable());

    unsigned char window[256] = {};
    unsigned char r = LZSS_START_POSITION;  // wraps at 256 by itself
    const unsigned limit = std::min(entry.decoded_length, out_size);
    unsigned produced = 0;
    auto copy = [&](unsigned position, unsigned count) {
        count = std::min(count, limit - produced);
        for (unsigned k = 0; k < count; ++k) {
            unsigned char c = window[(position + k) & 0xFF];
            out[produced++] = c;
            window[r++] = c;
        }
    };
    while (produced < limit) {
        unsigned token;
        if (bit_reader.peek(13, token)) {
            // The common case: a whole token is buffered.
            if (token & 0x1000) {
                bit_reader.skip(9);
                unsigned char c = static_cast<unsigned char>(token >> 4);
                out[produced++] = c;
                window[r++] = c;
            } else {
                bit_reader.skip(13);
                copy((token >> 4) & 0xFF, (token & 0xF) + 2);
            }
            continue;
        }
        int flag = bit_reader.getbit(1);
        if (flag < 0)
            break;
        if (flag) {
            int c = bit_reader.getbit(8);
            if (c < 0)
                break;
            out[produced++] = static_cast<unsigned char>(c);
            window[r++] = static_cast<unsigned char>(c);
        } else {
            int position = bit_reader.getbit(8);
            int count = position < 0 ? -1 : bit_reader.getbit(4);
            if (count < 0)
                break;
            copy(position, count + 2);
        }
    }
    return produced;
}

unsigned DirectReader::decodeNBZ(std::FILE* file, unsigned offset, unsigned char* out, unsigned out_size)
{
    if (key_table_flag && out)
        std::printf("may not decode NBZ with key_table enabled.\n");
    if (std::fseek(file, offset, SEEK_SET) != 0)
        return 0;
    unsigned length = readLong(file);
    if (std::feof(file))
        return 0;

    int error = BZ_OK;
    BZFILE* stream = BZ2_bzReadOpen(&error, file, 0, 0, nullptr, 0);
    if (error != BZ_OK) {
        if (stream)
            BZ2_bzReadClose(&error, stream);
        return 0;
    }
    // Without an output the bytes are only counted.
    unsigned char scratch[NBZ_READ_BLOCK];
    const unsigned limit = std::min(length, out_size);
    unsigned done = 0;
    while (done < limit) {
        int got = BZ2_bzRead(&error, stream, out ? out + done : scratch,
                             static_cast<int>(std::min(NBZ_READ_BLOCK, limit - done)));
        if (got > 0)
            done += static_cast<unsigned>(got);
        if (error != BZ_OK)
            break;
    }
    BZ2_bzReadClose(&error, stream);
    return done;
}

unsigned DirectReader::encodeNBZ(std::FILE* file, unsigned length, const unsigned char* data)
{
    int error = BZ_OK;
    BZFILE* stream = BZ2_bzWriteOpen(&error, file, 9, 0, 30);
    if (error != BZ_OK) {
        if (stream)
            BZ2_bzWriteClose(&error, stream, 1, nullptr, nullptr);
        return 0;
    }
    for (unsigned done = 0; done < length && error == BZ_OK; done += NBZ_WRITE_BLOCK) {
        // The library takes a non-const pointer but only reads the data.
        BZ2_bzWrite(&error, stream, const_cast<unsigned char*>(data + done),
                    static_cast<int>(std::min(NBZ_WRITE_BLOCK, length - done)));
    }
    if (error != BZ_OK) {
        BZ2_bzWriteClose(&error, stream, 1, nullptr, nullptr);
        return 0;
    }
    unsigned bytes_in = 0;
    unsigned bytes_out = 0;
    BZ2_bzWriteClose(&error, stream, 0, &bytes_in, &bytes_out);
    return error == BZ_OK ? bytes_out : 0;
}
