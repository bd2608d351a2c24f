// FILEREAD, FILEOP, FILEINFO and MOVIEINFO. They act only inside the game folder and the save
// folder (see FileScope); starting a program runs what the game names, without a shell.
#include <array>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "common/sjis.h"
#include "persistence/commands/command_support.h"
#include "persistence/commands/persistence_commands.h"
#include "persistence/file_scope.h"
#include "persistence/image_export.h"
#include "persistence/text_fields.h"
#include "platform/system.h"
#include "resources/disk.h"
#include "script/report.h"
#include "script/results.h"

namespace qelmar::persistence {
namespace {

namespace fs = std::filesystem;
using format::Command;

// The path on disk of a name the command acts on; reports 102150 when the name leaves the game
// and save folders.
std::optional<fs::path> inside_folders(Engine& e, Command command, const std::string& name) {
    // A FileScope is built from the current game and save folders on each call, so the check
    // always uses the save folder the engine holds at that moment.
    auto path = FileScope(e.paths.game_folder, e.save_folder.path).resolve(name);
    if (!path)
        script::report_here(e.script, kOutsideFolders, {e.script.command_name(command), name});
    return path;
}

bool ends_with(std::string_view name, std::string_view ending) {
    // The length test comes first so that substr never starts before the name; a name shorter than
    // the ending never matches.
    return name.size() >= ending.size() &&
           sjis_iequal(name.substr(name.size() - ending.size()), ending);
}

// ---- FILEREAD ----

enum FileReadSlot { kReadFile = 0, kReadCount = 1, kReadFields = 2, kReadVariable = 3 };

// FILEREAD finds FILE through the engine's file lookup, reads its bytes and hands the text to
// read_fields and count_fields; the fields fill a string array, the count is a number, and both go
// to the result element of kReadVariable.
int file_read(Engine& e) {
    if (script::fetch_parameters(e.script, Command::FileRead) != 0) return -1;
    const script::ParameterArea& p = e.script.params;
    // A missing FILE leaves an empty name, which still passes through normalization, the folder
    // check and the lookup.
    std::string name = p.given(kReadFile) ? p.text(kReadFile) : "";
    resources::normalize_name(name);
    // The resolved path only decides whether the name is allowed; the bytes are found by
    // e.files.lookup from the normalized name, not read from that path.
    if (!inside_folders(e, Command::FileRead, name)) return -1;
    resources::LookupRecord record;
    // Every lookup outcome other than Yes ends the command with its own report: 104060 when the
    // name is not found, 901040 when the pack cannot be read.
    switch (e.files.lookup(record, name, false)) {
    case resources::Found::Yes:
        break;
    case resources::Found::No:
        return script::report_here(e.script, 104060, {name});
    case resources::Found::PackUnreadable:
        return script::report_here(e.script, 901040, {name});
    }
    std::vector<uint8_t> bytes;
    // A failed read ends the command with -1 and no report here.
    if (e.files.read(record, name, bytes) != resources::ReadOutcome::Ok) return -1;
    // The view borrows the vector's bytes without copying, which holds because bytes lives until
    // the function returns.
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    script::ResultElement target = script::result_element(e.script, kReadVariable);

    // Fields are stored only when the target names a variable (number 0 or more); that variable
    // must exist and be of string type, else kWrongType is reported and nothing is written.
    if (p.given(kReadFields) && target.number >= 0) {
        script::Variables& variables = e.script.variables;
        if (!variables.exists(target.number) || variables.at(target.number).type != script::kString)
            return script::report_here(e.script, kWrongType);
        std::vector<std::string> fields = read_fields(text);
        // Fields beyond the array's size are dropped.
        int64_t count =
            std::min<int64_t>(int64_t(fields.size()), variables.at(target.number).element_count);
        for (int64_t k = 0; k < count; ++k)
            variables.write_text(target.number, k, fields[size_t(k)]);
    }
    // The count comes from count_fields over the whole text, not from the number of fields stored
    // above, so it can exceed the array's size.
    if (p.given(kReadCount) && script::store_number(e.script, target, count_fields(text)) != 0)
        return -1;
    return 0;
}

// ---- FILEOP ----

enum FileOpSlot {
    kOpFile = 0,
    kOpDestination = 1,
    kOpFolder = 2,
    kOpMakeFolder = 3,
    kOpCopy = 4,
    kOpDelete = 5,
    kOpRun = 6,
    kOpRunWait = 7,
    kOpParameters = 8,
    kOpQuality = 9,
    kOpLayer = 10,
    kOpLayerNo = 11,
    kOpBmp = 12,
    kOpPng = 13,
    kOpJpeg = 14,
    kOpCacheImage = 15,
    kOpCacheSound = 16,
};

// Parameters as a program's arguments: blanks separate them, double quotes hold blanks in.
std::vector<std::string> split_parameters(std::string_view text) {
    // Quotes toggle the quoted state and are dropped; any records that a word began even if it
    // holds no characters, so a bare pair of quotes still gives an empty argument. Example: a "b
    // c" "" gives a, then b c, then an empty string.
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            // The moved-from string is cleared before reuse, since a move leaves its contents
            // valid but unspecified.
            if (any) words.push_back(std::move(word));
            word.clear();
            any = false;
        } else {
            word.push_back(c);
            any = true;
        }
    }
    // The last word has no blank after it and is pushed here.
    if (any) words.push_back(std::move(word));
    return words;
}

