// qmtool's pack archive commands: pack, unpack, list, verify, and bundle (a packed executable).
#include "qmtool/pack_commands.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <system_error>

#include "common/byte_reader.h"
#include "common/sjis.h"
#include "format/executable_format.h"
#include "platform/atomic_file.h"
#include "platform/system.h"
#include "resources/disk.h"
#include "resources/executable.h"
#include "resources/files.h"
#include "resources/pack_file.h"
#include "writer/pack_writer.h"
#include "writer/packed_executable.h"

namespace qelmar::qmtool {
namespace fs = std::filesystem;

namespace {

// Reports a misuse of the command line on standard error and returns exit status 2. Each run_*
// function returns this when its arguments are wrong in number or form.
int usage_error(const char* command, const char* message) {
    std::fprintf(stderr, "qmtool %s: %s\nTry 'qmtool %s --help'.\n", command, message, command);
    return 2;
}

// Reports a failure on standard error and returns 1. Callers either return it at once or keep it
// as the status and go on, as run_unpack does.
int failure(const char* command, const std::string& message) {
    std::fprintf(stderr, "qmtool %s: %s\n", command, message.c_str());
    return 1;
}

// The name a file of the game folder has inside a pack: its path relative to the folder in
// Shift-JIS, normalised. Empty when a component has no Shift-JIS spelling.
std::string pack_name_of(const fs::path& relative) {
    std::string name;
    for (const auto& component : relative) {
        std::string utf8 = component.string();
        std::string sjis = utf8_to_sjis(utf8);
        // A component whose UTF-8 does not survive the round trip to Shift-JIS and back has no
        // exact spelling. Returning empty makes collect_files refuse the file instead of packing a
        // changed name.
        if (sjis_to_utf8(sjis) != utf8) return {};
        // Components are joined with backslashes, so a relative path a/b becomes a\b before it is
        // normalised.
        if (!name.empty()) name += '\\';
        name += sjis;
    }
    // Normalising comes after joining, so two different paths of the folder can end up with one
    // name; collect_files checks for that clash.
    resources::normalize_name(name);
    return name;
}

// Every file of a folder (and its subfolders) as pack entries, sorted by name. `skip` is left out
// (the pack being written into the folder itself).
bool collect_files(const char* command, const fs::path& folder, const fs::path& skip,
                   std::vector<writer::PackFile>& files) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        failure(command, "'" + folder.string() + "' is not a folder");
        return false;
    }
    // The pack being written may lie inside the folder it packs. Comparing canonical forms skips
    // it even when it is spelled another way, and weakly_canonical still gives a comparable path
    // when the output file does not exist yet.
    fs::path skipped = fs::weakly_canonical(skip, ec);
    std::map<std::string, fs::path> names; // pack name -> file, to find names that clash
    // Iteration stops at the first error in ec, and that error is reported after the loop. An
    // entry whose own type cannot be read sets only type_ec, so it is skipped instead of stopping
    // the walk.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec) || fs::weakly_canonical(it->path(), type_ec) == skipped)
            continue;
        fs::path relative = it->path().lexically_relative(folder);
        std::string name = pack_name_of(relative);
        if (name.empty()) {
            failure(command, "'" + relative.string() + "' has no Shift-JIS spelling");
            return false;
        }
        // The limit is on the normalised Shift-JIS bytes, not on the UTF-8 path as typed.
        if (name.size() > 255) {
            failure(command, "'" + relative.string() + "': names in a pack are at most 255 bytes");
            return false;
        }
        // A second file with the same normalised name fails the whole command, and the message
        // names both files; the map keeps the first one seen.
        auto [at, added] = names.emplace(name, relative);
        if (!added) {
            failure(command, "'" + relative.string() + "' and '" + at->second.string() +
                                 "' have the same name in a pack");
            return false;
        }
    }
    if (ec) {
        failure(command, "cannot read '" + folder.string() + "': " + ec.message());
        return false;
    }
    // Files are read only once every name has passed its checks. Walking the map gives them in
    // sorted name order, whatever order the folder was listed in, so write_pack receives its
    // entries sorted.
    for (const auto& [name, relative] : names) {
        // The type code comes from the pack name; the data is filled in just below.
        writer::PackFile file{name, resources::file_type_of(name), {}};
        if (!resources::read_file(folder / relative, file.data)) {
            failure(command, "cannot read '" + relative.string() + "'");
            return false;
        }
        files.push_back(std::move(file));
    }
    return true;
}

