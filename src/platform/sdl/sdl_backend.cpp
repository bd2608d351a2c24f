// The SDL2 back-end: real windows, their events in the engine's terms, presentation through a
// streaming texture, SDL message boxes, the clipboard and the keyboard state.
#include <SDL.h>

#include <cstdlib>
#include <deque>
#include <map>

#include "platform/sdl/backend.h"
#include "platform/sdl/sdl_keys.h"

namespace qelmar::platform {
namespace {

class SdlWindow final : public Window {
  public:
    SdlWindow(SDL_Window* window, SDL_Renderer* renderer)
        : window_(window), renderer_(renderer) {}
    ~SdlWindow() override {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
    }

    int id() const override { return int(SDL_GetWindowID(window_)); }
    void set_title(std::string_view utf8) override {
        SDL_SetWindowTitle(window_, std::string(utf8).c_str());
    }
    void set_client_size(int width, int height) override {
        SDL_SetWindowSize(window_, width, height);
    }
    void show() override { SDL_ShowWindow(window_); }
    void hide() override { SDL_HideWindow(window_); }
    bool visible() const override {
        return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0;
    }

    void present(const Surface& picture, Rect dest) override {
        if (picture.empty()) return;
        last_.assign(picture);
        int width = picture.width, height = picture.height;
        if (!renderer_) return;
        if (!texture_ || texture_width_ != width || texture_height_ != height) {
            if (texture_) SDL_DestroyTexture(texture_);
            // ARGB8888 is a 32-bit value; in memory on a little-endian machine: B, G, R, A.
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, width, height);
            texture_width_ = width;
            texture_height_ = height;
            if (!texture_) return;
        }
        SDL_UpdateTexture(texture_, nullptr, picture.pixels, int(picture.stride));
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_Rect d{dest.x, dest.y, dest.width, dest.height};
        SDL_RenderCopy(renderer_, texture_, nullptr, &d);
        SDL_RenderPresent(renderer_);
    }

    bool last_presented(OwnedSurface& out) const override {
        if (last_.empty()) return false;
        out = last_;
        return true;
    }

  private:
    SDL_Window* window_;
    SDL_Renderer* renderer_;
    SDL_Texture* texture_ = nullptr;
    int texture_width_ = 0, texture_height_ = 0;
    OwnedSurface last_;
};

class SdlWindowSystem final : public WindowSystem {
  public:
    SdlWindowSystem() { SDL_EventState(SDL_DROPFILE, SDL_ENABLE); }
    ~SdlWindowSystem() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    DesktopInfo desktop() override {
        DesktopInfo info;
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
            info.width = mode.w;
            info.height = mode.h;
            info.bits_per_pixel = int(SDL_BITSPERPIXEL(mode.format));
            if (info.bits_per_pixel == 24) info.bits_per_pixel = 32;
            info.refresh_rate = mode.refresh_rate;
        }
        return info;
    }

    std::unique_ptr<Window> create_window(const WindowParams& p) override {
        Uint32 flags = p.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
        if (p.resizable) flags |= SDL_WINDOW_RESIZABLE;
        SDL_Window* w = SDL_CreateWindow(p.title_utf8.c_str(), SDL_WINDOWPOS_CENTERED,
                                         SDL_WINDOWPOS_CENTERED, p.width, p.height, flags);
        if (!w) return nullptr;
        SDL_Renderer* r = SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED);
        if (!r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
        return std::make_unique<SdlWindow>(w, r);
    }

    void post(Event event) override { posted_.push_back(std::move(event)); }
    bool cursor_position(int& x, int& y) override {
        SDL_GetGlobalMouseState(&x, &y);
        return true;
    }