// Starts what the game names, as the desktop would: an address or a document with the desktop's
// program, a program of the game (or one on PATH) with the parameters as its arguments. Nothing
// passes through a shell; failures are not reported.
void start(Engine& e, const std::string& given, const std::string& file,
           const std::string& parameters, bool wait) {
    // An empty FILE starts nothing.
    if (file.empty()) return;
    std::vector<std::string> argv;
    std::string folder = e.paths.game_folder.string();
    auto arguments = split_parameters(sjis_to_utf8(parameters));
    // The address test looks at the FILE text as given, before FILEOP turned each / into a
    // backslash, so an address keeps its slashes; it goes to xdg-open after conversion to UTF-8.
    if (given.find("://") != std::string::npos || given.rfind("mailto:", 0) == 0) {
        argv = {"xdg-open", sjis_to_utf8(given)};
    } else if (auto path = resources::find_on_disk(e.paths.game_folder, file)) {
        struct stat st;
        // A file found in the game folder counts as a program only when it is a regular file the
        // process may execute; anything else found there is opened with xdg-open, and only
        // programs receive the split parameters.
        bool program = ::stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                       ::access(path->c_str(), X_OK) == 0;
        argv = program ? std::vector<std::string>{path->string()}
                       : std::vector<std::string>{"xdg-open", path->string()};
        if (program) argv.insert(argv.end(), arguments.begin(), arguments.end());
    } else if (file.find('\\') == std::string::npos) {
        argv = {sjis_to_utf8(file)};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
    } else {
        return;
    }
    platform::run_program(argv, folder, wait);
}

// Exports the layer of FILEOP's LAYER into FILE. Returns -1 after a report or when the file
// cannot be created; an encoder's failure only ends the export.
int export_layer(Engine& e, const std::string& file) {
    const script::ParameterArea& p = e.script.params;
    PictureView picture;
    // find_layer makes its own report, so -1 is returned without another.
    if (find_layer(e, Command::FileOp, layer_path(p, kOpLayer, kOpLayerNo), picture) != 0)
        return -1;
    // PNG is the default; BMP, PNG and JPEG are tested in that order, so the last flag set to 1
    // wins: BMP=1 with JPEG=1 gives JPEG.
    ImageFormat format = ImageFormat::Png;
    auto is_one = [&](int slot) { return p.given(slot) && p.number(slot) == 1; };
    if (is_one(kOpBmp)) format = ImageFormat::Bmp;
    if (is_one(kOpPng)) format = ImageFormat::Png;
    if (is_one(kOpJpeg)) format = ImageFormat::Jpeg;
    static constexpr std::array<std::string_view, 3> kEndings = {".bmp", ".png", ".jpg"};
    // The index is the format's value, so the table must list its endings in the order of
    // ImageFormat's enumerators.
    std::string_view ending = kEndings[size_t(format)];
    // The ending is added unless FILE already has it: pic becomes pic.png, and pic.bmp exported as
    // PNG becomes pic.bmp.png.
    std::string name = ends_with(file, ending) ? file : file + std::string(ending);
    // The folder check runs on the name with its ending, so the name checked is the one written.
    auto path = inside_folders(e, Command::FileOp, name);
    if (!path) return -1;
    bool quality_given = p.given(kOpQuality);
    int64_t quality_value = quality_given ? p.number(kOpQuality) : 0;
    // JPEG takes QUALITY clamped to 1 to 100 (default 90), the others 0 to 9 (default 5): QUALITY
    // 150 gives 100 for JPEG and 9 for PNG; BMP gets a level too, which export_picture does not
    // use for BMP.
    int quality = format == ImageFormat::Jpeg ? jpeg_quality(quality_given, quality_value)
                                              : png_level(quality_given, quality_value);
    // Only CannotCreate stops FILEOP; EncodeFailed falls through to 0, so the later actions still
    // run.
    if (export_picture(picture, format, quality, *path) == Exported::CannotCreate) {
        e.reporter.message_box("", "File Create Error.");
        return -1;
    }
    return 0;
}