// An open pack with its decoded entry table.
struct OpenPack {
    std::optional<resources::PackHandle> handle;
    resources::PackHeader header;
    std::vector<resources::PackEntry> entries;
};

// Fills pack in three steps, each needing the one before: open the file, decode its header, then
// decode the entry table with that header. Each step has its own message, and a false return can
// leave pack partly filled; every caller then returns 1.
bool open_pack(const char* command, const fs::path& path, OpenPack& pack) {
    pack.handle = resources::PackHandle::open(path);
    if (!pack.handle) {
        failure(command, "cannot open '" + path.string() + "'");
        return false;
    }
    auto header = resources::read_pack_header(*pack.handle);
    if (!header) {
        failure(command, "'" + path.string() + "' is not a pack");
        return false;
    }
    pack.header = *header;
    auto entries = resources::read_entries(*pack.handle, *header);
    if (!entries) {
        failure(command, "the entry table of '" + path.string() + "' is damaged");
        return false;
    }
    pack.entries = std::move(*entries);
    return true;
}

// The place below `folder` where an entry is unpacked; empty for a name that would leave it.
fs::path unpack_path(const fs::path& folder, const std::string& name) {
    // A leading backslash or slash would make the name absolute, and a NUL cannot be part of a
    // file system path, so such names give an empty path at once.
    if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find('\0') != std::string::npos)
        return {};
    auto components = resources::split_logical_name(name);
    if (components.empty()) return {};
    fs::path path = folder;
    for (const std::string& c : components) {
        // Each component is checked before it is appended: "." and ".." could climb out of folder,
        // and a colon can name a drive or stream on Windows. One bad component refuses the whole
        // name, so a\..\..\x gives an empty path.
        if (c == "." || c == ".." || c.find(':') != std::string::npos) return {};
        // The Shift-JIS component is turned into UTF-8 for the file system.
        path /= sjis_to_utf8(c);
    }
    return path;
}

// A stored name for messages: UTF-8, with control bytes (a NUL among them) shown as \xHH.
std::string printable(const std::string& sjis_name) {
    std::string out;
    for (char c : sjis_to_utf8(sjis_name)) {
        // Bytes from 0x20 up pass through unchanged, including the bytes of multibyte UTF-8
        // characters. Only the bytes below 0x20 are escaped, so a NUL becomes \x00 and a tab
        // becomes \x09.
        if (uint8_t(c) >= 0x20) {
            out.push_back(c);
            continue;
        }
        // Five bytes hold the four characters of \xHH and the terminator.
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(uint8_t(c)));
        out += escaped;
    }
    return out;
}

// Whether the bytes are the engine's executable: it carries the engine marker whole.
bool is_engine(const std::vector<uint8_t>& bytes) {
    using namespace executable_format;
    // Joining the two halves makes the search below look for the marker as one contiguous run of
    // bytes.
    std::string marker = std::string(kEngineMarkerHead) + std::string(kEngineMarkerTail);
    // The marker may sit anywhere in the file; one match is enough.
    return std::search(bytes.begin(), bytes.end(),
                       std::boyer_moore_searcher(marker.begin(), marker.end())) != bytes.end();
}