    bool poll_event(Event& out) override {
        if (!posted_.empty()) {
            out = std::move(posted_.front());
            posted_.pop_front();
            return true;
        }
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (translate(e, out)) return true;
        }
        return false;
    }

    bool poll_close_event(Event& out) override {
        // Close requests move from SDL's queue to the posted events; all others stay in SDL's.
        SDL_PumpEvents();
        SDL_FilterEvents(take_close_request, this);
        return take_close_event(posted_, out);
    }

  private:
    // An SDL event filter: keeps every event but a close request (returns 1), which it posts.
    static int SDLCALL take_close_request(void* windows, SDL_Event* e) {
        bool close = e->type == SDL_QUIT ||
                     (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_CLOSE);
        if (!close) return 1;
        auto* self = static_cast<SdlWindowSystem*>(windows);
        Event event;
        self->translate(*e, event);
        self->posted_.push_back(std::move(event));
        return 0;
    }

    bool translate(const SDL_Event& e, Event& out) {
        out = Event{};
        switch (e.type) {
        case SDL_WINDOWEVENT:
            out.window = int(e.window.windowID);
            switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED: out.kind = EventKind::Activate; return true;
            case SDL_WINDOWEVENT_FOCUS_LOST: out.kind = EventKind::Deactivate; return true;
            case SDL_WINDOWEVENT_CLOSE: out.kind = EventKind::Close; return true;
            case SDL_WINDOWEVENT_MOVED:
                out.kind = EventKind::Move;
                out.x = e.window.data1;
                out.y = e.window.data2;
                return true;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                out.kind = EventKind::Size;
                out.x = e.window.data1;
                out.y = e.window.data2;
                return true;
            default: return false;
            }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            int vk = virtual_key_of(e.key.keysym.scancode);
            if (vk == 0) return false;
            out.kind = e.type == SDL_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp;
            out.window = int(e.key.windowID);
            out.key = vk;
            return true;
        }
        case SDL_MOUSEMOTION:
            out.kind = EventKind::MouseMove;
            out.window = int(e.motion.windowID);
            out.x = e.motion.x;
            out.y = e.motion.y;
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            static const std::map<int, int> buttons = {{SDL_BUTTON_LEFT, 1},
                                                       {SDL_BUTTON_RIGHT, 2},
                                                       {SDL_BUTTON_MIDDLE, 4},
                                                       {SDL_BUTTON_X1, 5},
                                                       {SDL_BUTTON_X2, 6}};
            auto it = buttons.find(e.button.button);
            if (it == buttons.end()) return false;
            out.kind = e.type == SDL_MOUSEBUTTONDOWN ? EventKind::MouseDown : EventKind::MouseUp;
            out.window = int(e.button.windowID);
            out.button = it->second;
            out.x = e.button.x;
            out.y = e.button.y;
            return true;
        }
        case SDL_MOUSEWHEEL:
            out.kind = EventKind::Wheel;
            out.window = int(e.wheel.windowID);
            out.wheel = e.wheel.y * 120 * (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1);
            return true;
        case SDL_DROPFILE:
            if (e.drop.file) {
                dropped_.push_back(e.drop.file);
                SDL_free(e.drop.file);
            }
            return false;
        case SDL_DROPCOMPLETE:
            out.kind = EventKind::DropFiles;
            out.window = int(e.drop.windowID);
            out.files = std::move(dropped_);
            dropped_.clear();
            return !out.files.empty();
        case SDL_QUIT:
            // The session asks every program to end: end at once, as if the engine asked for it.
            out.kind = EventKind::Close;
            out.window = -1;
            return true;
        default: return false;
        }
    }

    std::deque<Event> posted_;
    std::vector<std::string> dropped_;
};

class SdlDialogs final : public Dialogs {
  public:
    bool interactive() const override { return true; }