int file_op(Engine& e) {
    // The actions run in a fixed order: cache preloads, layer export, making the folder, copying,
    // deleting, then starting a program; a refused name returns -1 before any later action.
    if (script::fetch_parameters(e.script, Command::FileOp) != 0) return -1;
    const script::ParameterArea& p = e.script.params;
    auto text = [&](int slot) { return p.given(slot) ? p.text(slot) : std::string(); };
    std::string file = text(kOpFile), destination = text(kOpDestination), folder = text(kOpFolder);
    // Stepping by sjis_char_len leaves the second byte of a two-byte character alone even when it
    // equals /; FILE otherwise stays as given, without normalize_name.
    for (size_t i = 0; i < file.size(); i += sjis_char_len(file, i))
        if (file[i] == '/') file[i] = '\\';
    resources::normalize_name(destination);
    resources::normalize_name(folder);
    if (!folder.empty() && !ends_with(folder, "\\")) folder += '\\';

    // kOpCacheImage and kOpCacheSound hold one-based group numbers; a value outside 1 to kGroups
    // is skipped without a report, and the folder check runs only for a valid group.
    for (auto [slot, kind] : {std::pair{kOpCacheImage, resources::ProbeKind::Image},
                              std::pair{kOpCacheSound, resources::ProbeKind::Sound}}) {
        if (!p.given(slot)) continue;
        int64_t group = p.number(slot) - 1;
        if (group < 0 || group >= resources::MemoryCache::kGroups) continue;
        if (!inside_folders(e, Command::FileOp, file)) return -1;
        // A group already holding kGroupSize entries or more asks preload to evict.
        bool evict = e.files.cache().group(int(group)).size() >= resources::MemoryCache::kGroupSize;
        // A failed preload ends the command only when e.run.quit is set; otherwise FILEOP goes on.
        if (e.files.preload(int(group), file, kind, evict) == resources::Preload::Failed &&
            e.run.quit)
            return -1;
    }
    // Exporting comes before MAKEFOLDER, so a layer cannot be exported into a folder that the same
    // call makes.
    if (p.given(kOpLayer) && export_layer(e, file) != 0) return -1;
    // Errors from making folders, copying and removing land in ec and are not reported; the
    // command still returns 0.
    std::error_code ec;
    if (p.given(kOpMakeFolder)) {
        auto path = inside_folders(e, Command::FileOp, folder);
        if (!path) return -1;
        fs::create_directories(*path, ec);
    }
    if (p.given(kOpCopy)) {
        auto from = inside_folders(e, Command::FileOp, file);
        // DESTINATION is checked only when FILE passed, so at most one refusal is reported.
        auto to = from ? inside_folders(e, Command::FileOp, destination) : std::nullopt;
        if (!to) return -1;
        fs::copy_file(*from, *to, fs::copy_options::overwrite_existing, ec);
    }
    if (p.given(kOpDelete)) {
        if (!file.empty()) {
            auto path =
                inside_folders(e, Command::FileOp, ends_with(file, ".sd") ? file : file + ".sd");
            if (!path) return -1;
            if (fs::is_regular_file(*path, ec)) fs::remove(*path, ec);
        }
        // FILE and FOLDER may both be deleted in one call.
        if (!folder.empty()) {
            auto path = inside_folders(e, Command::FileOp, folder);
            if (!path) return -1;
            ::rmdir(path->c_str()); // only an empty folder goes
        }
    }
    if (p.given(kOpRun) || p.given(kOpRunWait))
        start(e, text(kOpFile), file, text(kOpParameters), !p.given(kOpRun));
    return 0;
}

// ---- FILEINFO ----

enum FileInfoSlot {
    kInfoFolder = 0,
    kInfoFile = 1,
    kInfoImage = 2,
    kInfoSound = 3,
    kInfoExists = 4,
    kInfoSize = 5,
    kInfoProgram = 6,
    kInfoVariable = 7,
};

bool found_by_lookup(Engine& e, const std::string& name) {
    resources::LookupRecord record;
    // Only Found::Yes counts, so an unreadable pack reads as absent.
    return e.files.lookup(record, name, false) == resources::Found::Yes;
}

bool exists(Engine& e, int kind, const std::string& name, const fs::path& path) {
    static constexpr std::array<std::string_view, 5> kImageEndings = {".bmp", ".png", ".jpg",
                                                                      ".gif", ".psd"};
    static constexpr std::array<std::string_view, 2> kSoundEndings = {".ogg", ".wav"};
    std::error_code ec;
    auto any_ending = [&](auto endings) {
        // Image and sound names are tried as given, then with each ending in turn: bg is tried as
        // bg, bg.bmp, bg.png, bg.jpg, bg.gif and bg.psd, stopping at the first found.
        if (found_by_lookup(e, name)) return true;
        for (std::string_view ending : endings)
            if (found_by_lookup(e, name + std::string(ending))) return true;
        return false;
    };
    // A folder is tested on disk at the resolved path; the other kinds go through the engine's
    // lookup.
    switch (kind) {
    case kInfoFolder:
        return fs::is_directory(path, ec);
    case kInfoImage:
        return any_ending(kImageEndings);
    case kInfoSound:
        return any_ending(kSoundEndings);
    default:
        return found_by_lookup(e, name);
    }
}

