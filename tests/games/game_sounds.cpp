/*
 * Builds the files a whole-game test asks for from one-line descriptions, then reads and measures
 * the engine's audio capture. make_game_file splits a line into words and makes bytes by one of
 * four routes: 32-bit words, literal text, a copy of a system file, or sine segments encoded as
 * WAV or Ogg by the name's ending. It can cut those bytes short before writing them into the
 * folder. read_capture turns a stereo 16-bit capture into interleaved samples, and check_capture
 * measures one channel of them over a span of milliseconds.
 */
#include "games/game_sounds.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/audio_files.h"
#include "support/process.h"

namespace qelmar::test {
namespace {

// The only rate read_capture accepts, and the rate check_capture uses to turn milliseconds into
// frames: 250 ms is 250 × 44100 / 1000 = 11025 frames.
constexpr int kCaptureRate = 44100;

std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    return {std::istream_iterator<std::string>(in), {}};
}

// True only when the text is nonempty and strtol consumes all of it, so "12x" and "" fail while
// "-5" passes.
bool read_number(const std::string& text, long& out) {
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == 0;
}

// "NAME=N" into `out`; false when `word` is not that option.
bool option(const std::string& word, const char* name, long& out) {
    // A starts-with test: "rate=22050" sets 22050; "rate=x" returns false, and the caller then
    // tries the word as a segment, where it fails for lack of colons.
    std::string prefix = std::string(name) + "=";
    return word.rfind(prefix, 0) == 0 && read_number(word.substr(prefix.size()), out);
}

bool ends_with(const std::string& s, const char* ending) {
    std::string e = ending;
    return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

} // namespace

FileMade make_game_file(const std::string& line, const std::filesystem::path& folder,
                        std::string& message) {
    std::vector<std::string> words = words_of(line);
    if (words.size() < 2) {
        message = "a file needs a name and a content";
        return FileMade::Malformed;
    }
    const std::string& name = words[0];
    std::vector<uint8_t> bytes;
    // -1 means no cut; only the generated-sound branch reads a truncate option.
    long truncate = -1;
    if (words[1] == "words") {
        for (size_t i = 2; i < words.size(); ++i) {
            long value;
            if (!read_number(words[i], value)) {
                message = "cannot read the word '" + words[i] + "'";
                return FileMade::Malformed;
            }
            // Four little-endian bytes per number: 258 gives 02 01 00 00, and -1 wraps to FF FF FF
            // FF.
            for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(uint32_t(value) >> shift));
        }
    } else if (words[1] == "copy" || words[1] == "text") {
        // The kind is searched for after the name so a name containing it is not matched. The rest
        // of the line after one separator keeps its inner spaces, and min gives an empty rest when
        // the kind ends the line.
        size_t kind_at = line.find(words[1], line.find(name) + name.size());
        std::string rest = line.substr(std::min(line.size(), kind_at + words[1].size() + 1));
        if (words[1] == "text") {
            bytes.assign(rest.begin(), rest.end());
        } else {
            std::ifstream in(rest, std::ios::binary);
            if (!in) {
                message = "the system has no " + rest;
                return FileMade::Missing;
            }
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
    } else {
        // An option affects only the segments after it, since each segment is generated as soon as
        // its word is read.
        long rate = 44100, channels = 2, bits = 16;
        std::vector<int16_t> samples;
        for (size_t i = 1; i < words.size(); ++i) {
            const std::string& w = words[i];
            long ms, hz, amplitude;
            if (option(w, "rate", rate) || option(w, "channels", channels) ||
                option(w, "bits", bits) || option(w, "truncate", truncate))
                continue;
            size_t a = w.find(':'), b = w.find(':', a + 1);
            if (a == std::string::npos || b == std::string::npos ||
                !read_number(w.substr(0, a), ms) || !read_number(w.substr(a + 1, b - a - 1), hz) ||
                !read_number(w.substr(b + 1), amplitude)) {
                message = "cannot read '" + w + "'";
                return FileMade::Malformed;
            }
            // Frames per segment are ms × rate / 1000, truncated: 500 ms at 44100 gives 22050, and
            // 1 ms at 8000 gives 8. Segments are appended in order.
            auto segment = sine(int(channels), int(rate), double(hz), int(ms * rate / 1000),
                                double(amplitude));
            samples.insert(samples.end(), segment.begin(), segment.end());
        }
        if (ends_with(name, ".wav")) {
            bytes = pcm_wav(int(channels), int(rate), int(bits), samples);
        } else if (ends_with(name, ".ogg")) {
            bytes = ogg_image(int(channels), int(rate), samples);
        } else {
            message = "a generated sound is named .wav or .ogg";
            return FileMade::Malformed;
        }
    }
    // Only shortens: a value at or past the size leaves the file whole, and 0 leaves it empty.
    if (truncate >= 0 && size_t(truncate) < bytes.size()) bytes.resize(size_t(truncate));
    write_bytes(folder / name, bytes);
    return FileMade::Made;
}

bool read_capture(const std::filesystem::path& path, std::vector<int16_t>& samples,
                  std::string& message) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // Little-endian reads with no bounds check; every use comes after the size test below or
    // within the clamped data length.
    auto u16 = [&](size_t at) { return unsigned(bytes[at] | bytes[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    // The engine writes the canonical 44-byte header.
    if (bytes.size() < 44 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
        u16(20) != 1 || u16(22) != 2 || u32(24) != unsigned(kCaptureRate) || u16(34) != 16) {
        message = "the capture is not a 44100 Hz 16-bit stereo WAV";
        return false;
    }
    // The header's data count at offset 40, clamped to the bytes present: a count of 4000 with
    // 1000 bytes after the header gives 500 samples.
    size_t data = std::min<size_t>(u32(40), bytes.size() - 44);
    samples.resize(data / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(u16(44 + 2 * i));
    return true;
}

std::string check_capture(const std::string& line, std::span<const int16_t> samples) {
    std::vector<std::string> w = words_of(line);
    long from = 0, to = 0, value = 0, tolerance = 0;
    size_t dots = w.size() > 1 ? w[1].find("..") : std::string::npos;
    // Five words, or seven with a ± or +- tolerance, e.g. "right 0..50 crossings == 22 ± 1";
    // without one, tolerance stays 0 and == is exact.
    bool readable = (w.size() == 5 || (w.size() == 7 && (w[5] == "±" || w[5] == "+-") &&
                                       read_number(w[6], tolerance))) &&
                    (w[0] == "left" || w[0] == "right") && dots != std::string::npos &&
                    read_number(w[1].substr(0, dots), from) &&
                    read_number(w[1].substr(dots + 2), to) && from < to &&
                    (w[2] == "peak" || w[2] == "step" || w[2] == "crossings") &&
                    (w[3] == "==" || w[3] == "<=" || w[3] == ">=") && read_number(w[4], value);
    if (!readable) return "cannot read the capture expectation '" + line + "'";
    // channel is 0 or 1, the offset within an interleaved frame; 100..200 ms gives frames 4410 up
    // to 8820, the last excluded.
    size_t channel = w[0] == "right", first = size_t(from) * kCaptureRate / 1000,
           last = size_t(to) * kCaptureRate / 1000;
    // Each frame takes two samples, so 88200 samples are 44100 frames, reported as 1000 ms.
    if (2 * last > samples.size())
        return "the capture ends at " + std::to_string(samples.size() / 2 * 1000 / kCaptureRate) +
               " ms: " + line;
    auto at = [&](size_t frame) { return long(samples[2 * frame + channel]); };
    long measured = 0;
    // peak uses every frame; step and crossings compare a frame with the one before, so they start
    // one past first. A crossing is negative then zero or above: -3 then 0 counts, 0 then 5 does
    // not.
    for (size_t k = first; k < last; ++k) {
        if (w[2] == "peak") measured = std::max(measured, std::labs(at(k)));
        else if (k > first && w[2] == "step")
            measured = std::max(measured, std::labs(at(k) - at(k - 1)));
        else if (k > first && w[2] == "crossings") measured += at(k - 1) < 0 && at(k) >= 0;
    }
    // == holds within the tolerance either side: measured 21 against 22 ± 1 holds; <= and >=
    // ignore it.
    bool holds = w[3] == "==" ? std::labs(measured - value) <= tolerance
                 : w[3] == "<=" ? measured <= value
                                : measured >= value;
    return holds ? "" : "capture " + line + ": measured " + std::to_string(measured);
}

} // namespace qelmar::test
