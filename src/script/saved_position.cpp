#include "script/saved_position.h"

#include <vector>

#include "common/sjis.h"
#include "format/compiled_files.h"
#include "script/dispatch.h"
#include "script/loader.h"
#include "script/report.h"
#include "script/runtime.h"

namespace qelmar::script {
namespace {

constexpr std::string_view kPositionHeader("\1\2\3\4\5\6\7\10", 8);
// A restored path is compared with at most this many bytes.
constexpr size_t kMaxRestoredPath = 262;

struct SavedCall {
    uint8_t if_depth = 0, loop_depth = 0;
    int32_t return_instruction = 0;
    uint32_t return_script = 0;
};

struct SavedPosition {
    std::vector<IfFrame> ifs;
    std::vector<SavedCall> calls;
    std::vector<LoopFrame> loops;
    int32_t message = 0;
    int32_t instruction = 0;
    std::string path;
};

// Numbers as fixed-width runs of letters: each 4-bit digit v, most significant first, is the
// letter 'a' + v. Bytes take two letters, words eight.
class LetterOut {
  public:
    explicit LetterOut(std::string& out) : out_(out) {}
    template <class T> void byte(const T& v) { put(uint32_t(v), 2); }
    template <class T> void word(const T& v) { put(uint32_t(uint64_t(v)), 8); }
    // A nesting depth: the number of frames that follow.
    template <class T> void depth(const std::vector<T>& frames) { byte(frames.size()); }
    void sized_text(const std::string& s) {
        word(s.size());
        out_.append(s);
    }

  private:
    void put(uint32_t v, int letters) {
        for (int shift = 4 * (letters - 1); shift >= 0; shift -= 4)
            out_.push_back(char('a' + ((v >> shift) & 15)));
    }
    std::string& out_;
};

class LetterIn {
  public:
    explicit LetterIn(std::string_view text) : text_(text) {}
    // A depth byte stands for 0 to 63 frames; more fails the read.
    template <class T> void byte(T& v) {
        uint32_t b = get(2);
        if (b >= uint32_t(kMaxDepth)) ok_ = false;
        v = ok_ ? T(b) : T(0);
    }
    // Words are read back as signed 32-bit numbers.
    template <class T> void word(T& v) { v = T(int32_t(get(8))); }
    template <class T> void depth(std::vector<T>& frames) {
        size_t n = 0;
        byte(n);
        frames.resize(n);
    }
    void sized_text(std::string& s) {
        uint32_t n = get(8);
        if (text_.size() - pos_ < n) {
            ok_ = false;
            return;
        }
        s = std::string(text_.substr(pos_, n));
        pos_ += n;
    }
    bool ok() const { return ok_; }
    bool at_end() const { return pos_ == text_.size(); }

