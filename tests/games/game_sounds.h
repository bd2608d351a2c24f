// Sound for whole-game tests: the sound files a game asks for, made when the test runs, and the
// checks of what the engine played (its --audio-capture).
//
//   // file: NAME [rate=R] [channels=C] [bits=B] [truncate=N] MS:HZ:AMPLITUDE...
//        a WAV or an Ogg Vorbis file (by NAME's ending) of sine segments one after the other,
//        each starting at phase 0 (default 44100 Hz, 2 channels, 16 bits); truncate keeps the
//        first N bytes of the file
//   // file: NAME copy PATH       a copy of a file of the system; the test skips without it
//   // file: NAME text TEXT       a file holding TEXT
//   // file: NAME words N...      32-bit little-endian words (a settings file such as qmcfg.dat)
//
//   // expect: capture left|right FROM..TO MEASURE OP VALUE [± TOLERANCE]
//        MEASURE over the capture's frames from clock FROM to TO ms: peak (the largest |sample|),
//        step (the largest difference of two samples in a row), crossings (upward zero
//        crossings); OP is ==, <= or >=
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace qelmar::test {

enum class FileMade { Made, Missing, Malformed };

// Makes the file a "// file:" line (after the prefix) describes in `folder`; `message` says what
// is wrong or missing.
FileMade make_game_file(const std::string& line, const std::filesystem::path& folder,
                        std::string& message);

// The interleaved samples of a 44 100 Hz 16-bit stereo WAV; false with `message` set.
bool read_capture(const std::filesystem::path& path, std::vector<int16_t>& samples,
                  std::string& message);

// Checks a "// expect: capture" line (after "capture"): "" when it holds, else why not.
std::string check_capture(const std::string& line, std::span<const int16_t> samples);

} // namespace qelmar::test