    Answer message_box(std::string_view caption, std::string_view text, Buttons buttons,
                       Icon icon, Answer default_answer) override {
        std::vector<std::pair<std::string, Answer>> list;
        switch (buttons) {
        case Buttons::Ok: list = {{"OK", Answer::Ok}}; break;
        case Buttons::OkCancel: list = {{"OK", Answer::Ok}, {"キャンセル", Answer::Cancel}}; break;
        case Buttons::YesNo: list = {{"はい", Answer::Yes}, {"いいえ", Answer::No}}; break;
        case Buttons::YesNoCancel:
            list = {{"はい", Answer::Yes}, {"いいえ", Answer::No}, {"キャンセル", Answer::Cancel}};
            break;
        }
        std::vector<std::string> names;
        int def = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            names.push_back(list[i].first);
            if (list[i].second == default_answer) def = int(i);
        }
        Uint32 flags = icon == Icon::Error     ? SDL_MESSAGEBOX_ERROR
                       : icon == Icon::Warning ? SDL_MESSAGEBOX_WARNING
                                               : SDL_MESSAGEBOX_INFORMATION;
        int chosen = show_box(caption, text, names, def, flags);
        return chosen < 0 ? (buttons == Buttons::Ok ? Answer::Ok
                             : buttons == Buttons::YesNo ? Answer::No
                                                         : Answer::Cancel)
                          : list[size_t(chosen)].second;
    }

    int choice_box(std::string_view caption, std::string_view text,
                   const std::vector<std::string>& buttons, int default_index) override {
        int chosen = show_box(caption, text, buttons, default_index, SDL_MESSAGEBOX_ERROR);
        if (chosen == kNoBox) return -1;
        return chosen < 0 ? default_index : chosen;
    }

  private:
    // What `show_box` answers when no box could be shown (-1: closed without a button).
    static constexpr int kNoBox = -2;

    static int show_box(std::string_view caption, std::string_view text,
                        const std::vector<std::string>& names, int default_index, Uint32 flags) {
        std::vector<SDL_MessageBoxButtonData> data;
        for (size_t i = 0; i < names.size(); ++i) {
            Uint32 f = int(i) == default_index ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
            data.push_back({f, int(i), names[i].c_str()});
        }
        flags |= SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
        std::string c(caption), t(text);
        SDL_MessageBoxData box{flags, nullptr, c.c_str(), t.c_str(), int(data.size()),
                               data.data(), nullptr};
        int chosen = -1;
        if (SDL_ShowMessageBox(&box, &chosen) != 0) return kNoBox;
        return chosen;
    }
};

class SdlClipboard final : public Clipboard {
  public:
    std::string text() override {
        char* t = SDL_GetClipboardText();
        std::string out = t ? t : "";
        SDL_free(t);
        return out;
    }
    void set_text(std::string_view utf8) override { SDL_SetClipboardText(std::string(utf8).c_str()); }
};

class SdlInput final : public InputDevice {
  public:
    void keyboard_state(KeyboardState& out) override {
        out.fill(0);
        int count = 0;
        const Uint8* keys = SDL_GetKeyboardState(&count);
        for (int code = 0; code < count; ++code) {
            if (!keys[code]) continue;
            int vk = virtual_key_of(SDL_Scancode(code));
            if (vk > 0 && vk < 256) out[size_t(vk)] = 0x80;
        }
    }
};

} // namespace

std::unique_ptr<Backend> open_sdl_backend(std::string& error) {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (!set("SDL_VIDEODRIVER")) {
        // Only the window system that the session names is tried: without one SDL would settle on
        // a driver that shows nothing, after probing the others noisily on standard error.
        bool x11 = set("DISPLAY"), wayland = set("WAYLAND_DISPLAY");
        if (!x11 && !wayland) {
            error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
            return nullptr;
        }
        if (x11 != wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "wayland");
    }
    // Closing the last window goes through the engine's close modes, not straight to SDL_QUIT;
    // SIGINT and SIGTERM are the engine's own (platform/stop_signals.h).
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    auto b = std::make_unique<Backend>();
    b->headless = false;
    b->windows = std::make_unique<SdlWindowSystem>();
    b->dialogs = std::make_unique<SdlDialogs>();
    b->clipboard = std::make_unique<SdlClipboard>();
    b->input = std::make_unique<SdlInput>();
    return b;
}

} // namespace qelmar::platform
