// The engine: one object that owns the state of every subsystem. It only gathers them; command
// handlers and the shell receive it explicitly, and nothing mutable is global.
#pragma once

#include <memory>
#include <mutex>

#include "common/run_state.h"
#include "diagnostics/reporter.h"
#include "display/game_window.h"
#include "display/pacing.h"
#include "display/presenter.h"
#include "display/worker_pool.h"
#include "engine/options.h"
#include "engine/settings.h"
#include "engine/shell.h"
#include "format/compiled_files.h"
#include "graphics/images/frame_set.h"
#include "graphics/layers.h"
#include "graphics/operations/filters.h"
#include "graphics/pixel_ops.h"
#include "graphics/text/text.h"
#include "input/input.h"
#include "persistence/layer_pictures.h"
#include "persistence/save_data.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/fonts.h"
#include "resources/files.h"
#include "script/runtime.h"
#include "sound/sound_system.h"

namespace qelmar {

class Engine {
  public:
    Engine(engine::Options options, std::unique_ptr<platform::Backend> backend,
           std::unique_ptr<platform::Clock> clock);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    engine::Options options;
    std::unique_ptr<platform::Backend> platform; // the platform services
    std::unique_ptr<platform::Clock> clock;

    RunState run;
    engine::Shell shell;
    engine::Paths paths;
    engine::EngineSettings settings;
    engine::SaveFolder save_folder;
    format::Configuration config;
    diagnostics::Reporter reporter{run};
    resources::Files files{reporter};
    display::GameWindows windows;
    display::FramePacing pacing;
    input::Input input;
    display::Presenter presenter;
    std::unique_ptr<display::WorkerPool> workers; // started at start-up; none before
    std::unique_ptr<graphics::PixelOps> pixels;   // chosen at start-up for this processor
    graphics::Layers layers;
    images::FrameSetDecoder frame_sets; // shows the frames of frame sets; kept for the run
    graphics::FilterState filters; // what the layer filters keep between commands
    // Text: the font service and the text core are made by the first command that needs them
    // (looking up the system's fonts takes time); see text_core() in text_commands.h.
    std::unique_ptr<platform::Fonts> fonts;
    std::unique_ptr<text::TextCore> text;
    ObjectNode* message_target = nullptr; // the layer that receives the message text (TEXTSET)
    script::Runtime script{run, reporter, *clock, files};
    // Guards what the frame step shares with the sound thread.
    std::mutex engine_lock;
    sound::SoundSystem sound{engine_lock, *clock};
    persistence::SaveData saves; // prepared blocks and memory save slots
    // The layers as saving, loading and export see them: the layer tree, connected at start-up.
    std::unique_ptr<persistence::LayerPictures> layer_pictures;

    // Handles waiting window-system events (set by the display's commands; used while scripts
    // wait).
    void (*pump_events)(Engine& e) = nullptr;
};

} // namespace qelmar