int file_info(Engine& e) {
    if (script::fetch_parameters(e.script, Command::FileInfo) != 0) return -1;
    const script::ParameterArea& p = e.script.params;
    int kind = -1;
    // The last given of FOLDER, FILE, IMAGE and SOUND decides the kind: FILE and IMAGE together
    // give IMAGE.
    for (int slot = kInfoFolder; slot <= kInfoSound; ++slot)
        if (p.given(slot)) kind = slot;
    // With none of them given, nothing is stored.
    if (kind < 0) return 0;
    std::string name = p.text(kind);
    resources::normalize_name(name);
    auto path = inside_folders(e, Command::FileInfo, name);
    if (!path) return -1;
    // EXISTS, SIZE and PROGRAM all store into this one target, so when several are given the later
    // ones overwrite the earlier.
    script::ResultElement target = script::result_element(e.script, kInfoVariable);
    std::error_code ec;
    if (p.given(kInfoExists) &&
        script::store_number(e.script, target, exists(e, kind, name, *path) ? 1 : 0) != 0)
        return -1;
    if (p.given(kInfoSize) && kind == kInfoFile) {
        // SIZE reads the resolved path on disk, not the lookup, and is stored only for FILE; a
        // path that is not a regular file, or any error, stores 0.
        uint64_t size = fs::is_regular_file(*path, ec) ? fs::file_size(*path, ec) : 0;
        if (script::store_number(e.script, target, ec ? 0 : int64_t(size)) != 0) return -1;
    }
    // PROGRAM writes the associated program, converted to Shift-JIS, into a string variable (empty
    // for a folder) and 0 into any other.
    if (p.given(kInfoProgram) && target.number >= 0) {
        bool text = e.script.variables.exists(target.number) &&
                    e.script.variables.at(target.number).type == script::kString;
        std::string program =
            kind == kInfoFolder ? "" : platform::associated_program(path->string());
        if (text)
            script::store_text(e.script, target, utf8_to_sjis(program));
        else
            script::store_number(e.script, target, 0);
    }
    return 0;
}

// ---- MOVIEINFO ----

enum MovieInfoSlot { kMovieFile = 6, kMovieVariable = 7 };

// 1 for an MPEG-1 program stream, 2 for MPEG-2, 255 for anything else, 0 when it cannot be read.
int64_t mpeg_version(const fs::path& path) {
    // The first five bytes are checked against an MPEG pack header 00 00 01 BA; the top bits of
    // the fifth byte then give the version, 0010 for MPEG-1 and 01 for MPEG-2. Example: 0x21 gives
    // 1 and 0x44 gives 2.
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    std::array<uint8_t, 5> head{}; // a shorter file leaves zeros
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    // A file that opens but is shorter, even an empty one, keeps zeros and so gives 255, not 0.
    if (head[0] != 0 || head[1] != 0 || head[2] != 1 || head[3] != 0xBA) return 255;
    if (head[4] >> 4 == 0x2) return 1;
    if (head[4] >> 6 == 0x1) return 2;
    return 255;
}

int movie_info(Engine& e) {
    if (script::fetch_parameters(e.script, Command::MovieInfo) != 0) return -1;
    const script::ParameterArea& p = e.script.params;
    int which = -1;
    // Unlike FILEINFO, the first given slot from 0 to kMovieFile wins; any slot before FILE stores
    // 0.
    for (int slot = 0; slot <= kMovieFile && which < 0; ++slot)
        if (p.given(slot)) which = slot;
    if (which < 0) return 0;
    // Playing, the rectangle and the volume are the movie player's; without one nothing plays.
    int64_t value = 0;
    if (which == kMovieFile) {
        auto path = inside_folders(e, Command::MovieInfo, p.text(kMovieFile));
        if (!path) return -1;
        value = mpeg_version(*path);
    }
    return script::store_number(e.script, script::result_element(e.script, kMovieVariable), value);
}

} // namespace

// Each of the four file commands is bound to its handler; bind_persistence calls this.
void bind_file_commands(script::CommandTable& table) {
    table.bind(Command::FileRead, file_read);
    table.bind(Command::FileOp, file_op);
    table.bind(Command::FileInfo, file_info);
    table.bind(Command::MovieInfo, movie_info);
}

} // namespace qelmar::persistence
