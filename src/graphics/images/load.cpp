/*
 * Picks a decoder for an image file by its type code and decodes the file into a layer's picture.
 * Each path checks the size and allocates the pixel buffer before it decodes straight into it.
 * Each path returns an ImageStatus rather than reporting. load_image adds the lookup and the read
 * in front of decode_image. The picture's alpha flag is reset first and set only on a successful
 * decode.
 */
#include "graphics/images/load.h"

#include <vector>

#include "graphics/images/bmp.h"
#include "graphics/images/gif.h"
#include "graphics/images/jpeg.h"
#include "graphics/images/png.h"
#include "resources/files.h"
#include "resources/qcg.h"

namespace qelmar::images {

namespace {

ImageStatus allocate_picture(LayerPicture& picture, int width, int height) {
    Allocation result = picture.pixels.allocate(width, height);
    // named is passed as true, so a failed allocation reports 100010 rather than 104030.
    if (result != Allocation::Ok) return allocation_failure(result, width, height, true);
    return {};
}

// BMP, PNG and GIF: the header, the buffer, the pixels.
template <class Decoder, class Decode>
ImageStatus decode_with(Decoder& decoder, LayerPicture& picture, Decode&& decode) {
    // A nonzero header code stops the load before any allocation, so the picture's old buffer is
    // left untouched.
    if (int code = decoder.read_header()) return ImageStatus::failure(code);
    ImageStatus status = allocate_picture(picture, decoder.width(), decoder.height());
    if (status.failed) return status;
    if (int code = decode(picture.pixels.surface())) return ImageStatus::failure(code);
    // alpha is read only after the pixels succeed, so a failed decode leaves the flag false.
    picture.alpha = decoder.alpha();
    return {};
}

// The JPEG decoder takes the file in read_header and has no alpha(), so it skips decode_with, and
// picture.alpha stays false.
ImageStatus decode_jpeg(std::span<const uint8_t> file, LayerPicture& picture) {
    JpegDecoder decoder;
    if (int code = decoder.read_header(file)) return ImageStatus::failure(code);
    ImageStatus status = allocate_picture(picture, decoder.width(), decoder.height());
    if (status.failed) return status;
    if (int code = decoder.decode(picture.pixels.surface())) return ImageStatus::failure(code);
    return {};
}

// The image container shows plain message boxes for a wrong magic (and goes on), a file cut short
// and a stream that does not inflate.
ImageStatus decode_container(std::span<const uint8_t> file, LayerPicture& picture) {
    resources::QcgHeader header;
    resources::QcgResult result = resources::read_qcg_header(file, header);
    ImageStatus status;
    // A bad magic shows its box but does not fail the load by itself; only a status other than Ok
    // stops it below.
    if (result.bad_magic || result.status == resources::QcgStatus::Truncated)
        status.message_boxes.push_back("File Check Error.");
    // A too-large size fails with 100091; any other failed status fails with code 0, so only its
    // boxes are shown.
    if (result.status == resources::QcgStatus::TooLarge) status.code = 100091;
    if (result.status != resources::QcgStatus::Ok) {
        status.failed = true;
        return status;
    }
    ImageStatus allocation = allocate_picture(picture, header.width, header.height);
    if (allocation.failed) return allocation;
    Surface pixels = picture.pixels.surface();
    // The span covers only the picture rows (stride times height), not the spare row.
    switch (resources::decode_qcg_pixels(file, header,
                                         {pixels.pixels, size_t(pixels.stride) * pixels.height})) {
    case resources::QcgStatus::Part1Failed:
        status.message_boxes.push_back("Uncompress Status Error 1.");
        status.failed = true;
        return status;
    case resources::QcgStatus::Part2Failed:
        status.message_boxes.push_back("Uncompress Status Error 2.");
        status.failed = true;
        return status;
    default:
        break;
    }
    // Container pictures always count as having alpha, so their transparent pixels are normalised
    // here; a successful status still carries any bad-magic box.
    normalize_transparent(pixels);
    picture.alpha = true;
    return status;
}

// Types whose decoder reads the file.
bool reads_file(uint8_t type_code) {
    // Only these types read the file; a model or any other code reaches decode_image with an empty
    // vector.
    switch (type_code) {
    case resources::kTypeBmp:
    case resources::kTypePng:
    case resources::kTypeJpg:
    case resources::kTypeGif:
    case resources::kTypePsd:
    case resources::kTypeQcg:
        return true;
    default:
        return false;
    }
}

} // namespace

ImageStatus make_blank_picture(LayerPicture& picture, int width, int height) {
    picture.alpha = false;
    ImageStatus status = allocate_picture(picture, width, height);
    if (status.failed) return status;
    // clear zeroes only the picture, which makes every alpha 0, so the normalisation turns each
    // pixel into the transparent grey.
    picture.pixels.clear();
    normalize_transparent(picture.pixels.surface());
    return status;
}

ImageStatus decode_image(std::span<const uint8_t> file, uint8_t type_code, LayerPicture& picture) {
    picture.alpha = false;
    switch (type_code) {
    case resources::kTypeBmp: {
        BmpDecoder decoder(file);
        return decode_with(decoder, picture, [&](const Surface& s) { return decoder.decode(s); });
    }
    case resources::kTypePng: {
        PngDecoder decoder(file);
        return decode_with(decoder, picture, [&](const Surface& s) { return decoder.decode(s); });
    }
    case resources::kTypeJpg:
        return decode_jpeg(file, picture);
    case resources::kTypeGif: {
        // The frame list is created once and reused by later GIF loads into the same picture.
        if (!picture.gif_frames) picture.gif_frames = std::make_unique<GifFrameList>();
        GifDecoder decoder(file);
        return decode_with(decoder, picture, [&](const Surface& s) {
            return decoder.decode(s, *picture.gif_frames);
        });
    }
    case resources::kTypePsd:
        return ImageStatus::failure(100220);
    case resources::kTypeQcg:
        return decode_container(file, picture);
    case resources::kTypePsb:
        return make_blank_picture(picture, 2, 2);
    default:
        return ImageStatus::failure(100030);
    }
}

ImageLoad load_image(resources::Files& files, std::string_view name, LayerPicture& picture) {
    ImageLoad load;
    if (name.empty()) {
        load.status = make_blank_picture(picture, 1, 1);
        return load;
    }
    resources::LookupRecord record;
    resources::Found found = files.probe(record, load.found_name, name, resources::ProbeKind::Image);
    if (found != resources::Found::Yes) {
        // A missing file leaves a blank picture; a pack that cannot be opened is a failure.
        load.status = found == resources::Found::PackUnreadable ? ImageStatus::failure(0)
                                                                 : make_blank_picture(picture, 1, 1);
        return load;
    }
    load.type_code = record.type_code;
    std::vector<uint8_t> file;
    // A failed read gives code 0, because the lookup has already reported it.
    if (reads_file(record.type_code) && files.read(record, load.found_name, file) != resources::ReadOutcome::Ok) {
        load.status = ImageStatus::failure(0);
        return load;
    }
    load.status = decode_image(file, record.type_code, picture);
    return load;
}

} // namespace qelmar::images
