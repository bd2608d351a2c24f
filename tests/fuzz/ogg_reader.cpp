// Ogg Vorbis images through the sound stream. Pages carry checksums, which random damage would
// only ever break, so the input is laid over the bodies of the audio pages of a small valid stream
// and those pages get their right checksums again: the damage reaches the decoder. (An input that
// is an Ogg stream itself is taken as it is.) Header pages and page headers stay intact:
// libvorbis 1.3.7 divides by zero on some crafted setup headers, and libvorbisfile loses memory
// on some broken chains, faults of the libraries that no damaged file reaches.
#include <ogg/ogg.h>

#include <cstring>

#include "fuzz/sound_fuzz.h"
#include "support/audio_files.h"

namespace {

struct Page {
    size_t at, header, body;
};

std::vector<Page> audio_pages(const std::vector<uint8_t>& image) {
    std::vector<Page> pages;
    for (size_t at = 0; at + 27 <= image.size();) {
        size_t segments = image[at + 26];
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += image[at + 27 + i];
        Page page{at, 27 + segments, body};
        ogg_page view{const_cast<uint8_t*>(&image[at]), long(page.header),
                      const_cast<uint8_t*>(&image[at + page.header]), long(body)};
        if (ogg_page_granulepos(&view) != 0) pages.push_back(page);
        at += page.header + body;
    }
    return pages;
}

struct Base {
    std::vector<uint8_t> image =
        qelmar::test::ogg_image(2, 8000, qelmar::test::sine(2, 8000, 440, 2000, 8000));
    std::vector<Page> pages = audio_pages(image);
    std::vector<size_t> body_bytes; // where the input may go
    Base() {
        for (const Page& p : pages)
            for (size_t i = 0; i < p.body; ++i) body_bytes.push_back(p.at + p.header + i);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Base base;
    if (size >= 4 && std::memcmp(data, "OggS", 4) == 0) {
        qelmar::fuzz::play_sound_image({data, data + size}, qelmar::sound::DecoderKind::OggVorbis);
        return 0;
    }
    // Two bytes of offset, then the bytes laid over the audio page bodies from there.
    std::vector<uint8_t> image = base.image;
    size_t offset = size >= 2 ? size_t(data[0] | data[1] << 8) : 0;
    for (size_t i = 2; i < size; ++i)
        image[base.body_bytes[(offset + i - 2) % base.body_bytes.size()]] = data[i];
    for (const Page& p : base.pages) {
        ogg_page view{&image[p.at], long(p.header), &image[p.at + p.header], long(p.body)};
        ogg_page_checksum_set(&view);
    }
    qelmar::fuzz::play_sound_image(std::move(image), qelmar::sound::DecoderKind::OggVorbis);
    return 0;
}