  private:
    uint32_t get(int letters) {
        if (text_.size() - pos_ < size_t(letters)) {
            ok_ = false;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < letters; ++i) {
            uint8_t c = uint8_t(text_[pos_++]);
            if (c < 'a' || c > 'p') ok_ = false;
            v = v << 4 | ((c - 'a') & 15u);
        }
        return v;
    }
    std::string_view text_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// The layout of the text behind its header, for writing and reading alike.
template <class Io, class P> void fields(Io& io, P& p) {
    io.depth(p.ifs);
    for (auto& f : p.ifs) {
        io.byte(f.loop_depth);
        io.word(f.if_instruction);
        io.word(f.end_instruction);
    }
    io.depth(p.calls);
    for (auto& c : p.calls) {
        io.byte(c.if_depth);
        io.byte(c.loop_depth);
        io.word(c.return_instruction);
        io.word(c.return_script);
    }
    io.depth(p.loops);
    for (auto& f : p.loops) {
        io.byte(f.if_depth);
        io.word(f.start_instruction);
        io.word(f.end_instruction);
        io.word(f.iteration);
        io.word(f.count);
    }
    io.word(p.message);
    io.word(p.instruction);
    io.sized_text(p.path);
}

// Reads a text back by its layout; false unless it is exactly what the encoder writes for
// depths of at most 63.
bool parse(std::string_view text, SavedPosition& out) {
    if (text.substr(0, kPositionHeader.size()) != kPositionHeader) return false;
    LetterIn in(text.substr(kPositionHeader.size()));
    fields(in, out);
    return in.ok() && in.at_end();
}

// Instruction numbers are never negative and calls return into listed scripts.
bool plausible(const Runtime& rt, const SavedPosition& saved) {
    for (const IfFrame& f : saved.ifs)
        if (f.if_instruction < 0 || f.end_instruction < 0) return false;
    for (const SavedCall& c : saved.calls)
        if (c.return_instruction < 0 || c.return_script >= rt.scripts.size()) return false;
    for (const LoopFrame& f : saved.loops)
        if (f.start_instruction < 0 || f.end_instruction < 0) return false;
    return true;
}

// The instruction pointer, and the blocks and loops opened since the innermost open call, lie
// in the restored script.
bool fits_script(const LoadedScript& script, const SavedPosition& saved) {
    auto inside = [&](int32_t n) { return n >= 0 && n < script.instruction_count; };
    size_t first_if = saved.calls.empty() ? 0 : saved.calls.back().if_depth;
    size_t first_loop = saved.calls.empty() ? 0 : saved.calls.back().loop_depth;
    for (size_t k = first_if; k < saved.ifs.size(); ++k)
        if (!inside(saved.ifs[k].if_instruction) || !inside(saved.ifs[k].end_instruction)) return false;
    for (size_t k = first_loop; k < saved.loops.size(); ++k)
        if (!inside(saved.loops[k].start_instruction) || !inside(saved.loops[k].end_instruction))
            return false;
    return inside(saved.instruction);
}

// The first script in number order whose source path equals `path` (ASCII case ignored).
int script_of_path(const Runtime& rt, std::string_view path) {
    for (size_t n = 0; n < rt.script_paths.size(); ++n)
        if (sjis_iequal(rt.script_paths[n], path)) return int(n);
    return -1;
}

} // namespace

std::string saved_position_text(const Runtime& rt, const ThreadRecord& t) {
    SavedPosition p;
    for (int k = 0; k < t.if_depth; ++k) p.ifs.push_back(frame_or_default(t.if_frames, k));
    for (int k = 0; k < t.call_depth; ++k) {
        const CallFrame& f = frame_or_default(t.call_frames, k);
        p.calls.push_back({f.saved_if_depth, f.saved_loop_depth, f.return_instruction,
                           f.return_script});
    }
    for (int k = 0; k < t.loop_depth; ++k) p.loops.push_back(frame_or_default(t.loop_frames, k));
    p.message = t.message_position[0];
    p.instruction = t.instruction_pointer;
    p.path = std::string(rt.script_path(t.script_number));
    std::string out(kPositionHeader);
    LetterOut writer(out);
    fields(writer, p);
    return out;
}

bool restore_saved_position(Runtime& rt, ThreadRecord& t, std::string_view text,
                            std::string_view command_name) {
    // Everything is checked before anything is written: a refused text leaves the thread as it
    // was.
    SavedPosition saved;
    if (!parse(text, saved) || !plausible(rt, saved)) {
        report_here(rt, 900000);
        return false;
    }
    std::string_view path = std::string_view(saved.path).substr(0, kMaxRestoredPath);
    int script = script_of_path(rt, path);
    if (script < 0) {
        report_here(rt, 102130, {command_name, path});
        return false;
    }
    if (!load_script(rt, uint16_t(script))) {
        if (!rt.run.quit)
            report_here(rt, 104060, {compiled_files::script_file_name(uint16_t(script))});
        return false;
    }
    if (!fits_script(*rt.scripts[size_t(script)], saved)) {
        report_here(rt, 900000);
        return false;
    }

    t.if_depth = int8_t(saved.ifs.size());
    for (size_t k = 0; k < saved.ifs.size(); ++k) t.if_frame(int(k)) = saved.ifs[k];
    // Parameters, return values and call lines of the call frames stay as they were.
    t.call_depth = int8_t(saved.calls.size());
    for (size_t k = 0; k < saved.calls.size(); ++k) {
        CallFrame& f = t.call_frame(int(k));
        f.saved_if_depth = saved.calls[k].if_depth;
        f.saved_loop_depth = saved.calls[k].loop_depth;
        f.return_instruction = saved.calls[k].return_instruction;
        f.return_script = uint16_t(saved.calls[k].return_script);
    }
    t.loop_depth = int8_t(saved.loops.size());
    for (size_t k = 0; k < saved.loops.size(); ++k) t.loop_frame(int(k)) = saved.loops[k];
    t.message_position[0] = saved.message;
    t.instruction_pointer = saved.instruction;
    return enter_script(rt, t, uint16_t(script));
}

} // namespace qelmar::script
