// Start-up and shutdown of the engine, in their fixed orders.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <unistd.h>

#include "app/shell_commands.h"
#include "app/shell_loop.h"
#include "app/variable_dump.h"
#include "common/sjis.h"
#include "display/commands/display_commands.h"
#include "display/commands/window_modes.h"
#include "engine/configuration.h"
#include "engine/engine.h"
#include "persistence/commands/engine_layers.h"
#include "persistence/commands/persistence_commands.h"
#include "format/compiled_file_names.h"
#include "input/commands/input_commands.h"
#include "graphics/commands/layer_commands.h"
#include "graphics/commands/text_commands.h"
#include "platform/headless/backend.h"
#include "platform/sdl/backend.h"
#include "platform/system.h"
#include "resources/disk.h"
#include "resources/executable.h"
#include "script/commands/script_commands.h"
#include "script/dispatch.h"
#include "script/loader.h"
#include "sound/commands/sound_commands.h"

namespace qelmar::app {
namespace {

// A real path in the engine's form: Shift-JIS, backslashes, and ASCII letters lower-cased.
std::string engine_path_form(const std::string& utf8_path, bool lower) {
    std::string s = utf8_to_sjis(utf8_path);
    for (size_t i = 0; i < s.size(); i += sjis_char_len(s, i))
        if (s[i] == '/') s[i] = '\\';
    if (lower) sjis_ascii_lower(s);
    return s;
}

std::string instance_name_of(std::string path) {
    for (size_t i = 0; i < path.size(); i += sjis_char_len(path, i))
        if (path[i] == '\\') path[i] = ':';
    return path;
}

void read_settings(Engine& e) {
    std::vector<uint8_t> bytes;
    if (auto path = resources::find_on_disk(e.paths.game_folder, "qmcfg.dat");
        path && resources::read_file(*path, bytes))
        engine::apply_engine_settings(e.settings, bytes);
    bytes.clear();
    if (auto path = resources::find_on_disk(e.paths.game_folder, "qmsfs.dat"))
        resources::read_file(*path, bytes);
    e.save_folder = engine::make_save_folder(bytes, e.paths.appdata_folder, e.paths.documents_folder);
}

void probe_system(Engine& e) {
    engine::Shell& s = e.shell;
    s.os_version = platform::kOsVersionCode;
    s.processor_count = platform::processor_count();
    s.worker_count = std::min(e.settings.worker_limit, std::max(1, s.processor_count));
    s.desktop = e.platform->windows->desktop();
    if (s.desktop.refresh_rate < 60) s.desktop.refresh_rate = -1;
}

// Argument 1 asks for the settings tool: there is none on this platform unless the game folder
// carries a native one.
void start_settings_tool(Engine& e) {
    auto tool = resources::find_on_disk(e.paths.game_folder, "エンジン設定");
    if (tool && ::access(tool->c_str(), X_OK) == 0 && platform::start_program({*tool, "/qmcfg"}))
        return;
    std::fprintf(stderr, "qelmar: the game has no settings tool for this platform\n");
}

void show_licence_notices(Engine& e) {
    if (e.platform->headless) {
        std::printf("%s\n", sjis_to_utf8(*diagnostics::builtin_text(100000)).c_str());
        return;
    }
    e.reporter.set_caption("License Information");
    e.reporter.report(100000, false, nullptr);
}

bool load_configuration(Engine& e) {
    resources::LookupRecord record;
    resources::Found found = e.files.lookup(record, compiled_files::kConfiguration, false);
    if (found != resources::Found::Yes) {
        e.reporter.report(found == resources::Found::PackUnreadable ? 901040 : 104060, true,
                          nullptr, {compiled_files::kConfiguration});
        return false;
    }
    std::vector<uint8_t> bytes;
    if (e.files.read(record, compiled_files::kConfiguration, bytes) != resources::ReadOutcome::Ok)
        return false;
    int error = engine::load_configuration(bytes, e.shell.desktop.width, e.shell.desktop.height,
                                           e.config);
    if (error != 0) {
        e.reporter.report(error, true, nullptr, {compiled_files::kConfiguration});
        return false;
    }
    e.files.set_probe_orders(e.config.image_probe_order(), e.config.sound_probe_order());
    // Texture size values from the settings file take precedence.
    e.shell.texture_width_limit = engine::texture_limit(e.config.width);
    e.shell.texture_height_limit = engine::texture_limit(e.config.height);
    if (e.settings.texture_size_a != 0) {
        e.shell.texture_width_limit = e.settings.texture_size_a;
        e.shell.texture_height_limit = e.settings.texture_size_b;
    }
    e.reporter.set_debug_mode(e.config.debug_mode != 0);
    e.script.debug_mode = e.config.debug_mode != 0;
    return true;
}

// The presenter follows the settings: the scaling of fullscreen pictures, bilinear or nearest
// scaling, and bilinear scaling on the worker pool with the SSE routines.
void set_up_presenter(Engine& e) {
    display::Presenter& p = e.presenter;
    p.scaling = display::Scaling((e.settings.fullscreen_scaling + 3) % 4);
    p.bilinear = e.settings.bilinear;
    // The player's choice on the command line comes before the game's settings.
    switch (e.options.scaling) {
    case engine::ScalingChoice::Settings: break;
    case engine::ScalingChoice::Bilinear: p.bilinear = true; break;
    case engine::ScalingChoice::Nearest: p.bilinear = false; break;
    case engine::ScalingChoice::Integer: p.integer_scaling = true; break;
    }
    p.pooled_bilinear = e.settings.sse_allowed;
    p.desktop_width = e.shell.desktop.width;
    p.desktop_height = e.shell.desktop.height;
}

bool create_main_window(Engine& e) {
    display::GameWindow& w = e.windows.main();
    w.logical_width = e.shell.screensaver ? e.shell.desktop.width : e.config.width;
    w.logical_height = e.shell.screensaver ? e.shell.desktop.height : e.config.height;
    // A picture larger than the desktop is shown at half the desktop's size.
    int present_width = w.logical_width, present_height = w.logical_height;
    if (w.logical_width > e.shell.desktop.width || w.logical_height > e.shell.desktop.height) {
        present_width = e.shell.desktop.width / 2;
        present_height = e.shell.desktop.height / 2;
    }
    set_up_presenter(e);
    e.presenter.set_present_size(present_width, present_height, e.reporter);
    e.presenter.geometry.area_width = present_width;
    e.presenter.geometry.area_height = present_height;
    w.title = e.config.title;
    w.shown = e.config.show_at_first_frame == 1;
    w.close_mode = display::CloseMode::Confirm;
    w.opacity = 256;
    e.windows.resizable = (e.config.window_option & 0xFF) != 0;
    e.script.window_width = w.logical_width;
    e.script.window_height = w.logical_height;

    platform::WindowParams params;
    params.title_utf8 = sjis_to_utf8(w.title);
    params.width = present_width;
    params.height = present_height;
    params.visible = false;
    params.resizable = e.windows.resizable;
    params.high_density = e.options.high_density;
    w.window = e.platform->windows->create_window(params);
    if (!w.window) {
        e.reporter.message_box(utf8_to_sjis("エラー"),
                               utf8_to_sjis("ウィンドウが生成できませんでした。"));
        e.shell.startup_error = true;
        return false;
    }
    if (e.windows.resizable) {
        display::TrackLimits limits = display::track_limits(
            w.logical_width, w.logical_height, e.shell.desktop.width, e.shell.desktop.height);
        w.window->set_size_limits(limits.min_width, limits.min_height, limits.max_width,
                                  limits.max_height);
    }
    w.creation_state = 1;
    w.active = true;
    // On a high-density display the client area has more pixels than units: it presents at its
    // pixel size. Then the window takes the size the player gave it in the last run.
    int pixel_width = 0, pixel_height = 0;
    w.window->pixel_size(pixel_width, pixel_height);
    if (pixel_width != present_width || pixel_height != present_height)
        e.presenter.fill_client(w.logical_width, w.logical_height, pixel_width, pixel_height,
                                e.reporter);
    if (e.options.remember_window && !e.platform->headless) display::restore_window_size(e);
    display::find_monitor(e, w);
    return true;
}

// The layer tree: its root sized like window 0, and the layer set "W0" that window 0 shows.
void create_layer_tree(Engine& e) {
    display::GameWindow& w = e.windows.main();
    e.layers.create_root(w.logical_width, w.logical_height);
    e.layers.folder = "W0";
    std::string missing;
    graphics::BufferError error = graphics::BufferError::None;
    ObjectNode* w0 =
        e.layers.create_blank_group("W0", w.logical_width, w.logical_height, 1, missing, error);
    graphics::report_buffer_error(e.reporter, nullptr, error, w.logical_width, w.logical_height,
                                  true);
    display::show_layer_set(w, w0);
    // Saving, loading and export see these layers (unless a test gave them others).
    if (!e.layer_pictures) e.layer_pictures = persistence::connect_layers(e);
}

// Ends a runaway script when the mouse has touched all four corners of the desktop (debug mode).
void four_corner_check(Engine& e) {
    int x, y;
    if (!e.platform->windows->cursor_position(x, y)) return;
    int w = e.shell.desktop.width, h = e.shell.desktop.height;
    uint8_t& bits = e.script.corner_bits;
    if (x <= 8 && y <= 8) bits |= 1;
    else if (x <= 8 && y >= h - 9) bits |= 2;
    else if (x >= w - 9 && y <= 8) bits |= 4;
    else if (x >= w - 9 && y >= h - 9) bits |= 8;
    if (bits != 15) return;
    bits = 0;
    auto answer = e.platform->dialogs->message_box(
        "[デバッグ機能]",
        "マウスによる画面四隅への移動を検出しました。\n\n強制的に終了します。よろしいですか？",
        platform::Buttons::YesNo, platform::Icon::Information, platform::Answer::No);
    if (answer == platform::Answer::Yes) e.run.quit = 1;
}

// What a thread that runs without yielding checks every so many instructions: it still answers
// a window's close button and a stop signal. The window system is asked at every fourth look (a
// look at it costs some microseconds, about 2% of the time of 4096 instructions).
void look_outside(Engine& e) {
    if (e.config.debug_mode) four_corner_check(e);
    notice_stop_signal(e);
    if (e.script.executed_instructions % 4096 == 0) display::pump_close_events(e);
}

} // namespace

void set_game_folder(Engine& e, const std::filesystem::path& game,
                     const std::filesystem::path& executable) {
    engine::Paths& p = e.paths;
    std::error_code ec;
    p.game_folder = std::filesystem::absolute(game, ec).lexically_normal();
    std::string folder = p.game_folder.string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    p.game_folder = folder;
    p.executable_folder = engine_path_form(folder, true) + "\\";
    p.module_path = executable.empty() ? p.executable_folder + "qelmar"
                                       : engine_path_form(executable.string(), true);
    p.instance_name = instance_name_of(p.module_path);
    p.folder_instance_name = instance_name_of(p.executable_folder);
    p.appdata_folder = engine_path_form(platform::application_data_folder(), false);
    p.documents_folder = engine_path_form(platform::documents_folder(), false);
    e.files.set_game_folder(p.game_folder);
}

int startup(Engine& e) {
    engine::Shell& s = e.shell;
    // 1. Arguments and the two settings files.
    s.arguments[0] = utf8_to_sjis(platform::executable_path());
    for (size_t i = 0; i < e.options.game_arguments.size() && i < 8; ++i)
        s.arguments[i + 1] = utf8_to_sjis(e.options.game_arguments[i]);
    s.argument_count = int(std::min<size_t>(e.options.game_arguments.size(), 8));
    read_settings(e);
    // 2. Per-monitor DPI awareness: the window system scales for us.
    // 3. Processor-specific pixel routines, and the lookup tables they use.
    e.pixels = graphics::make_pixel_ops(graphics::detect_cpu_features(), e.settings.sse_allowed,
                                        e.settings.sse2_allowed);
    // 4-5. The machine, and the refusal of systems too old to run (never on this platform).
    probe_system(e);
    if (s.os_version >= 1 && s.os_version <= 19) {
        e.reporter.message_box(utf8_to_sjis("エラー"),
                               utf8_to_sjis("Windows95/NT3.5/NT4 では起動できません。"));
        s.startup_error = true;
        return 1;
    }
    // 6. The pack-name table and the script scramble key are built with their loaders.
    // 7-8. The settings tool and the licence notices end the run.
    if (sjis_iequal(s.arguments[1], "/qmcfg")) {
        start_settings_tool(e);
        return 1;
    }
    if (sjis_iequal(s.arguments[1], "/info")) {
        show_licence_notices(e);
        return 1;
    }
    // 9. The packs of the game.
    if (e.files.survey_packs() != 0) {
        s.startup_error = true;
        return 1;
    }
    // 10. One instance per game folder (a packed executable keeps its own lock instead; a game
    // held in memory has no folder to guard).
    if (!e.files.packed_executable() && !e.files.in_memory()) {
        s.folder_lock = platform::InstanceLock::acquire(e.paths.folder_instance_name);
        if (!s.folder_lock) return 1;
        s.executable_lock.reset();
    }
    // 11. In release mode the working folder is already the game folder. Outside it the compiler
    // link would start here; until it exists such a game finds no configuration.
    // 12. Interpreter tables: every subsystem's commands and system variables; the random
    // generators are seeded from the clock (0 with virtual time); the option switches start at 1
    // with the runtime.
    bind_subsystems(e);
    e.script.random.seed(e.clock->now());
    // 13. Writable working folder.
    s.working_folder_not_writable = !resources::working_folder_writable(e.paths.game_folder);
    // 14. Common controls have no meaning here.
    // 15. A Windows executable of the engine must carry its "QM_BIN" resource.
    if (s.executable_resource_missing) {
        e.reporter.message_box("", "IDR miss.");
        s.startup_error = true;
        return 1;
    }
    // 16-17. The game window records exist; the compiled configuration.
    if (!load_configuration(e)) return 1;
    // 18. Desktop composition cannot be switched off here.
    // 19-21. Window sizes, the main window record and the main window.
    if (!create_main_window(e)) return 1;
    // 22-23. Cursor and input-method adjustments are not needed here.
    // 24. Clear the frames-per-second counters.
    e.pacing.reset_counters(e.clock->now());
    // 25. In screensaver mode fullscreen keeps the desktop's resolution. The fullscreen depth is
    // the desktop's; the screen saver stays off while the game runs (unless it is one).
    if (s.screensaver) e.settings.display_mode_change = false;
    e.windows.fullscreen_depth = s.desktop.bits_per_pixel;
    e.platform->windows->allow_screen_saver(s.screensaver);
    // 26. The fullscreen menu bar comes with the menus.
    // 27. The object trees: the layers with window 0's layer set "W0" and the script threads
    // now, the other families with their subsystems.
    create_layer_tree(e);
    script::create_thread_tree(e.script);
    // 28. Joysticks.
    input::start_joysticks(e);
    // 29. Frame pacing times and the start time.
    e.pacing.reset_times();
    s.start_time = e.clock->local_time();
    // 30. No animated-model host exists here: drawing stays on the CPU.
    // 31. The compiled scripts, and the SYSTEM thread at its start label.
    if (script::load_scripts(e.script, e.options.key) != 0) {
        if (!e.reporter.fatal_pending()) {
            // No report names what went wrong (a missing label file or start label).
            std::fprintf(stderr, "qelmar: the scripts could not be started (label file or "
                                 "SYSTEM_START missing)\n");
            s.startup_error = true;
        }
        display::request_close(e);
        return 1;
    }
    // 32. The worker pool.
    e.workers = display::WorkerPool::start(s.worker_count);
    if (!e.workers) {
        e.reporter.message_box("", utf8_to_sjis("[エラー]\n\nスレッドが起動できませんでした。"));
        s.startup_error = true;
        return 1;
    }
    // 33. Sound.
    if (sound::start_sound(e) != 0) return 1;
    // 34. Frame-thread mode runs its frame steps on this thread: scripts see the same engine.
    // 35. No setting asks for fullscreen at start (the scripts switch it with WINDOW).
    // 36. The base times of the four play clocks. The game keeps running while its window is in
    // the background until a script says otherwise (SCREEN).
    s.play_clock_base.fill(e.clock->now());
    e.run.background_mode = true;
    // 37. Direct3D is never used here.
    return 0;
}

void bind_subsystems(Engine& e) {
    script::CommandTable& table = e.script.command_table;
    script::SystemVariables& variables = e.script.system_variables;
    script::bind_script(table, variables);
    display::bind_display(table, variables);
    input::bind_input(table, variables);
    sound::bind_sound(table, variables);
    graphics::bind_graphics(table, variables);
    text::bind_text(table, variables);
    persistence::bind_persistence(table, variables);
    bind_shell_variables(variables);
    e.pump_events = pump_events;
    e.script.outside_check = look_outside;
    e.script.message_step = text::step_message;
}

void shutdown(Engine& e) {
    e.run.quit = 1;
    e.sound.shutdown();
    if (e.options.remember_window && !e.platform->headless) display::remember_window_size(e);
    display::set_fullscreen(e, false);
    if (!e.options.dump_vars.empty() && !write_variable_dump(e, e.options.dump_vars))
        e.shell.variable_dump_failed = true;
    e.workers.reset();
    for (auto& w : e.windows.windows) {
        w.window.reset();
        w.creation_state = -1;
    }
}

int exit_status(const Engine& e) {
    if (e.reporter.fatal_pending() || e.shell.startup_error) return 1;
    return e.shell.variable_dump_failed ? 2 : 0;
}

namespace {

// What a run starts: a game folder, or a packed executable (named on the command line, or qelmar
// itself when a game is appended to it).
struct Launch {
    std::filesystem::path folder;     // the game folder, absolute
    std::filesystem::path executable; // the packed executable; empty for a game folder
    resources::ExecutableResources resources;
    std::string restart_target; // what a restart names on the command line ("" for qelmar's own)
};

// Chooses what to run; the arguments of qelmar's own game move into `options`. Returns false
// after printing why the game argument is unusable.
bool choose_launch(Options& options, Launch& launch) {
    std::error_code ec;
    std::string self = platform::executable_path();
    if (auto own = resources::read_executable_resources(self); own && !own->windows) {
        // Every argument belongs to the appended game.
        if (!options.game.empty())
            options.game_arguments.insert(options.game_arguments.begin(), options.game);
        if (options.game_arguments.size() > 8) options.game_arguments.resize(8);
        options.game.clear();
        launch.executable = self;
        launch.resources = *own;
    } else if (!options.game.empty() && std::filesystem::is_regular_file(options.game, ec)) {
        auto resources = resources::read_executable_resources(options.game);
        if (!resources) {
            std::fprintf(stderr, "qelmar: '%s' is neither a game folder nor a packed executable\n",
                         options.game.c_str());
            return false;
        }
        launch.executable = std::filesystem::absolute(options.game, ec).lexically_normal();
        launch.resources = *resources;
        launch.restart_target = launch.executable.string();
    } else {
        std::filesystem::path game = options.game.empty() ? "." : options.game;
        if (!std::filesystem::is_directory(game, ec)) {
            std::fprintf(stderr, "qelmar: '%s' is not a game folder\n", game.c_str());
            return false;
        }
        launch.folder = std::filesystem::absolute(game, ec).lexically_normal();
        launch.restart_target = launch.folder.string();
    }
    if (!launch.executable.empty()) launch.folder = launch.executable.parent_path();
    return true;
}

// A file that an option names is relative to the folder qelmar was started in; the run itself
// works in the game folder.
void resolve_file_option(std::string& file) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(file, ec);
    if (!file.empty() && !ec) file = absolute.string();
}

enum class SaverAction { Run, Preview, End, About };

// A screensaver is started with a switch: "/p HANDLE" preview, "/a HANDLE" password change,
// "/c" or nothing the settings, "/s" (or anything else) a run.
SaverAction screensaver_action(const std::vector<std::string>& game_arguments) {
    size_t count = game_arguments.size() + 1; // with the program itself
    if (count == 1) return SaverAction::About;
    const std::string& sw = game_arguments[0];
    char letter = sw.size() >= 2 && (sw[0] == '/' || sw[0] == '-') ? char(std::tolower(sw[1])) : 0;
    if (count == 3 && letter == 'p') return SaverAction::Preview;
    if (count == 3 && letter == 'a') return SaverAction::End;
    if (count == 2 && letter == 'c') return SaverAction::About;
    return SaverAction::Run;
}

// Finds the game appended to a packed executable and answers the screensaver switches. Returns
// the exit status when the run ends here.
std::optional<int> open_packed_executable(Engine& e, const Launch& launch) {
    const resources::ExecutableResources& res = launch.resources;
    if (!res.appended_offset) {
        e.reporter.message_box("", "FS");
        return 1;
    }
    auto appended = resources::read_appended_data(launch.executable, *res.appended_offset);
    if (appended.packed)
        e.files.set_packed_executable(launch.executable, e.paths.module_path, appended.pack_base);
    e.shell.executable_resource_missing = res.windows && (!res.qm_bin_size || *res.qm_bin_size > 4);
    e.shell.screensaver = appended.preview_size != 0;
    if (!e.shell.screensaver) return std::nullopt;
    switch (screensaver_action(e.options.game_arguments)) {
    case SaverAction::Run: return std::nullopt;
    // A preview draws into a window of the system's screensaver settings, which has no
    // counterpart here: it ends at once, like the password change.
    case SaverAction::Preview:
    case SaverAction::End: return 0;
    case SaverAction::About:
        e.reporter.message_box(utf8_to_sjis("情報"), utf8_to_sjis("スクリーンセーバー\n\nVersion 1.00"));
        return 0;
    }
    return std::nullopt;
}

} // namespace

