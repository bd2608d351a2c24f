// Makes the demo's sounds from code: "bgm.ogg", eight seconds of music that loops (a bass and an
// arpeggio over C, Am, F and G), and "chime.wav", a short two-note effect.
// Usage: make_demo_sounds FOLDER
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <vector>

#include "support/audio_files.h"
#include "write_file.h"

namespace {

constexpr int kMusicRate = 44100, kChimeRate = 22050;

double note_hz(int midi_note) {
    return 440.0 * std::pow(2.0, (midi_note - 69) / 12.0);
}

// Adds one note to interleaved stereo `mix` (or mono when `channels` is 1): a sine with a softer
// octave above it, a 5 ms attack, a decay, and 40 ms to fall to nothing at its end, so that
// every note (and the loop) begins and ends in silence.
void add_note(std::vector<double>& mix, int channels, int rate, double start_s, double length_s,
              double hz, double amplitude, double left = 1, double right = 1) {
    const int first = int(start_s * rate), frames = int(length_s * rate);
    const double attack = 0.005 * rate, release = 0.040 * rate, decay = 0.35 * rate;
    for (int i = 0; i < frames; ++i) {
        double envelope =
            std::min({1.0, i / attack, (frames - i) / release}) * std::exp(-i / decay);
        double t = double(i) / rate;
        double s = amplitude * envelope *
                   (std::sin(2 * std::numbers::pi * hz * t) +
                    0.3 * std::sin(4 * std::numbers::pi * hz * t));
        size_t at = size_t(first + i) * size_t(channels);
        mix[at] += s * left;
        if (channels == 2) mix[at + 1] += s * right;
    }
}

std::vector<int16_t> to_samples(const std::vector<double>& mix) {
    std::vector<int16_t> out;
    for (double s : mix) out.push_back(int16_t(std::lround(std::clamp(s, -1.0, 1.0) * 32767)));
    return out;
}

std::vector<int16_t> music() {
    // Four bars of two seconds: the chord's root, and whether its third is minor.
    const int roots[4] = {48, 45, 41, 43};
    const bool minor[4] = {false, true, false, false};
    std::vector<double> mix(size_t(8 * kMusicRate) * 2, 0.0);
    for (int bar = 0; bar < 4; ++bar) {
        int root = roots[bar];
        int arpeggio[4] = {root + 24, root + (minor[bar] ? 27 : 28), root + 31, root + 36};
        for (int beat = 0; beat < 4; ++beat)
            add_note(mix, 2, kMusicRate, bar * 2.0 + beat * 0.5, 0.5,
                     note_hz(root - 12 + 12 * (beat == 2)), 0.22);
        for (int step = 0; step < 8; ++step) {
            int note = arpeggio[step < 4 ? step : 7 - step];
            // The arpeggio moves from side to side.
            double side = step % 2 ? 0.35 : 1.0;
            add_note(mix, 2, kMusicRate, bar * 2.0 + step * 0.25, 0.25, note_hz(note), 0.16, side,
                     1.35 - side);
        }
    }
    return to_samples(mix);
}

// 440 ms: a sound plays to its last whole millisecond, so its length is one.
std::vector<int16_t> chime() {
    std::vector<double> mix(size_t(0.44 * kChimeRate), 0.0);
    add_note(mix, 1, kChimeRate, 0.0, 0.12, note_hz(88), 0.35);
    add_note(mix, 1, kChimeRate, 0.10, 0.34, note_hz(93), 0.35);
    return to_samples(mix);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_sounds FOLDER\n");
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    if (!write_file(folder / "bgm.ogg", qelmar::test::ogg_image(2, kMusicRate, music())) ||
        !write_file(folder / "chime.wav", qelmar::test::pcm_wav(1, kChimeRate, 16, chime()))) {
        std::fprintf(stderr, "make_demo_sounds: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
