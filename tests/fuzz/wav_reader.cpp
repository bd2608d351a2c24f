// WAV images (PCM and the compressed encodings) through the sound stream.
#include "fuzz/sound_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qelmar::fuzz::play_sound_image({data, data + size}, qelmar::sound::DecoderKind::Wav);
    return 0;
}