void print_unbound_commands() {
    Engine e(Options{}, platform::open_headless_backend(), platform::make_virtual_clock());
    bind_subsystems(e);
    for (int code : e.script.command_table.unbound())
        std::printf("%d %s\n", code, std::string(format::default_command_name(code)).c_str());
}

int run_game(const Options& command_line) {
    auto stop_signals = std::make_unique<platform::StopSignals>();
    Options options = command_line;
    resolve_file_option(options.dump_vars);
    Launch launch;
    if (!choose_launch(options, launch)) return 2;
    // Files the command line names are relative to the folder qelmar starts in, not the game's.
    std::error_code ec;
    for (std::string* file : {&options.dump_vars, &options.audio_capture})
        if (!file->empty()) *file = std::filesystem::absolute(*file, ec).string();

    std::unique_ptr<platform::Backend> backend;
    if (!options.headless) {
        std::string error;
        backend = platform::open_sdl_backend(error);
        if (!backend)
            std::fprintf(stderr, "qelmar: no display (%s): running headless; Ctrl+C ends it\n",
                         error.c_str());
    }
    if (!backend) backend = platform::open_headless_backend();
    auto clock = options.virtual_time ? platform::make_virtual_clock() : platform::make_real_clock();
    Engine e(options, std::move(backend), std::move(clock));
    e.shell.stop_signals = std::move(stop_signals);
    // Before the game folder becomes the working folder: the file names are the user's.
    if (std::string error; !input::open_input_files(e, error)) {
        std::fprintf(stderr, "qelmar: %s\n", error.c_str());
        return 2;
    }

    // Start-up is serialised by one lock so that two instances of one game never both pass the
    // instance test. (Waiting here instead of giving up keeps unrelated games starting together.)
    auto startup_lock = platform::InstanceLock::acquire("qel-mar1", true);
    set_game_folder(e, launch.folder, launch.executable);
    const engine::Paths& p = e.paths;
    std::string folder = p.game_folder.string();

    e.shell.executable_lock = platform::InstanceLock::acquire(p.instance_name);
    if (!e.shell.executable_lock) return 0; // another instance runs this game
    startup_lock.reset();
    if (!launch.executable.empty())
        if (auto status = open_packed_executable(e, launch)) return *status;
    if (::chdir(p.game_folder.c_str()) != 0) {
        std::fprintf(stderr, "qelmar: cannot enter the game folder '%s'\n", folder.c_str());
        return 2;
    }

    if (startup(e) == 0) main_loop(e);
    shutdown(e);
    int status = exit_status(e);
    // A headless run never restarts itself: nobody could stop the new instance.
    if (e.shell.restart_at_exit && !e.platform->headless) {
        std::vector<std::string> argv = {platform::executable_path()};
        if (!launch.restart_target.empty()) argv.push_back(launch.restart_target);
        for (const auto& a : options.game_arguments) argv.push_back(a);
        platform::start_program(argv);
    }
    return status;
}

} // namespace qelmar::app
