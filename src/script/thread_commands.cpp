/*
 * Carries out three thread commands: each fetches its parameters, resolves an optional thread name
 * against the thread tree, then creates, restarts, reorders, ends or queries a thread record. A
 * thread's place can be turned into a text and back: a fixed header, then the IF, call and loop
 * frames, the first message position value, the instruction pointer and the script path.
 * LetterWriter writes every number as letters and LetterReader reads them back. Restoring parses
 * the whole text and checks it against the script list and the loaded script before it overwrites
 * the thread's frames and enters the script. bind_thread_commands registers the three handlers
 * under their command codes.
 */
#include "script/thread_commands.h"

#include "app/engine.h"
#include "common/sjis.h"
#include "script/control_commands.h"
#include "script/dispatch.h"
#include "script/loader.h"
#include "script/report.h"
#include "script/results.h"

namespace qelmar::script {
namespace {

// Codes under which the handlers are registered and whose parameter layouts fetch_parameters
// reads; name_of turns them into the command names shown in reports.
constexpr uint8_t kThreadCommand = 93, kThreadEndCommand = 94, kThreadGetCommand = 95;

// ---- The saved-position text ----

constexpr std::string_view kPositionHeader("\1\2\3\4\5\6\7\10", 8);
// A restored path is compared with at most this many bytes.
constexpr size_t kMaxRestoredPath = 262;

// Numbers as fixed-width runs of letters: each 4-bit digit v, most significant first, is the
// letter 'a' + v.
class LetterWriter {
  public:
    explicit LetterWriter(std::string& out) : out_(out) {}
    // A byte takes two letters and a word eight: byte(0x2F) writes "cp" and word(26) writes
    // "aaaaaabk".
    void byte(uint8_t v) { put(v, 2); }
    void word(uint32_t v) { put(v, 8); }

