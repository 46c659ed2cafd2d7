// Fuzzes the MP3 stream player and the MP3 probe: the first byte picks the mixer's chunk size, the
// rest is the stream, played to its end.
#include <SDL.h>

#include <cstddef>
#include <vector>

#include "sound/MadWrapper.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int len = 256 * (1 + data[0] % 64);  // 256 .. 16384 bytes, whole stereo frames
    std::vector<unsigned char> stream(data + 1, data + size);
    holdsMP3Frame(stream.data(), stream.size());

    MadWrapperPtr player(MAD_WRAPPER_new_rwops(
        SDL_RWFromConstMem(stream.data(), static_cast<int>(stream.size())), nullptr, nullptr));
    MAD_WRAPPER_setvolume(player.get(), 100);
    MAD_WRAPPER_play(player.get());
    std::vector<Uint8> out(static_cast<size_t>(len));
    for (int calls = 0; calls < 100000; ++calls) {
        int mixed = MAD_WRAPPER_playAudio(player.get(), out.data(), len);
        if (mixed <= 0)
            break;
        if (mixed != len)
            __builtin_trap();
    }
    return 0;
}
