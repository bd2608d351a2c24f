/*
 * Tests SoundSystem through SoundFixture. Files go from the in-memory map through the FileSource
 * into sound.sound, and the headless device's mix comes back in `heard`. The system works in 20 ms
 * passes: a play starts on a pass boundary, and many changes wait for the next pass. So most
 * checks advance the clock and then compare positions, volumes or heard slices with the source
 * samples. Later tests cover mode 0, a start without a device, the real-clock thread and the
 * engine's file lookup.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "diagnostics/reporter.h"
#include "sound/laws.h"
#include "sound/sound_fixture.h"

namespace qelmar::sound {
namespace {

constexpr int kRate = 44100;

// One second of a 100 Hz sine (441 frames a period), stereo 16-bit at 44.1 kHz.
std::vector<int16_t> tone() {
    return test::sine(2, kRate, 100, kRate, 20000);
}
// `frames` stereo frames, each holding the same left and right values.
std::vector<int16_t> constant(int16_t left, int16_t right, int frames = kRate) {
    std::vector<int16_t> s;
    for (int i = 0; i < frames; ++i) {
        s.push_back(left);
        s.push_back(right);
    }
    return s;
}
// The left channel of interleaved samples from frame `first`.
std::vector<int16_t> left_of(const std::vector<int16_t>& s, size_t first, size_t count) {
    std::vector<int16_t> out;
    // Frame i's left sample sits at 2 × i in the interleaved data.
    for (size_t i = first; i < first + count; ++i) out.push_back(s[2 * i]);
    return out;
}
double gain_of(int volume) {
    // buffer_volume gives hundredths of a decibel, so the amplitude gain is 10^(v / 2000). Volume
    // 128 gives -1204 and a gain of about 0.25.
    return std::pow(10.0, buffer_volume(volume) / 2000.0);
}

class SoundSystemTest : public SoundFixture {
  protected:
    void SetUp() override {
        SoundFixture::SetUp();
        files["tone.wav"] = test::pcm_wav(2, kRate, 16, tone());
        files["const.wav"] = test::pcm_wav(2, kRate, 16, constant(16000, -16000));
    }
    // Plays a file on a fresh node; returns the clock time it started at.
    uint32_t play(std::string_view name, std::string file, SoundArguments args = {}) {
        args.play = 1;
        args.file = std::move(file);
        EXPECT_EQ(set(name, args).status, 0);
        return now();
    }
};

// Volume 256 and above gives 0, and 0 gives the floor of -10000. Pan 256 is the centre; values
// outside 0-512 give 0. Frequency 256 keeps the rate, 0 halves it and 512 gives 1.5 times. A value
// outside the range keeps the rate.
TEST(SoundLaws, VolumePanAndFrequency) {
    EXPECT_EQ(buffer_volume(256), 0);
    EXPECT_EQ(buffer_volume(128), -1204);
    EXPECT_EQ(buffer_volume(1), -9632);
    EXPECT_EQ(buffer_volume(0), -10000);
    EXPECT_EQ(buffer_volume(300), 0);
    EXPECT_EQ(buffer_pan(0), -10000);
    EXPECT_EQ(buffer_pan(128), -1204);
    EXPECT_EQ(buffer_pan(256), 0);
    EXPECT_EQ(buffer_pan(384), 1204);
    EXPECT_EQ(buffer_pan(512), 10000);
    EXPECT_EQ(buffer_pan(513), 0);
    EXPECT_EQ(buffer_frequency(0, 44100), 22050u);
    EXPECT_EQ(buffer_frequency(512, 44100), 66150u);
    EXPECT_EQ(buffer_frequency(600, 44100), 44100u);
    EXPECT_EQ(buffer_frequency(100, 22050), 22050u - 6718u);
}

TEST_F(SoundSystemTest, StatesAndPositionsFollowTheClock) {
    // Loading without play fills in every selector, but the sound does not play.
    ASSERT_EQ(load("bgm", "tone.wav").status, 0);
    EXPECT_EQ(get("bgm", Selector::Loaded), 1);
    EXPECT_EQ(get("bgm", Selector::Playing), 0);
    EXPECT_EQ(get("bgm", Selector::Length), 1000);
    EXPECT_EQ(get("bgm", Selector::End), 1000);
    // A WAV file reads decoder 2 and source 0; the Ogg test below reads 1 and 1.
    EXPECT_EQ(get("bgm", Selector::Decoder), 2);
    EXPECT_EQ(get("bgm", Selector::Source), 0);
    EXPECT_EQ(get("bgm", Selector::Channels), 2);
    EXPECT_EQ(get("bgm", Selector::Bits), 16);
    EXPECT_EQ(get("bgm", Selector::Rate), 44100);
    auto file = sound.get(resolve_object_path("bgm", "S0", false), Selector::File);
    ASSERT_TRUE(file && file->is_text);
    EXPECT_EQ(file->text, "tone.wav");

    uint32_t t0 = play("bgm", "tone.wav");
    EXPECT_EQ(t0 % 20, 0u); // the play waited for the next pass
    EXPECT_EQ(get("bgm", Selector::Playing), 1);
    EXPECT_EQ(get("bgm", Selector::Position), 0);
    advance(300);
    EXPECT_EQ(get("bgm", Selector::Position), 300);
    // With no loop limit, the sound plays forever. Reaching the end starts the next pass at 0 and
    // raises Count to 1.
    advance(700); // the end: an endless sound starts its next pass
    EXPECT_EQ(get("bgm", Selector::Position), 0);
    EXPECT_EQ(get("bgm", Selector::Count), 1);
    EXPECT_EQ(get("bgm", Selector::Playing), 1);
    // What was heard is the file, from the pass that played it.
    EXPECT_EQ(left(t0, 1000), left_of(tone(), 0, 44100));
}

// Each limit replays "sfx" from the start. The sound plays until limit × 1000 ms and stops on the
// pass that reaches that time. At that point Count returns to 0 and what follows is silence.
TEST_F(SoundSystemTest, LoopLimitsStopTheSoundAfterThatManyPlays) {
    for (int limit : {1, 3}) {
        SoundArguments args;
        args.loop = limit;
        uint32_t t0 = play("sfx", "tone.wav", args);
        advance(1000u * uint32_t(limit) - 20);
        EXPECT_EQ(get("sfx", Selector::Playing), 1) << limit;
        EXPECT_EQ(get("sfx", Selector::Count), limit - 1) << limit;
        advance(20);
        EXPECT_EQ(get("sfx", Selector::Playing), 0) << limit;
        EXPECT_EQ(get("sfx", Selector::Count), 0) << limit;
        advance(200);
        EXPECT_EQ(peak(left(t0 + 1000u * uint32_t(limit) + 20, 150)), 0) << limit;
        // The last second heard is a full, unchanged pass of the file.
        EXPECT_EQ(left(t0 + 1000u * uint32_t(limit) - 1000, 1000), left_of(tone(), 0, 44100));
    }
}

// With start 600 and one play, the pass ends at 1000 ms after 400 ms, not after a full second.
TEST_F(SoundSystemTest, StartPositionCountsTowardsTheEndOfTheFirstPass) {
    SoundArguments args;
    args.start = 600;
    args.loop = 1;
    uint32_t t0 = play("sfx", "tone.wav", args);
    EXPECT_EQ(get("sfx", Selector::Start), 600);
    EXPECT_EQ(get("sfx", Selector::Position), 600);
    advance(380);
    EXPECT_EQ(get("sfx", Selector::Playing), 1);
    advance(20);
    EXPECT_EQ(get("sfx", Selector::Playing), 0);
    // That is 600 ms in, which is frame 26460, for 17640 frames.
    EXPECT_EQ(left(t0, 400), left_of(tone(), 600 * 441 / 10, 400 * 441 / 10));
}

// The first fill reads half a second ahead, past the end of a short first pass and into the
// next: the position still starts at the start position.
TEST_F(SoundSystemTest, PositionsCountFromTheStartWhenTheFirstFillLoops) {
    // The first pass goes from 600 to 800 ms (200 ms). The second goes from loop_start 200 to 800
    // (600 ms). 800 ms in all.
    SoundArguments args;
    args.start = 600;
    args.loop_start = 200;
    args.end = 800;
    args.loop = 2;
    uint32_t t0 = play("sfx", "tone.wav", args);
    EXPECT_EQ(get("sfx", Selector::Position), 600);
    advance(100);
    EXPECT_EQ(get("sfx", Selector::Position), 700);
    EXPECT_EQ(get("sfx", Selector::Count), 0);
    advance(100);
    EXPECT_EQ(get("sfx", Selector::Position), 200);
    EXPECT_EQ(get("sfx", Selector::Count), 1);
    advance(580);
    EXPECT_EQ(get("sfx", Selector::Playing), 1);
    advance(20);
    EXPECT_EQ(get("sfx", Selector::Playing), 0);
    EXPECT_EQ(left(t0, 200), left_of(tone(), 600 * 441 / 10, 200 * 441 / 10));
    EXPECT_EQ(left(t0 + 200, 600), left_of(tone(), 200 * 441 / 10, 600 * 441 / 10));
}

// Mono 8-bit at 22050 Hz. The first 500 ms must be heard as 0, not as the 8-bit lowest value
// converted.
TEST_F(SoundSystemTest, NegativeStartPlaysSilenceFirstAlsoForEightBitSound) {
    files["tone8.wav"] = test::pcm_wav(1, 22050, 8, test::sine(1, 22050, 100, 22050, 20000));
    SoundArguments args;
    args.start = -500;
    uint32_t t0 = play("sfx", "tone8.wav", args);
    EXPECT_EQ(get("sfx", Selector::Position), -500);
    advance(1000);
    EXPECT_EQ(peak(left(t0, 500)), 0); // 8-bit silence is the middle value, not the lowest
    EXPECT_GT(peak(left(t0 + 500, 500)), 15000);
}

// The first pass plays frames 0 to 30870 (700 ms). Each later pass plays 8820 to 30870 (500 ms).
// Both ends fall on whole periods, so the joins have no jump. In 3000 ms the passes end at 700,
// 1200, 1700, 2200 and 2700, which makes Count 5.
TEST_F(SoundSystemTest, LoopsAreSeamless) {
    SoundArguments args;
    args.loop_start = 200; // 20 periods in
    args.end = 700;        // 50 periods later
    uint32_t t0 = play("bgm", "tone.wav", args);
    advance(3000);
    std::vector<int16_t> expected = left_of(tone(), 0, 30870);
    for (int pass = 0; pass < 5; ++pass) {
        auto again = left_of(tone(), 8820, 30870 - 8820);
        expected.insert(expected.end(), again.begin(), again.end());
    }
    // The expected samples cover 3200 ms and are cut to the 2900 ms that was compared.
    std::vector<int16_t> got = left(t0, 2900);
    expected.resize(got.size());
    EXPECT_EQ(got, expected);
    int largest_step = 0;
    for (size_t i = 1; i < got.size(); ++i)
        largest_step = std::max(largest_step, std::abs(got[i] - got[i - 1]));
    EXPECT_LT(largest_step, 300); // 2π × 100 / 44100 × 20000 ≈ 285
    EXPECT_EQ(get("bgm", Selector::Count), 5);
}

// A 1000 ms fade to 128 climbs 131/1024 a millisecond in integers. It is still at 127 at 1000 ms
// and reaches 128 on the next pass.
TEST_F(SoundSystemTest, FadeInRampsTowardsTheVolumeAndTheCaptureFollowsTheVolumeLaw) {
    SoundArguments args;
    args.volume = 128;
    args.time = 1000;
    uint32_t t0 = play("bgm", "const.wav", args);
    advance(500);
    // rate = 128 × 1024 / 1000 = 131 per ms / 1024; 500 ms: 500 × 131 / 1024 = 63
    EXPECT_EQ(get("bgm", Selector::Volume), 63);
    advance(500); // 1000 × 131 / 1024 = 127, not yet there
    EXPECT_EQ(get("bgm", Selector::Volume), 127);
    advance(20);
    EXPECT_EQ(get("bgm", Selector::Volume), 128);
    advance(100);
    // Once the fade is done, the mix holds the file's samples times the gain of volume 128.
    EXPECT_NEAR(left(t0 + 1040, 10)[0], 16000 * gain_of(128), 1.0);
    EXPECT_NEAR(right(t0 + 1040, 10)[0], -16000 * gain_of(128), 1.0);
}

TEST_F(SoundSystemTest, FadeOutStopsTheSoundAndResetsItsVolumes) {
    play("bgm", "const.wav");
    advance(100);
    SoundArguments args;
    args.play = 0;
    args.time = 500;
    set("bgm", args);
    // Commands take effect on the next pass, so the fade starts 20 ms later.
    uint32_t t1 = now() + 20; // executed by the next pass
    advance(20 + 260);
    // rate = -256 × 1024 / 500 = -524; 260 ms: 256 - 260 × 524 / 1024 = 122.95 → 123
    EXPECT_EQ(get("bgm", Selector::Volume), 256 - 260 * 524 / 1024);
    advance(240); // 500 ms: 256 - 255.9 is still above 0
    EXPECT_EQ(get("bgm", Selector::Playing), 1);
    advance(20);
    EXPECT_EQ(get("bgm", Selector::Playing), 0);
    EXPECT_EQ(get("bgm", Selector::Loaded), 1);
    // When the fade-out stops the sound, it stays loaded and its volume goes back to 256.
    EXPECT_EQ(get("bgm", Selector::Volume), 256);
    advance(100);
    EXPECT_EQ(peak(left(t1 + 540, 50)), 0);
}

TEST_F(SoundSystemTest, ReTargetingAFadeInAlwaysEnds) {
    // After 200 ms of a 1000 ms fade-in, the volume is 200 × 262 / 1024 = 51.
    play("bgm", "const.wav", play_args(1000));
    advance(200);
    // The target stays 256: the new ramp covers what is left in 400 ms.
    ASSERT_EQ(set("bgm", play_args(400)).status, 0);
    // From 51: rate = 205 × 1024 / 400 = 524; 400 ms bring 204, the next pass the rest.
    advance(400);
    EXPECT_EQ(get("bgm", Selector::Volume), 255);
    advance(20);
    EXPECT_EQ(get("bgm", Selector::Volume), 256);
    // A new volume with no fade time is there at once.
    SoundArguments args = play_args(0);
    // Fade time 0, so the new volume is there before any pass.
    args.volume = 100;
    set("bgm", args);
    EXPECT_EQ(get("bgm", Selector::Volume), 100);
    args.play = 0; // and a fade-out of no time stops at once
    set("bgm", args);
    advance(20);
    EXPECT_EQ(get("bgm", Selector::Playing), 0);
}

// The position freezes at the pause and nothing is heard. After the resume, the heard samples
// continue from the frame where the pause happened.
TEST_F(SoundSystemTest, PauseAndResumeKeepThePosition) {
    uint32_t t0 = play("bgm", "tone.wav");
    advance(300);
    SoundArguments pause;
    pause.pause = 1;
    set("bgm", pause);
    uint32_t paused_at = now();
    EXPECT_EQ(get("bgm", Selector::Pause), 1);
    int64_t position = get("bgm", Selector::Position);
    EXPECT_EQ(position, paused_at - t0);
    advance(1000);
    EXPECT_EQ(get("bgm", Selector::Position), position);
    EXPECT_EQ(peak(left(paused_at + 20, 900)), 0);
    pause.pause = 0;
    set("bgm", pause);
    uint32_t resumed_at = now();
    EXPECT_EQ(get("bgm", Selector::Position), position);
    advance(100);
    EXPECT_EQ(get("bgm", Selector::Position), position + 100);
    EXPECT_EQ(left(resumed_at, 100), left_of(tone(), size_t(position) * 441 / 10, 4410));
}

// "b" is paused by command and "a" is not.
TEST_F(SoundSystemTest, AnInactiveWindowPausesSoundsNotPausedByCommand) {
    play("a", "tone.wav");
    play("b", "tone.wav");
    SoundArguments pause;
    pause.pause = 1;
    set("b", pause);
    advance(100);
    // With the keep-running flag on, an inactive window changes nothing.
    sound.set_activity({true, false, false});
    advance(100);
    int64_t a_position = get("a", Selector::Position);
    advance(100);
    EXPECT_EQ(get("a", Selector::Position), a_position + 100);

    // The inactive window pauses "a" within one pass. After that its position stays put and
    // nothing is heard.
    sound.set_activity({false, false, false});
    advance(20);
    a_position = get("a", Selector::Position);
    advance(500);
    EXPECT_EQ(get("a", Selector::Position), a_position);
    EXPECT_EQ(peak(left(now() - 400, 300)), 0);
    int64_t b_position = get("b", Selector::Position);

    // With the third flag on, "a" goes on again. 20 ms of the 200 are taken by the next pass,
    // hence 180. "b" keeps the pause its command gave it.
    sound.set_activity({false, false, true});
    advance(200);
    EXPECT_EQ(get("a", Selector::Position), a_position + 180);
    EXPECT_EQ(get("b", Selector::Position), b_position);
    EXPECT_EQ(get("b", Selector::Pause), 1);
}

// The group volume applies to the node created below it. Turning the group off silences its
// subtree, and turning it on again brings back the scaled level.
TEST_F(SoundSystemTest, GroupVolumeAndAudibleFlagsMultiplyDownTheTree) {
    SoundArguments group;
    group.volume = 128;
    ASSERT_EQ(set("music/", group).status, 0);
    advance(20); // the new volume waits for the next pass
    EXPECT_EQ(get("music/", Selector::Volume), 128);
    play("music/a", "const.wav");
    advance(40);
    EXPECT_NEAR(left(now() - 10, 1)[0], 16000 * gain_of(128), 1.0);

    SoundArguments off;
    off.on = 0;
    set("music/", off);
    advance(40);
    EXPECT_EQ(peak(left(now() - 10, 10)), 0);
    off.on = 1;
    set("music/", off);
    advance(40);
    EXPECT_NEAR(left(now() - 10, 1)[0], 16000 * gain_of(128), 1.0);
}

// Pan below 256 attenuates the right side by the law, and above 256 the left. At 0 or 512 that
// side goes silent.
TEST_F(SoundSystemTest, PanAttenuatesOneSide) {
    struct Case {
        int pan;
        double left_gain, right_gain;
    };
    for (Case c :
         {Case{0, 1, 0}, Case{128, 1, gain_of(128)}, Case{384, gain_of(128), 1}, Case{512, 0, 1}}) {
        SoundArguments args;
        args.pan = c.pan;
        play("sfx", "const.wav", args);
        advance(40);
        EXPECT_EQ(get("sfx", Selector::Pan), c.pan);
        EXPECT_NEAR(left(now() - 10, 1)[0], 16000 * c.left_gain, 1.0) << c.pan;
        EXPECT_NEAR(right(now() - 10, 1)[0], -16000 * c.right_gain, 1.0) << c.pan;
    }
}

// At 1.5 times speed, 660 ms of clock covers 990 ms of sound, and the one play ends on the next
// pass. The 100 Hz tone is heard at 150 Hz: 300 ms × 150 gives about 45 upward zero crossings.
TEST_F(SoundSystemTest, FrequencyChangesTheSpeed) {
    SoundArguments args;
    args.frequency = 512; // one and a half: 30 ms of the sound every 20 ms
    args.loop = 1;
    uint32_t t0 = play("sfx", "tone.wav", args);
    advance(660);
    EXPECT_EQ(get("sfx", Selector::Position), 990);
    advance(20);
    EXPECT_EQ(get("sfx", Selector::Playing), 0);
    // 150 Hz heard: the sine crosses zero upwards every 294 frames.
    std::vector<int16_t> heard_part = left(t0, 300);
    int rising = 0;
    for (size_t i = 1; i < heard_part.size(); ++i)
        rising += heard_part[i - 1] < 0 && heard_part[i] >= 0;
    EXPECT_NEAR(rising, 45, 1);

    // Frequency 0 halves the speed: 1000 ms of clock is 500 ms of sound.
    args.frequency = 0;
    play("slow", "tone.wav", args);
    advance(1000);
    EXPECT_EQ(get("slow", Selector::Position), 500);
}

// A load on a playing node stops it. The new file is loaded but stays silent.
TEST_F(SoundSystemTest, ReplacingTheFileStopsTheSoundAndLeavesTheNewOneLoaded) {
    play("bgm", "tone.wav");
    advance(100);
    ASSERT_EQ(load("bgm", "const.wav").status, 0);
    EXPECT_EQ(get("bgm", Selector::Playing), 0);
    EXPECT_EQ(get("bgm", Selector::Loaded), 1);
    advance(100);
    EXPECT_EQ(peak(left(now() - 80, 80)), 0);
}

// Group nodes are created with no file. Removing "sfx/" removes both leaves and the inner group,
// and stops their sound.
TEST_F(SoundSystemTest, DeletingAGroupStopsAndRemovesEverythingBelowIt) {
    EXPECT_EQ(set("sfx/", SoundArguments{}).status, 0); // new groups need no file
    EXPECT_EQ(set("sfx/sub/", SoundArguments{}).status, 0);
    play("sfx/a", "tone.wav");
    play("sfx/sub/b", "const.wav");
    advance(100);
    EXPECT_TRUE(exists("sfx/sub/b"));
    sound.remove(resolve_object_path("sfx/", "S0", false));
    EXPECT_FALSE(exists("sfx/a"));
    EXPECT_FALSE(exists("sfx/sub/"));
    EXPECT_FALSE(exists("sfx/"));
    advance(100);
    EXPECT_EQ(peak(left(now() - 80, 80)), 0);
    EXPECT_EQ(get("sfx/a", Selector::Playing), -999);
}

// A group with a file, an unsupported file, and a parent group that does not exist each give
// status -1, with a report code and its format texts. A missing file still gives status 0.
TEST_F(SoundSystemTest, CommandsReportTheirErrors) {
    files["voice.mp3"] = {1, 2, 3};
    struct Case {
        std::string name;
        std::optional<std::string> file;
        int status, code;
        FormatArgs args;
    };
    std::vector<Case> cases = {
        {"grp/", "tone.wav", -1, 101292, {"SOUND"}},
        {"v", "voice.mp3", -1, 100030, {"SOUND", "voice.mp3"}},
        {"nowhere/v", "tone.wav", -1, 100230, {"nowhere"}},
        {"absent", "absent.wav", 0, 0, {}},
        {"quiet", std::nullopt, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SoundArguments args;
        args.file = c.file;
        CommandResult r = set(c.name, args);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.code, c.code) << c.name;
        ASSERT_EQ(r.args.size(), c.args.size()) << c.name;
        for (size_t i = 0; i < c.args.size(); ++i) EXPECT_EQ(r.args[i].text, c.args[i].text);
    }
    // The node is created before the file lookup fails, so it exists with nothing loaded. A
    // command with no file creates no node.
    EXPECT_TRUE(exists("absent")); // created before the lookup, but nothing loaded
    EXPECT_EQ(get("absent", Selector::Loaded), 0);
    EXPECT_FALSE(exists("quiet"));
    EXPECT_FALSE(exists("grp/"));

    // A source that fails outright (not "not found") gives a report of its own.
    FileSource failing = [](std::string_view, SoundFile&) { return -1; };
    SoundArguments args;
    args.file = "x";
    CommandResult r = sound.sound(resolve_object_path("x", "S0", false), args, failing, "SOUND");
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.code, 901040);
}

TEST_F(SoundSystemTest, AFullQueueIsReportedAndLosesNothing) {
    play("bgm", "const.wav");
    ObjectNode* node = nullptr;
    {
        // Looks the node up in the tree under the shared lock.
        std::lock_guard guard(lock);
        node = sound.tree().find("S0/bgm", NodeKind::Leaf);
    }
    int filled = 0;
    SoundSystem::Queued last;
    // Only the entry at index kQueueSize - 1 reports the queue as filled. Every queued volume is
    // still executed, so after wait the last one, 1099, holds.
    for (int i = 0; i < 1100; ++i) {
        last = sound.queue(node, Operation::SetVolume, i);
        filled += last.filled;
        if (last.filled) {
            EXPECT_EQ(i, kQueueSize - 1);
        }
    }
    EXPECT_EQ(filled, 1);
    sound.wait(last);
    EXPECT_EQ(get("bgm", Selector::Volume), 1099);
}

// For 16-bit sound the level is the sample's size at the play cursor, per channel. For mono 8-bit
// it is the raw 72 on both channels. A sound that is only loaded reads 0, and a group reads -1.
TEST_F(SoundSystemTest, LevelReadsTheSampleAtThePlayCursor) {
    files["lr.wav"] = test::pcm_wav(2, kRate, 16, constant(1000, -2000));
    files["mono8.wav"] = test::pcm_wav(1, 22050, 8, std::vector<int16_t>(22050, 72 * 256));
    play("lr", "lr.wav");
    play("m", "mono8.wav");
    advance(40);
    EXPECT_EQ(get("lr", Selector::Level), 1000);
    EXPECT_EQ(get("lr", Selector::Level2), 2000);
    EXPECT_EQ(get("m", Selector::Level), 72);
    EXPECT_EQ(get("m", Selector::Level2), 72);
    sound.remove(resolve_object_path("lr", "S0", false));
    load("lr", "lr.wav");
    EXPECT_EQ(get("lr", Selector::Level), 0); // loaded: a silent buffer
    SoundArguments group;
    set("g/", group);
    EXPECT_EQ(get("g/", Selector::Level), -1);
    auto position = sound.get(resolve_object_path("g/", "S0", false), Selector::Position);
    ASSERT_TRUE(position);
    // A group has no real position, and its value is marked numeric_only.
    EXPECT_TRUE(position->numeric_only);
}

TEST_F(SoundSystemTest, OggVorbisPlaysWhatVorbisfileDecodes) {
    auto samples = tone();
    auto image = test::ogg_image(2, kRate, samples);
    files["tone.ogg"] = image;
    SoundArguments args;
    args.loop = 1;
    // Vorbis shows decoder 1 and source 1. The heard samples must equal what the vorbisfile decode
    // of the same image gives.
    uint32_t t0 = play("bgm", "tone.ogg", args);
    EXPECT_EQ(get("bgm", Selector::Decoder), 1);
    EXPECT_EQ(get("bgm", Selector::Source), 1);
    EXPECT_EQ(get("bgm", Selector::Length), 1000);
    advance(1100);
    EXPECT_EQ(get("bgm", Selector::Playing), 0);
    auto decoded = test::decode_ogg(image);
    ASSERT_EQ(decoded.size(), samples.size());
    EXPECT_EQ(left(t0, 1000), left_of(decoded, 0, 44100));
}

// Skipped when the system sound theme is missing.
TEST_F(SoundSystemTest, ARealOggFileFromTheSystemPlays) {
    const std::filesystem::path path = "/usr/share/sounds/freedesktop/stereo/complete.oga";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "sound-theme-freedesktop is not installed";
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), {});
    files["complete.ogg"] = image;
    auto decoded = test::decode_ogg(image);
    SoundArguments args;
    args.loop = 1;
    uint32_t t0 = play("sfx", "complete.ogg", args);
    int64_t rate = get("sfx", Selector::Rate), channels = get("sfx", Selector::Channels);
    ASSERT_GT(rate * channels, 0);
    // The expected length in ms comes from the decoded frame count and the rate the sound reports.
    int64_t length = int64_t(decoded.size()) / channels * 1000 / rate;
    EXPECT_NEAR(double(get("sfx", Selector::Length)), double(length), 1.0);
    // Still playing 40 ms before the computed end, and stopped within 40 ms after it.
    advance(uint32_t(length) - 40);
    EXPECT_EQ(get("sfx", Selector::Playing), 1);
    advance(80);
    EXPECT_EQ(get("sfx", Selector::Playing), 0);
    EXPECT_GT(peak(left(t0, uint32_t(length))), 1000);
}

TEST_F(SoundSystemTest, TheKeepAliveNodePlaysSilenceSoftly) {
    advance(40);
    // The root keep-alive node plays from the start at volume 2. It is 500 ms long, and nothing is
    // heard from it.
    EXPECT_EQ(get(":ROOT", Selector::Playing), 1);
    EXPECT_EQ(get(":ROOT", Selector::Volume), 2);
    EXPECT_EQ(get(":ROOT", Selector::Length), 500);
    EXPECT_EQ(peak(left(0, 40)), 0);
}

TEST_F(SoundSystemTest, ShutdownStopsEverySound) {
    play("bgm", "const.wav");
    advance(100);
    sound.shutdown();
    EXPECT_EQ(get("bgm", Selector::Playing), 0);
    size_t heard_at_shutdown = heard.size();
    advance(100);
    EXPECT_EQ(heard.size(), heard_at_shutdown);
    // After shutdown, commands return without waiting for any pass.
    EXPECT_EQ(set("bgm", play_args()).status, 0); // commands no longer wait for anything
}

class SoundModeZeroTest : public SoundFixture {
    void SetUp() override { start(0); }
};

// In mode 0, a sound command succeeds but creates no node, and not even the root is created.
TEST_F(SoundModeZeroTest, SoundCommandsDoNothing) {
    files["a.wav"] = test::pcm_wav(1, 8000, 8, std::vector<int16_t>(800, 0));
    EXPECT_EQ(load("a", "a.wav", play_args()).status, 0);
    EXPECT_FALSE(exists("a"));
    EXPECT_FALSE(exists(":ROOT"));
    EXPECT_EQ(sound.sound_mode(), 0);
}

TEST(SoundStart, WithoutADeviceTheModeBecomesZeroAndSaysWhy) {
    std::mutex lock;
    auto clock = platform::make_virtual_clock();
    // With no device, start still returns 0 and falls back to mode 0. The message tells the two
    // modes apart.
    for (int mode : {1, 2}) {
        SoundSystem sound(lock, *clock);
        StartResult r = sound.start(uint8_t(mode), nullptr, PassDriver::Clock);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.caption, "サウンド初期化エラー");
        EXPECT_NE(r.message.find(mode == 1 ? "無効" : "存在しませんでした"), std::string::npos);
        EXPECT_EQ(sound.sound_mode(), 0);
    }
}

} // namespace
} // namespace qelmar::sound

namespace qelmar::sound {
namespace {

// The sound thread on the real clock: every command that waits returns once the thread has done
// its part (no timing is measured).
TEST(SoundThread, ExecutesTheQueueAndStopsAtShutdown) {
    // The thread driver on the real clock. get sees Playing right after sound returns, because the
    // command waited for the thread.
    std::mutex lock;
    auto clock = platform::make_real_clock();
    SoundSystem sound(lock, *clock);
    ASSERT_EQ(
        sound.start(1, platform::open_headless_audio(clock->now()), PassDriver::Thread).status, 0);
    auto image = test::pcm_wav(1, 8000, 8, std::vector<int16_t>(8000, 0));
    FileSource source = [&](std::string_view, SoundFile& found) {
        found = {"a.wav", resources::kTypeWav, image};
        return 0;
    };
    SoundArguments args;
    args.file = "a";
    args.play = 1;
    auto path = resolve_object_path("a", "S0", false);
    ASSERT_EQ(sound.sound(path, args, source, "SOUND").status, 0);
    EXPECT_EQ(sound.get(path, Selector::Playing)->number, 1);
    sound.remove(path);
    EXPECT_FALSE(sound.get(path, Selector::Playing));
    sound.shutdown();
    // After shutdown, the root node still exists but no longer plays.
    EXPECT_EQ(sound.get(resolve_object_path(":ROOT", "", false), Selector::Playing)->number, 0);
}

} // namespace
} // namespace qelmar::sound

namespace qelmar::sound {
namespace {

// The engine's lookup: a name without extension is probed in the sound order of the game.
TEST(SoundFileSource, ProbesTheSoundExtensionsAndReads) {
    // Reports are built but not printed.
    RunState run;
    diagnostics::Reporter reporter{run};
    reporter.set_printing(false);
    resources::Files files{reporter};
    auto wav = test::pcm_wav(1, 8000, 8, std::vector<int16_t>(80, 0));
    // The memory folder holds "se\\hit.wav" and "bgm.ogg". The probe orders decide which
    // extensions are tried for names without one.
    files.set_memory_folder({{"se\\hit.wav", wav}, {"bgm.ogg", {1, 2}}});
    const uint8_t image_order[5] = {1, 2, 3, 4, 5}, sound_order[2] = {1, 2};
    files.set_probe_orders(image_order, sound_order);
    FileSource source = file_source(files);
    SoundFile found;
    // "SE/Hit" finds "se\\hit.wav": the lookup ignores case, "/" matches "\\", and the extension
    // is found by probing.
    ASSERT_EQ(source("SE/Hit", found), 0);
    EXPECT_EQ(found.name, "se\\hit.wav");
    EXPECT_EQ(found.type, resources::kTypeWav);
    EXPECT_EQ(found.bytes, wav);
    ASSERT_EQ(source("bgm", found), 0);
    EXPECT_EQ(found.type, resources::kTypeOgg);
    // A name found under no extension gives 1.
    EXPECT_EQ(source("missing", found), 1);
}

} // namespace
} // namespace qelmar::sound