// Whether the bytes are what a screensaver's preview shows: an uncompressed bottom-up Windows
// bitmap of 24 bits per pixel, its 40-byte header at byte 14 and its rows from byte 54.
bool is_preview_bitmap(const std::vector<uint8_t>& b) {
    // 54 bytes is the 14-byte file header plus the 40-byte info header, the least any file needs
    // before its pixel rows.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
    ByteReader r(b);
    // The info header fields are read in their BMP order from offset 14: header size, width,
    // height, planes, bits per pixel, compression.
    r.seek(14);
    uint32_t header_size = r.u32();
    int32_t width = r.i32(), height = r.i32();
    uint16_t planes = r.u16(), bits = r.u16();
    uint32_t compression = r.u32();
    // A positive height marks a bottom-up bitmap. Top-down bitmaps (negative height) are refused
    // along with every other header size, plane count, depth or compression.
    if (header_size != 40 || width <= 0 || height <= 0 || planes != 1 || bits != 24 ||
        compression != 0)
        return false;
    // Rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes of pixels, rounded up
    // to 16. The 64-bit arithmetic keeps row * height from overflowing.
    uint64_t row = (uint64_t(width) * 3 + 3) / 4 * 4;
    // The file may be longer than its pixels but not shorter; with 16-byte rows and a height of 2
    // it needs at least 54 + 32 = 86 bytes.
    return 54 + row * uint64_t(height) <= b.size();
}

// Maps the sign of check_entry's result to a word: 0 is ok, positive is repairable and negative is
// damaged. run_verify counts by the same signs.
const char* checksum_state(int check) {
    return check == 0 ? "ok" : check > 0 ? "repairable" : "damaged";
}

// Collects the folder, builds the whole pack in memory, then replaces the output file in one step.
// The output path is passed as skip, so a pack written inside the folder it packs is not packed
// into itself on a later run.
int run_pack(const Args& args) {
    if (args.size() != 2) return usage_error("pack", "needs a folder and a pack file");
    std::vector<writer::PackFile> files;
    if (!collect_files("pack", args[0], args[1], files)) return 1;
    auto pack = writer::write_pack(files);
    // Nothing has been written when collecting or packing fails; the output file is only touched
    // here.
    if (!platform::write_file_atomically(args[1], pack.bytes))
        return failure("pack", "cannot write '" + args[1] + "'");
    std::printf("%zu files packed into %s\n", files.size(), args[1].c_str());
    return 0;
}

// Writes the entries in table order and keeps going past bad ones. status becomes 1 at the first
// failure and stays 1, while written counts only the files that reached disk.
int run_unpack(const Args& args) {
    if (args.size() != 2) return usage_error("unpack", "needs a pack file and a folder");
    OpenPack pack;
    if (!open_pack("unpack", args[0], pack)) return 1;
    int status = 0;
    size_t written = 0;
    std::set<fs::path> places; // of the entries written: a later entry of the same place is refused
    for (const auto& entry : pack.entries) {
        fs::path path = unpack_path(args[1], entry.name);
        if (path.empty()) {
            status = failure("unpack", "'" + printable(entry.name) +
                                           "' names a place outside the folder; skipped");
            continue;
        }
        // Paths are compared as they were built, so the check catches names that give the same
        // path lexically.
        if (places.count(path)) {
            status = failure("unpack", "'" + printable(entry.name) +
                                           "' has the place of an earlier entry; skipped");
            continue;
        }
        std::vector<uint8_t> data;
        // Any status other than Ok skips the entry before anything is created on disk.
        if (resources::read_entry_data(*pack.handle, entry.descriptor, data) !=
            resources::EntryStatus::Ok) {
            status = failure("unpack", "'" + printable(entry.name) + "' is damaged; skipped");
            continue;
        }
        std::error_code ec;
        // Folders are made as needed, and their error is not checked here. If making them fails,
        // the file cannot be opened, and the flush check below reports that.
        fs::create_directories(path.parent_path(), ec);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        // flush returns the stream, so this catches a failed open as well as a failed write.
        if (!out.flush()) {
            status = failure("unpack", "cannot write '" + path.string() + "'");
            continue;
        }
        // Only a written file claims its place; an entry that failed to write leaves the place
        // free for a later entry.
        places.insert(path);
        ++written;
    }
    // The summary is printed even when some entries failed.
    std::printf("%zu of %zu files unpacked into %s\n", written, pack.entries.size(),
                args[1].c_str());
    return status;
}

