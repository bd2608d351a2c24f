// Script threads: the record every node of the thread tree carries, with its nesting frames.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "common/object_tree.h"

namespace qelmar::script {

struct LoadedScript;

inline constexpr int kMaxDepth = 64; // IF blocks, calls and loops: frames 0 to 63

struct IfFrame {
    uint8_t loop_depth = 0;
    int32_t if_instruction = 0;
    int32_t end_instruction = 0;
};

// Values passed into a call level or returned to it: entries 1 to 16 of each kind.
struct CallValues {
    std::array<int64_t, 17> integers{};
    std::array<double, 17> reals{};
    std::array<std::string, 17> texts;
    uint8_t count = 0;
    std::array<uint8_t, 17> given{};
};

struct CallFrame {
    uint8_t saved_if_depth = 0, saved_loop_depth = 0;
    int32_t return_instruction = 0;
    uint16_t return_script = 0;
    int32_t call_line = 0;
    CallValues parameters;
    CallValues returns;
};

struct LoopFrame {
    uint8_t if_depth = 0;
    int32_t start_instruction = 0;
    int32_t end_instruction = 0;
    int64_t iteration = 0;
    int64_t count = 0;
};

struct ThreadRecord : ObjectPayload {
    uint64_t last_pass = 0;
    bool system = false;
    uint8_t message_wait = 0;
    std::array<int32_t, 2> message_position{};
    uint8_t run_a = 1, run_b = 1;
    int32_t frame_wait = 0;
    uint32_t wake_time = 0;
    int32_t instruction_pointer = 0;
    const LoadedScript* script = nullptr; // the loaded script the thread is in
    uint16_t script_number = 0;

    int8_t if_depth = 0;
    int8_t call_depth = 0;
    int8_t loop_depth = 0;
    // Allocated on first use; frame 0 of each exists from creation.
    std::array<std::unique_ptr<IfFrame>, kMaxDepth> if_frames;
    std::array<std::unique_ptr<CallFrame>, kMaxDepth> call_frames;
    std::array<std::unique_ptr<LoopFrame>, kMaxDepth> loop_frames;

    // Thread parameters given by THREAD, entries 1 to 16.
    std::array<int64_t, 17> integer_parameters{};
    std::array<double, 17> real_parameters{};
    std::array<std::string, 17> text_parameters;

    ThreadRecord() {
        if_frames[0] = std::make_unique<IfFrame>();
        call_frames[0] = std::make_unique<CallFrame>();
        loop_frames[0] = std::make_unique<LoopFrame>();
    }

    IfFrame& if_frame(int depth) { return frame(if_frames, depth); }
    CallFrame& call_frame(int depth) { return frame(call_frames, depth); }
    LoopFrame& loop_frame(int depth) { return frame(loop_frames, depth); }

  private:
    template <class T> static T& frame(std::array<std::unique_ptr<T>, kMaxDepth>& frames, int d) {
        auto& slot = frames[size_t(d < 0 ? 0 : d >= kMaxDepth ? kMaxDepth - 1 : d)];
        if (!slot) slot = std::make_unique<T>();
        return *slot;
    }
};

// A frame of a thread, or a frame with default values when that depth was never used.
template <class T>
const T& frame_or_default(const std::array<std::unique_ptr<T>, kMaxDepth>& frames, int depth) {
    static const T none{};
    return frames[size_t(depth)] ? *frames[size_t(depth)] : none;
}

} // namespace qelmar::script
