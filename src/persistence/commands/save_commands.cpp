// SAVE, LOAD and SAVECLEAR.
#include <algorithm>

#include "common/sjis.h"
#include "persistence/commands/command_support.h"
#include "persistence/commands/persistence_commands.h"
#include "persistence/restore.h"
#include "persistence/save_files.h"
#include "script/report.h"

namespace qelmar::persistence {
namespace {

using format::Command;

// Argument slots of SAVE and LOAD.
enum Slot {
    kFile = 0,
    kMem = 1,
    kDno = 2,
    kVar = 3,
    kLayer = 4,
    kLayerNo = 5,
    // kFirstFlag to kLastFlag are twelve category flags that prepare reads as three types of four
    // kinds each.
    kFirstFlag = 6,
    kLastFlag = 17
};
constexpr int64_t kPackSlots = 99999; // MEM value that packs the memory save slots into block 1024
constexpr int kOutOfRange = 101000;

// Type numbers without a name give an empty string in the type-mismatch report.
std::string type_name(int64_t type) {
    switch (type) {
    case script::kInteger:
        return "INT";
    case script::kReal:
        return "REAL";
    case script::kString:
        return "STR";
    default:
        return "";
    }
}

// Shows the message and makes the report that an outcome carries. `shown` names the save image in
// messages: the save file's path, or "(mem)". Returns 0 when the outcome is done, else -1.
int finish(Engine& e, Command command, const Outcome& o, int block, const std::string& shown) {
    const auto& n = o.numbers;
    // The message, if any, is shown first; the report code is handled after, with the outcome's
    // numbers or name as its arguments.
    switch (o.message) {
    case Message::None:
        break;
    case Message::CompressError:
        show_message(e, "圧縮エラー.");
        break;
    case Message::LoadError:
        show_message(e, "Load Error.");
        break;
    case Message::UncompressError:
        show_message(e, "Uncompress Error.");
        break;
    case Message::NoMemory:
        // The VAL_ID detail appears only when shown is (mem), as LOAD from a memory slot passes;
        // SAVE passes an empty name and gets the short message.
        show_message(e, shown != "(mem)"
                            ? "[Load]メモリ不足エラーです。"
                            : "[Load]メモリ不足エラーです。VAL_ID=" + std::to_string(block) + " :" +
                                  std::to_string(uint32_t(n[1])) + ", " +
                                  std::to_string(uint32_t(n[2])));
        break;
    case Message::LongText:
        e.reporter.message_box(
            "",
            utf8_to_sjis("※不正セーブファイルの可能性※\r\n\r\n[") + shown +
                utf8_to_sjis("]\r\n\r\nこのままこのセーブファイルを読み込むと、予期せぬ動作をおこ"
                             "なう恐れがあります。\r\n読み込みを強制的に中断します。"));
        break;
    case Message::BadBlockNumber:
        show_message(e, "( DNO = " + std::to_string(n[0]) + " ) 不正なDNO番号を検出しました。");
        break;
    case Message::PictureTooWide:
        show_message(e, "ＣＧサイズが大きすぎます。X=" + std::to_string(n[0]) +
                            ", Y=" + std::to_string(n[1]));
        break;
    }
    // With no report code the result follows ok() alone, so a failure that carries only a message
    // returns -1 without a report.
    if (o.code == 0) return o.ok() ? 0 : -1;
    std::string name(e.script.command_name(command));
    switch (o.code) {
    case kTypeMismatch:
        return script::report_here(e.script, o.code, {name, type_name(n[0])});
    case kCannotCreate: {
        const auto& texts = e.script.runtime_error_texts;
        // n[0] indexes runtime_error_texts; a negative or too large index gives an empty text.
        std::string text = n[0] >= 0 && uint64_t(n[0]) < texts.size() ? texts[size_t(n[0])] : "";
        return script::report_here(e.script, o.code, {name, shown, n[0], text});
    }
    case 108010:
        return script::report_here(e.script, o.code, {n[0]});
    case 100230:
    case 104030:
        return script::report_here(e.script, o.code, {o.name});
    default:
        return script::report_here(e.script, o.code);
    }
}

// Checks a save file name; 0, or -1 after report 102160 or 102150.
int checked_name(Engine& e, Command command, std::string& name) {
    int code = save_file_name(e.script.params.text(kFile), name);
    if (code == 0) return 0;
    return script::report_here(e.script, code, {e.script.command_name(command), name});
}

// A memory save slot or block number outside its range is refused (the range classes of the
// default definitions check DNO; a game's own definitions may not).
bool in_range(Engine& e, Command command, int slot, int64_t low, int64_t high) {
    int64_t value = e.script.params.number(slot);
    // Both bounds are inclusive: DNO 0 against 1 to kBlockCount is refused and reported with its
    // value and the bounds.
    if (value >= low && value <= high) return true;
    script::report_here(
        e.script, kOutOfRange,
        {e.script.command_name(command), argument_name(e, command, slot), value, low, high});
    return false;
}

std::filesystem::path save_path(const Engine& e, const std::string& name) {
    return save_file_path(e.paths.game_folder, e.save_folder.path, name);
}

// Prepares block `block` from SAVE's arguments: the variables a category flag selects, the
// layer's picture, or VAR.
Outcome prepare(Engine& e, int block, const PictureView& picture) {
    const script::ParameterArea& p = e.script.params;
    int kind = 0, type = 0;
    // Category flags come first, then LAYER, then VAR; with none of them, or a VAR whose variable
    // does not exist, a default Outcome is returned and no prepare call is made.
    for (int slot = kFirstFlag; slot <= kLastFlag; ++slot) {
        if (!p.given(slot)) continue;
        // Type and kind are each the largest over all given flags: slots 7 and 14 give type max(1,
        // 3) = 3 and kind max(2, 1) = 2, a pair neither flag names alone.
        type = std::max(type, 1 + (slot - kFirstFlag) / 4);
        kind = std::max(kind, 1 + (slot - kFirstFlag) % 4);
    }
    if (type != 0)
        return e.saves.prepare_group(block, e.script.variables, uint8_t(kind), uint8_t(type));
    if (p.given(kLayer)) return e.saves.prepare_picture(block, picture);
    if (!p.given(kVar)) return {};
    const script::VariableReference& ref = p.at(kVar).ref;
    if (!e.script.variables.exists(ref.number)) return {};
    return e.saves.prepare_variable(block, e.script.variables.at(ref.number), uint16_t(ref.number),
                                    ref.reference_only, ref.element);
}

int save(Engine& e) {
    // SAVE works in steps: pack memory slots and stop, check the name, find the layer, prepare the
    // DNO block, then either store to a memory slot or write the file; discard runs here only
    // after a file is written.
    if (script::fetch_parameters(e.script, Command::Save) != 0) return -1;
    const script::ParameterArea& p = e.script.params;
    // MEM 99999 is tested before the MEM range check, which would refuse it.
    if (p.given(kMem) && p.number(kMem) == kPackSlots)
        return finish(e, Command::Save, e.saves.pack_memory_slots(), kSlotArchiveBlock, "");
    std::string name;
    if (p.given(kFile) && checked_name(e, Command::Save, name) != 0) return -1;
    PictureView picture;
    if (p.given(kLayer) &&
        find_layer(e, Command::Save, layer_path(p, kLayer, kLayerNo), picture) != 0)
        return -1;
    if (p.given(kDno)) {
        if (!in_range(e, Command::Save, kDno, 1, kBlockCount)) return -1;
        int block = int(p.number(kDno));
        // A block already prepared is refused with 102170.
        if (e.saves.prepared(block))
            return script::report_here(e.script, 102170,
                                       {e.script.command_name(Command::Save),
                                        argument_name(e, Command::Save, kDno), block});
        if (Outcome o = prepare(e, block, picture); !o.ok())
            return finish(e, Command::Save, o, block, "");
    }
    if (p.given(kMem)) {
        // With MEM the command ends after the memory slot, so FILE is not written in the same
        // call.
        if (!in_range(e, Command::Save, kMem, 0, kMemorySlotCount - 1)) return -1;
        e.saves.write_memory_slot(int(p.number(kMem)));
        return 0;
    }
    if (!p.given(kFile)) return 0;
    // relative is true when the save folder is non-empty and does not start with a backslash.
    bool relative = !e.save_folder.path.empty() && e.save_folder.path[0] != '\\';
    Outcome written = write_save_file(e.saves, save_path(e, name), relative);
    // A failed write skips discard, so the prepared blocks stay.
    if (!written.ok()) return finish(e, Command::Save, written, 0, name);
    e.saves.discard();
    return 0;
}

int load(Engine& e) {
    if (script::fetch_parameters(e.script, Command::Load) != 0) return -1;
    const script::ParameterArea& p = e.script.params;
    // MEM takes precedence: with both FILE and MEM the block comes from the memory slot.
    bool from_file = p.given(kFile) && !p.given(kMem);
    std::string name;
    if (from_file && checked_name(e, Command::Load, name) != 0) return -1;
    std::string layer;
    // The layer is only looked up here, so a missing layer is reported before any reading; the
    // found picture is not used.
    if (p.given(kLayer)) {
        PictureView existing;
        layer = layer_path(p, kLayer, kLayerNo);
        if (find_layer(e, Command::Load, layer, existing) != 0) return -1;
    }
    // Without DNO, or without either FILE or MEM, the command ends after the checks above.
    if (!p.given(kDno) || (!from_file && !p.given(kMem))) return 0;
    if (!in_range(e, Command::Load, kDno, 1, kBlockCount)) return -1;
    int block = int(p.number(kDno));

    StoredBlock stored;
    Outcome read;
    std::string shown = "(mem)";
    if (!from_file) {
        if (!in_range(e, Command::Load, kMem, 0, kMemorySlotCount - 1)) return -1;
        std::span<const uint8_t> slot = e.saves.memory_slot(int(p.number(kMem)));
        MemorySource source(slot);
        // An empty slot holds no blocks.
        read = slot.empty() ? Outcome::report(kNoBlock) : read_block(source, block, stored);
    } else {
        FileSource source;
        if (source.open(save_path(e, name)) != 0)
            return script::report_here(e.script, 102100,
                                       {e.script.command_name(Command::Load),
                                        argument_name(e, Command::Load, kFile), name});
        // Messages about a file name it by the save folder text joined with the name.
        shown = e.save_folder.path + name;
        read = read_block(source, block, stored);
    }
    if (read.code == kNoBlock) {
        // The command itself goes on after this report.
        script::report_here(
            e.script, kNoBlock,
            {e.script.command_name(Command::Load), argument_name(e, Command::Load, kDno)});
        return 0;
    }
    // Other read failures go through finish with shown naming the source.
    if (!read.ok()) return finish(e, Command::Load, read, block, shown);

    Inflater& inflater = e.saves.inflater();
    Outcome o;
    uint8_t kind = stored.header.kind;
    // Decoding depends on source and stored kind: the slot archive block from a file restores all
    // memory slots whatever its kind, a group block restores variables, an unknown kind is
    // damaged, LAYER needs a picture block and a picture block needs LAYER; a variable block with
    // neither LAYER nor VAR leaves o as default.
    if (from_file && block == kSlotArchiveBlock) {
        o = restore_memory_slots(inflater, stored, e.saves.memory_slots());
    } else if (kind == kGroupBlock) {
        o = restore_group(inflater, stored, e.script.variables);
    } else if (kind != kVariableBlock && kind != kPictureBlock) {
        o = Outcome::report(kDamaged);
    } else if (p.given(kLayer)) {
        if (kind != kPictureBlock)
            o = Outcome::report(kVariableIntoLayer);
        else
            o = restore_picture(inflater, stored, *e.layer_pictures, layer);
        // The time the load took is no frame time.
        if (o.ok()) e.pacing.set_reference(e.clock->now());
    } else if (kind == kPictureBlock) {
        o = Outcome::report(kPictureIntoVariable);
    } else if (p.given(kVar)) {
        const script::VariableReference& ref = p.at(kVar).ref;
        o = restore_variable(inflater, stored, e.script.variables,
                             {ref.number, ref.reference_only, ref.element});
    }
    return finish(e, Command::Load, o, block, shown);
}

int save_clear(Engine& e) {
    if (script::fetch_parameters(e.script, Command::SaveClear) != 0) return -1;
    // SAVECLEAR drops the blocks prepared by SAVE DNO without writing them.
    e.saves.discard();
    return 0;
}

} // namespace

void bind_save_commands(script::CommandTable& table) {
    table.bind(Command::Save, save);
    table.bind(Command::Load, load);
    table.bind(Command::SaveClear, save_clear);
}

} // namespace qelmar::persistence