int run_list(const Args& args) {
    if (args.size() != 1) return usage_error("list", "needs a pack file");
    OpenPack pack;
    if (!open_pack("list", args[0], pack)) return 1;
    // Names of the type codes, indexed by code; code 0 prints as "-".
    static const char* const kTypes[] = {"-",   "bmp", "png", "jpg", "gif",
                                         "wav", "ogg", "psd", "qcg", "psb"};
    std::printf("version %u, %zu entries\n", pack.header.version, pack.entries.size());
    std::printf("%10s %10s %-6s %-4s %-10s %s\n", "size", "stored", "method", "type", "checksum",
                "name");
    for (const auto& e : pack.entries) {
        const auto& d = e.descriptor;
        // A code past the table prints as its number: type code 2 prints png, code 12 prints 12.
        std::string type =
            e.type_code < std::size(kTypes) ? kTypes[e.type_code] : std::to_string(e.type_code);
        // Compression 0 is stored and 1 is zlib; any other value is shown as "?" and its number,
        // for example ?3.
        std::string method = d.compression == 0   ? "stored"
                             : d.compression == 1 ? "zlib"
                                                  : "?" + std::to_string(d.compression);
        // For a stored entry the stored column repeats the unpacked size instead of showing
        // stored_size. The checksum column runs check_entry on each entry as it is listed.
        std::printf("%10u %10u %-6s %-4s %-10s %s\n", d.unpacked_size,
                    d.compression == 0 ? d.unpacked_size : d.stored_size, method.c_str(),
                    type.c_str(), checksum_state(resources::check_entry(*pack.handle, d)),
                    printable(e.name).c_str());
    }
    return 0;
}

// Counts entries by the sign of check_entry's result and prints only the failing ones; intact is
// whatever is left, found by subtraction. The exit status is 1 when any entry fails, even if every
// failing entry is repairable.
int run_verify(const Args& args) {
    if (args.size() != 1) return usage_error("verify", "needs a pack file");
    OpenPack pack;
    if (!open_pack("verify", args[0], pack)) return 1;
    size_t repairable = 0, damaged = 0;
    for (const auto& e : pack.entries) {
        int check = resources::check_entry(*pack.handle, e.descriptor);
        if (check == 0) continue;
        (check > 0 ? repairable : damaged)++;
        std::printf("%s: checksum fails; %s\n", printable(e.name).c_str(),
                    check > 0 ? "the parity data repairs it" : "it cannot be repaired");
    }
    std::printf("%zu entries: %zu intact, %zu repairable, %zu damaged\n", pack.entries.size(),
                pack.entries.size() - repairable - damaged, repairable, damaged);
    return repairable + damaged == 0 ? 0 : 1;
}