  private:
    // The shift starts at the top nibble, so the letters read in the same order as the hex digits;
    // only the low 4 * letters bits of v are written.
    void put(uint32_t v, int letters) {
        for (int shift = 4 * (letters - 1); shift >= 0; shift -= 4)
            out_.push_back(char('a' + ((v >> shift) & 15)));
    }
    std::string& out_;
};

// Decodes LetterWriter's letters in the same order. A short read, a letter outside a to p or a
// depth of 64 or more clears ok_ for good, but reading goes on and returns 0 or an empty view, so
// callers check ok() once at the end.
class LetterReader {
  public:
    explicit LetterReader(std::string_view text) : text_(text) {}
    uint8_t byte() { return uint8_t(get(2)); }
    uint32_t word() { return get(8); }
    // A nesting depth: 0 to 63.
    int depth() {
        uint8_t d = byte();
        if (d >= kMaxDepth) ok_ = false;
        // Once the reader has failed, every later depth reads as 0, so a bad text can never size a
        // frame vector past 63 entries.
        return ok_ ? d : 0;
    }
    std::string_view bytes(uint32_t n) {
        // pos_ never passes the text's size, so the subtraction cannot wrap; a length larger than
        // what remains fails instead of reading past the end.
        if (text_.size() - pos_ < n) {
            ok_ = false;
            return {};
        }
        std::string_view out = text_.substr(pos_, n);
        pos_ += n;
        return out;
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
            // A bad letter still consumes its byte and adds its low four bits; only ok_ records
            // the failure.
            if (c < 'a' || c > 'p') ok_ = false;
            v = v << 4 | ((c - 'a') & 15u);
        }
        return v;
    }
    std::string_view text_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// A call frame as the text carries it, with only the fields the encoder writes; return_script
// stays 32 bits here so plausible can range-check the whole word before it is narrowed to 16 bits.
struct SavedCall {
    uint8_t if_depth = 0, loop_depth = 0;
    int32_t return_instruction = 0;
    uint32_t return_script = 0;
};

// path views into the text given to parse_saved_position, which must outlive this value.
struct SavedPosition {
    std::vector<IfFrame> ifs;
    std::vector<SavedCall> calls;
    std::vector<LoopFrame> loops;
    int32_t message = 0;
    int32_t instruction = 0;
    std::string_view path;
};

// Reads a text back by its layout; false unless it is exactly what the encoder writes for
// depths of at most 63.
bool parse_saved_position(std::string_view text, SavedPosition& out) {
    // A text shorter than the header compares unequal and is refused here.
    if (text.substr(0, kPositionHeader.size()) != kPositionHeader) return false;
    LetterReader r(text.substr(kPositionHeader.size()));
    // The reads follow saved_position_text field for field: a count byte, then that many frames
    // for IFs, calls and loops, then message, instruction, path length and path. Changing one side
    // means changing the other.
    out.ifs.resize(size_t(r.depth()));
    for (IfFrame& f : out.ifs) {
        f.loop_depth = uint8_t(r.depth());
        f.if_instruction = int32_t(r.word());
        f.end_instruction = int32_t(r.word());
    }
    out.calls.resize(size_t(r.depth()));
    for (SavedCall& c : out.calls) {
        c.if_depth = uint8_t(r.depth());
        c.loop_depth = uint8_t(r.depth());
        c.return_instruction = int32_t(r.word());
        c.return_script = r.word();
    }
    out.loops.resize(size_t(r.depth()));
    for (LoopFrame& f : out.loops) {
        f.if_depth = uint8_t(r.depth());
        f.start_instruction = int32_t(r.word());
        f.end_instruction = int32_t(r.word());
        // Iteration and count were written as their low 32 bits and come back sign-extended from
        // int32.
        f.iteration = int32_t(r.word());
        f.count = int32_t(r.word());
    }
    out.message = int32_t(r.word());
    out.instruction = int32_t(r.word());
    // The length is itself a word, so bytes() bounds the path by what remains of the text, not by
    // the word.
    out.path = r.bytes(r.word());
    // at_end refuses trailing bytes, so only a text of exactly the encoded length passes.
    return r.ok() && r.at_end();
}

// Instruction numbers are never negative and calls return into listed scripts.
bool plausible(const Runtime& rt, const SavedPosition& saved) {
    // Frames opened before the innermost call belong to other scripts, whose sizes are not known
    // here, so only their sign is checked; fits_script checks the rest after the target script is
    // loaded.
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
    // The innermost call saved the IF and loop depths at which it was entered, and frames from
    // those depths up were opened in the restored script. Example: calls.back().if_depth 2 with
    // three IF frames checks only ifs[2]; a saved depth beyond the vector checks nothing.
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
    // Returns -1 when no path matches; when several match, the lowest number wins.
    for (size_t n = 0; n < rt.script_paths.size(); ++n)
        if (sjis_iequal(rt.script_paths[n], path)) return int(n);
    return -1;
}

template <class T>
const T& frame_or_default(const std::array<std::unique_ptr<T>, kMaxDepth>& frames, int depth) {
    static const T none{};
    return frames[size_t(depth)] ? *frames[size_t(depth)] : none;
}

// ---- The commands ----

std::string_view name_of(const Engine& e, int code) { return e.script.command_name(code); }

// Resolves a thread name against the thread folder; false after report 100242 (a space in a
// component).
bool resolve_thread_path(Engine& e, std::string_view name, ResolvedPath& out) {
    out = resolve_object_path(name, e.script.thread_folder, false);
    // Only a space error is refused here; callers decide what a name that resolves to a group
    // means.
    if (!out.space_error) return true;
    report_here(e, 100242, {out.path});
    return false;
}

// Order numbers are changed from their low 32 bits and kept at 1 or more by relative operators.
int64_t changed_order(const Parameter& order, const ObjectNode* node) {
    // Only the low 32 bits of the stored order count, sign-extended: an order of 0x100000005 is
    // taken as 5. With no node (a thread about to be created), relative operators start from 1.
    int64_t current = node ? int64_t(int32_t(uint32_t(uint64_t(node->order)))) : 1;
    return apply_operator_min(order.assignment, current, order.number, 1);
}

void start_at_label(ThreadRecord& t, const ParameterArea& p) {
    // Every thread parameter is cleared first, so those not given read 0, 0.0 or empty; entries 11
    // to 16 and all texts are left cleared.
    t.integer_parameters.fill(0);
    t.real_parameters.fill(0);
    for (std::string& text : t.text_parameters) text.clear();
    // Parameter 3+i gives integer entry i and parameter 13+i gives real entry i: i = 1 reads
    // parameters 4 and 14, i = 10 reads 13 and 23.
    for (int i = 1; i <= 10; ++i) {
        if (p.given(3 + i)) t.integer_parameters[size_t(i)] = p.number(3 + i);
        // Fetched as integers, kept as reals.
        if (p.given(13 + i)) t.real_parameters[size_t(i)] = double(p.number(13 + i));
    }
}

// THREAD: parameter 0 names the thread (absent or empty: the running one), 3 changes its order, 34
// names a label to start or restart it at, 1 and 2 set run_a and run_b, 35 restores a saved
// position and 37 sets the shell's rerun request. Returns 0 once every step has succeeded.
int thread(Engine& e) {
    Runtime& rt = e.script;
    if (fetch_parameters(e, kThreadCommand) != 0) return -1;
    const ParameterArea& p = rt.params;
    ObjectNode* node = rt.current.node;
    ResolvedPath path;
    if (p.given(0) && !p.text(0).empty()) {
        if (!resolve_thread_path(e, p.text(0), path)) return -1;
        // A name that resolves to a group of threads is refused with 101293.
        if (path.group) return report_here(e, 101293, {name_of(e, kThreadCommand), path.path});
        node = rt.threads.find(path.path, NodeKind::Leaf);
    }
    int64_t order = 1;
    if (p.given(3)) {
        order = changed_order(p.at(3), node);
        // An existing thread is reordered at once; a thread created below is given the same order
        // when it is created.
        if (node) rt.threads.reorder(*node, order);
    }
    // Naming a thread that does not exist is allowed only together with a label to start it at.
    if (!node && !p.given(34))
        return report_here(e, 101400, {name_of(e, kThreadCommand), path.path});

    if (p.given(34)) {
        const Label* label = label_named(e, p.text(34));
        if (!label) return -1;
        if (!node) {
            std::string missing;
            // On failure, create leaves in missing the text that report 100230 shows.
            node = rt.threads.create(path.path, false, order, &missing);
            if (!node) return report_here(e, 100230, {missing});
            node->payload = std::make_unique<ThreadRecord>();
        }
        // An existing thread is restarted with its nesting frames, waits and message state.
        ThreadRecord& t = *node->payload_as<ThreadRecord>();
        // The thread moves to the label before its parameters are reset, so a failed move leaves
        // its parameters as they were.
        if (!move_to_label(e, t, *label)) return -1;
        start_at_label(t, p);
    }
    // node is not null here: it is the running thread, a thread that was found, or one just
    // created, since the check above returns otherwise.
    ThreadRecord& t = *node->payload_as<ThreadRecord>();
    // The run settings keep only the low 8 bits of the given numbers.
    if (p.given(1)) t.run_a = uint8_t(p.number(1));
    if (p.given(2)) t.run_b = uint8_t(p.number(2));
    // A refused saved position returns -1 after its report, with any label move already done.
    if (p.given(35) && !restore_saved_position(e, t, p.text(35))) return -1;
    if (p.given(37)) {
        e.shell.rerun_request = 1;
        // With parameter 3 also given, the order change is applied a second time, starting from
        // the node's order as it stands then.
        if (p.given(3)) rt.threads.reorder(*node, changed_order(p.at(3), node));
    }
    return 0;
}

// THREADEND: without parameter 0 the running thread ends itself and the command returns -1; the
// system thread cannot be ended and is refused with 101420.
int thread_end(Engine& e) {
    Runtime& rt = e.script;
    if (fetch_parameters(e, kThreadEndCommand) != 0) return -1;
    const ParameterArea& p = rt.params;
    ObjectNode& current = *rt.current.node;
    if (!p.given(0)) {
        if (rt.current.thread->system) return report_here(e, 101420, {name_of(e, kThreadEndCommand)});
        end_thread(e, current);
        return -1;
    }
    ResolvedPath path;
    if (!resolve_thread_path(e, p.text(0), path)) return -1;
    // The resolved path is compared exactly, so the system thread is also refused when it is
    // named.
    if (path.path == "SYSTEM") return report_here(e, 101420, {name_of(e, kThreadEndCommand)});
    ObjectNode* node = rt.threads.find(path.path, NodeKind::Leaf);
    if (!node) return report_here(e, 101400, {name_of(e, kThreadEndCommand), path.path});
    // A thread that ends itself yields.
    bool itself = node->name == current.name;
    end_thread(e, *node);
    return itself ? -1 : 0;
}

// A text into a string variable; into any other variable nothing is stored.
void store_text_if_string(Engine& e, ResultElement at, std::string_view text) {
    Variables& vars = e.script.variables;
    // A negative number, an unknown variable or a variable of another type stores nothing, and
    // nothing is reported.
    if (at.number >= 0 && vars.exists(at.number) && vars.at(at.number).type == kString)
        vars.write_text(at.number, at.element, text);
}

// The first selector present wins, in this order.
constexpr int kThreadGetSelectors[] = {2, 3, 4, 5, 6, 9, 8, 11, 12, 13, 16, 17, 18, 7, 10, 19};

// Stores one THREADGET answer into result and returns store_number's status, or 0 for the text
// answers; selector 2 always stores 1, since the thread was found.
int serve_thread_get(Engine& e, int selector, const ObjectNode& node, const ThreadRecord& t,
                     ResultElement result) {
    const Runtime& rt = e.script;
    bool itself = &node == rt.current.node;
    // The thread's current instruction: this THREADGET, or the last one another thread ran.
    int32_t instruction = itself ? rt.current.instruction : t.instruction_pointer - 1;
    int32_t line = t.script ? t.script->line(instruction) : 0;
    bool in_call = t.call_depth > 0;
    // Call frame 0 is the outermost call: its return_script and call_line tell where the thread
    // left its first script, and selectors 9, 10 and 11 use them. Outside any call, the current
    // script and line are used.
    const CallFrame& outermost = frame_or_default(t.call_frames, 0);
    uint16_t call_script = in_call ? outermost.return_script : t.script_number;
    switch (selector) {
    case 2: return store_number(e, result, 1);
    case 3: return store_number(e, result, t.run_a);
    case 4: return store_number(e, result, t.run_b);
    case 5: return store_number(e, result, node.order);
    case 6: store_text_if_string(e, result, rt.script_path(t.script_number)); return 0;
    case 9: store_text_if_string(e, result, rt.script_path(call_script)); return 0;
    case 8: return store_number(e, result, line);
    case 11: return store_number(e, result, in_call ? outermost.call_line : line);
    case 12: return store_number(e, result, t.message_position[0]);
    case 13: return store_number(e, result, t.message_position[1]);
    case 16: return store_number(e, result, t.if_depth);
    case 17: return store_number(e, result, t.call_depth);
    case 18: return store_number(e, result, t.loop_depth);
    case 7: return store_number(e, result, t.script_number);
    case 10: return store_number(e, result, call_script);
    // The text is built fresh from the thread's current frames on every query.
    case 19: store_text_if_string(e, result, saved_position_text(e, t)); return 0;
    default: return 0;
    }
}

// THREADGET: parameter 1 is the result target and parameter 0 names the thread (absent: the
// running one). A named thread that does not exist gets store_missing instead of any answer.
int thread_get(Engine& e) {
    Runtime& rt = e.script;
    if (fetch_parameters(e, kThreadGetCommand) != 0) return -1;
    const ParameterArea& p = rt.params;
    ResultElement result = result_element(e, 1);
    ObjectNode* node = rt.current.node;
    if (p.given(0)) {
        ResolvedPath path;
        if (!resolve_thread_path(e, p.text(0), path)) return -1;
        node = rt.threads.find(path.path, NodeKind::Leaf);
        if (!node) {
            store_missing(e, result);
            return 0;
        }
    }
    const ThreadRecord& t = *node->payload_as<ThreadRecord>();
    // Only one answer is stored per command; when no selector is given, nothing is stored and 0 is
    // returned.
    for (int selector : kThreadGetSelectors) {
        if (!p.given(selector)) continue;
        int status = serve_thread_get(e, selector, *node, t, result);
        // The saved position is also served after the calling script number.
        if (status == 0 && selector == 10 && p.given(19))
            status = serve_thread_get(e, 19, *node, t, result);
        return status;
    }
    return 0;
}

} // namespace

// Each depth is written as one byte followed by that many frames; frames never allocated are
// written with default values. Example: no open frames, message 0, pointer 26 and path "x.s" give
// the header, "aa" three times, "aaaaaaaa", "aaaaaabk", "aaaaaaad" and then "x.s".
std::string saved_position_text(const Engine& e, const ThreadRecord& t) {
    std::string out(kPositionHeader);
    LetterWriter w(out);
    w.byte(uint8_t(t.if_depth));
    for (int k = 0; k < t.if_depth; ++k) {
        const IfFrame& f = frame_or_default(t.if_frames, k);
        w.byte(f.loop_depth);
        w.word(uint32_t(f.if_instruction));
        w.word(uint32_t(f.end_instruction));
    }
    w.byte(uint8_t(t.call_depth));
    for (int k = 0; k < t.call_depth; ++k) {
        const CallFrame& f = frame_or_default(t.call_frames, k);
        w.byte(f.saved_if_depth);
        w.byte(f.saved_loop_depth);
        w.word(uint32_t(f.return_instruction));
        w.word(f.return_script);
    }
    w.byte(uint8_t(t.loop_depth));
    for (int k = 0; k < t.loop_depth; ++k) {
        const LoopFrame& f = frame_or_default(t.loop_frames, k);
        w.byte(f.if_depth);
        w.word(uint32_t(f.start_instruction));
        w.word(uint32_t(f.end_instruction));
        // Only the low 32 bits of iteration and count are written; parsing sign-extends them back.
        w.word(uint32_t(uint64_t(f.iteration)));
        w.word(uint32_t(uint64_t(f.count)));
    }
    // Only the first message position value is written, so restoring leaves the second one
    // unchanged.
    w.word(uint32_t(t.message_position[0]));
    w.word(uint32_t(t.instruction_pointer));
    std::string_view path = e.script.script_path(t.script_number);
    // The length is letter-encoded, but the path bytes are appended as they are.
    w.word(uint32_t(path.size()));
    out.append(path);
    return out;
}

bool restore_saved_position(Engine& e, ThreadRecord& t, std::string_view text) {
    Runtime& rt = e.script;
    // Everything is checked before anything is written: a refused text leaves the thread as it
    // was.
    SavedPosition saved;
    if (!parse_saved_position(text, saved) || !plausible(rt, saved)) {
        report_here(e, 900000);
        return false;
    }
    // Only the first kMaxRestoredPath bytes take part in the lookup, so a longer stored path
    // matches a listed path equal to its prefix.
    std::string_view path = saved.path.substr(0, kMaxRestoredPath);
    int script = script_of_path(rt, path);
    if (script < 0) {
        report_here(e, 102130, {name_of(e, kThreadCommand), path});
        return false;
    }
    // The script is loaded before fits_script runs because its instruction count is known only
    // once it is loaded; a failed load while the engine is quitting is not reported.
    if (!load_script(e, uint16_t(script))) {
        if (!e.shell.quit) report_here(e, 104060, {script_file_name(uint16_t(script))});
        return false;
    }
    if (!fits_script(*rt.scripts[size_t(script)], saved)) {
        report_here(e, 900000);
        return false;
    }

    // Nothing below can be refused before enter_script. Each depth is set together with its
    // frames, and the frame accessors allocate depths the thread has not used before.
    t.if_depth = int8_t(saved.ifs.size());
    for (size_t k = 0; k < saved.ifs.size(); ++k) t.if_frame(int(k)) = saved.ifs[k];
    // Parameters, return values and call lines of the call frames stay as they were.
    t.call_depth = int8_t(saved.calls.size());
    for (size_t k = 0; k < saved.calls.size(); ++k) {
        CallFrame& f = t.call_frame(int(k));
        f.saved_if_depth = saved.calls[k].if_depth;
        f.saved_loop_depth = saved.calls[k].loop_depth;
        f.return_instruction = saved.calls[k].return_instruction;
        // plausible has already bound this value to the script list.
        f.return_script = uint16_t(saved.calls[k].return_script);
    }
    t.loop_depth = int8_t(saved.loops.size());
    for (size_t k = 0; k < saved.loops.size(); ++k) t.loop_frame(int(k)) = saved.loops[k];
    t.message_position[0] = saved.message;
    t.instruction_pointer = saved.instruction;
    // The restore's result is enter_script's result; the frames are already written by the time it
    // runs.
    return enter_script(e, t, uint16_t(script));
}

void bind_thread_commands(CommandTable& table) {
    table[kThreadCommand] = thread;
    table[kThreadEndCommand] = thread_end;
    table[kThreadGetCommand] = thread_get;
}

} // namespace qelmar::script