// Checks everything it can before packing: that the engine can be read, carries no resources yet,
// has the engine marker and is small enough, and that the preview is a usable bitmap. Only then is
// the folder packed, appended to the engine and written.
int run_bundle(const Args& args) {
    std::vector<std::string> positional;
    // The default engine is the file named qelmar in the folder of the running executable;
    // --engine replaces it.
    fs::path engine = fs::path(platform::executable_path()).parent_path() / "qelmar";
    fs::path preview;
    for (size_t i = 0; i < args.size(); ++i) {
        // Options may stand anywhere among the positional arguments, and a repeated option keeps
        // its last value.
        if (args[i] == "--engine" || args[i] == "--preview") {
            if (i + 1 >= args.size()) return usage_error("bundle", "an option needs a file");
            fs::path& option = args[i] == "--engine" ? engine : preview;
            // The next argument is always taken as the value, so "--engine --preview" sets the
            // engine to a file named --preview.
            option = args[++i];
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2)
        return usage_error("bundle", "needs a game folder and an output file");
    std::vector<uint8_t> engine_bytes, preview_bytes;
    if (!resources::read_file(engine, engine_bytes))
        return failure("bundle", "cannot read the engine '" + engine.string() + "'");
    // An engine that already has executable resources is refused. The message says whether they
    // mark a Windows executable or a game that is already appended.
    if (auto resources = resources::read_executable_resources(engine))
        return failure("bundle", "'" + engine.string() +
                                     (resources->windows ? "' is a Windows executable"
                                                         : "' already carries a game"));
    if (!is_engine(engine_bytes))
        return failure("bundle", "'" + engine.string() + "' is not a qelmar executable");
    // Engines larger than 0xFFFFFF00 bytes are refused before any packing is done.
    if (engine_bytes.size() > 0xFFFFFF00u) return failure("bundle", "the engine is too large");
    // An empty preview path means no preview. preview_bytes then stays empty and is passed to
    // append_game that way.
    if (!preview.empty() && !resources::read_file(preview, preview_bytes))
        return failure("bundle", "cannot read the preview picture '" + preview.string() + "'");
    if (!preview.empty() && !is_preview_bitmap(preview_bytes))
        return failure("bundle", "'" + preview.string() + "' is not a Windows bitmap of 24 bits " +
                                     "per pixel (uncompressed)");
    std::vector<writer::PackFile> files;
    // The output file is passed as skip, as in run_pack.
    if (!collect_files("bundle", positional[0], positional[1], files)) return 1;
    // The pack is built in memory and handed to append_game with the engine and preview bytes; the
    // result is the whole output file.
    auto bundled =
        writer::append_game(engine_bytes, writer::write_pack(files).bytes, preview_bytes);
    std::error_code ec;
    if (!platform::write_file_atomically(positional[1], bundled))
        return failure("bundle", "cannot write '" + positional[1] + "'");
    // Execute permission is added for owner, group and others after the write. A failure here only
    // sets ec, and the command still succeeds.
    fs::permissions(positional[1],
                    fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
    std::printf("%zu files bundled into %s\n", files.size(), positional[1].c_str());
    return 0;
}

} // namespace

// Each entry holds the command's name, a one-line summary, the help text and the function that is
// run with the remaining arguments.
const Subcommand kPackCommand = {
    "pack", "pack a folder into a pack archive (.qpf)",
    "Usage: qmtool pack DIR OUT.qpf\n"
    "Packs every file below DIR into the pack archive OUT.qpf. Names inside the pack are the\n"
    "paths relative to DIR in Shift-JIS, lower-cased, with backslashes (qmbin\\qmcfg.qbn).\n"
    "Each file is deflated when that makes it smaller and stored otherwise, with its\n"
    "checksum and the parity data that lets the engine repair one damaged kilobyte.\n",
    run_pack};

const Subcommand kUnpackCommand = {
    "unpack", "unpack a pack archive into a folder",
    "Usage: qmtool unpack PACK DIR\n"
    "Writes every file of PACK below DIR (names converted to UTF-8, backslashes to folders).\n"
    "Damaged entries are repaired from their parity data when possible; entries that cannot\n"
    "be repaired, names that would lead outside DIR and names of an earlier entry's place\n"
    "are skipped (exit status 1).\n",
    run_unpack};

const Subcommand kListCommand = {
    "list", "list the entries of a pack archive",
    "Usage: qmtool list PACK\n"
    "Lists each entry of PACK: unpacked and stored size, method (stored or zlib), file type,\n"
    "checksum state (ok, repairable, damaged) and name.\n",
    run_list};

const Subcommand kVerifyCommand = {
    "verify", "check the checksums of a pack archive",
    "Usage: qmtool verify PACK\n"
    "Tests every entry's checksum and names the entries that fail it, saying whether their\n"
    "parity data repairs them. Exit status 0 when every entry is intact, else 1.\n",
    run_verify};

const Subcommand kBundleCommand = {
    "bundle", "make a packed executable that runs a game by itself",
    "Usage: qmtool bundle GAME_DIR OUT [--engine QELMAR] [--preview BMP]\n"
    "Packs GAME_DIR and appends the pack to a copy of the qelmar executable (by default the\n"
    "one beside qmtool), written as OUT. Running OUT runs the game; its arguments are the\n"
    "game's. --preview adds a screensaver preview picture (an uncompressed Windows bitmap of\n"
    "24 bits per pixel), which makes OUT a screensaver. See docs/packed-executables.md.\n",
    run_bundle};

} // namespace qelmar::qmtool
