// The SDL2 back-end: real windows, their events in the engine's terms, presentation through a
// streaming texture, SDL message boxes, the clipboard, the mouse cursor and the joysticks.
#include <SDL.h>
#include <SDL_shape.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <map>

#include "platform/sdl/backend.h"
#include "platform/sdl/sdl_joysticks.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_keys.h"

namespace qelmar::platform {
namespace {

// A 24-bit mode is reported as 32 bits per pixel and other depths pass through, so 1920×1080 at 24
// bits gives {1920, 1080, 32}. set_fullscreen compares requested modes against this same mapping.
DisplayMode mode_of(const SDL_DisplayMode& m) {
    int depth = int(SDL_BITSPERPIXEL(m.format));
    return {m.w, m.h, depth == 24 ? 32 : depth};
}

// The pixels of a window per unit of its size (more than 1 on a high-density display).
void pixel_ratio(SDL_Window* window, double& x, double& y) {
    // The pixel size comes from the renderer when the window has one, else from the window itself;
    // a zero size on either side gives a ratio of 1. A window 800 units wide drawn with 1600
    // pixels gives 2.0.
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (SDL_Renderer* r = SDL_GetRenderer(window))
        SDL_GetRendererOutputSize(r, &pw, &ph);
    else
        SDL_GetWindowSizeInPixels(window, &pw, &ph);
    x = w > 0 && pw > 0 ? double(pw) / w : 1.0;
    y = h > 0 && ph > 0 ? double(ph) / h : 1.0;
}

// A position in a window's units to its pixels, and back.
void to_pixels(SDL_Window* window, int& x, int& y) {
    double rx, ry;
    pixel_ratio(window, rx, ry);
    // The result is truncated: 101 units at a ratio of 1.5 give 151, not 151.5.
    x = int(x * rx);
    y = int(y * ry);
}
void to_units(SDL_Window* window, int& x, int& y) {
    double rx, ry;
    pixel_ratio(window, rx, ry);
    // Division truncates too, so a round trip can lose a pixel: 151 pixels at 1.5 give 100 units,
    // not 100.67.
    x = int(x / rx);
    y = int(y / ry);
}

// Owns an SDL window, its renderer and its streaming texture, and destroy releases all three.
// renderer_ may be null (creation failed, or the window was made again as a shaped one), and then
// every picture goes through the window surface instead.
class SdlWindow final : public Window {
  public:
    SdlWindow(SDL_Window* window, SDL_Renderer* renderer)
        : window_(window), renderer_(renderer) {}
    ~SdlWindow() override { destroy(); }

    // SDL's window id, the same number translate puts in each event's window field, so events can
    // be matched to this window.
    int id() const override { return int(SDL_GetWindowID(window_)); }
    void set_title(std::string_view utf8) override {
        SDL_SetWindowTitle(window_, std::string(utf8).c_str());
    }
    void set_client_size(int width, int height) override {
        SDL_SetWindowSize(window_, width, height);
    }
    void client_size(int& width, int& height) const override {
        SDL_GetWindowSize(window_, &width, &height);
    }
    // Unlike client_size, which is in window units, this is in pixels; on a high-density display
    // the two differ by the ratio of pixel_ratio.
    void pixel_size(int& width, int& height) const override {
        if (renderer_)
            SDL_GetRendererOutputSize(renderer_, &width, &height);
        else
            SDL_GetWindowSizeInPixels(window_, &width, &height);
    }
    // SDL places the client area; the frame lies around it.
    void position(int& x, int& y) const override {
        // If SDL reports the client area at (110, 130) with a top border of 30 and a left border
        // of 10, the frame's corner is (100, 100). Borders SDL cannot report stay 0.
        int top = 0, left = 0;
        SDL_GetWindowPosition(window_, &x, &y);
        SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr);
        x -= left;
        y -= top;
    }
    void set_position(int x, int y) override {
        // The inverse of position: a frame corner of (100, 100) with those borders places the
        // client area at (110, 130).
        int top = 0, left = 0;
        SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr);
        SDL_SetWindowPosition(window_, x + left, y + top);
    }
    void set_size_limits(int min_width, int min_height, int max_width, int max_height) override {
        SDL_SetWindowMinimumSize(window_, min_width, min_height);
        SDL_SetWindowMaximumSize(window_, max_width, max_height);
    }
    void show() override { SDL_ShowWindow(window_); }
    void hide() override { SDL_HideWindow(window_); }
    bool visible() const override {
        return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0;
    }
    bool maximized() const override {
        return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
    }
    bool minimized() const override {
        return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
    }
    void maximize() override { SDL_MaximizeWindow(window_); }
    void minimize() override { SDL_MinimizeWindow(window_); }
    void restore() override {
        // Showing first lets restore bring back a hidden window as well as a minimized or
        // maximized one.
        SDL_ShowWindow(window_);
        SDL_RestoreWindow(window_);
    }
    void set_resizable(bool resizable) override {
        SDL_SetWindowResizable(window_, resizable ? SDL_TRUE : SDL_FALSE);
    }
    void set_opacity(double opacity) override { SDL_SetWindowOpacity(window_, float(opacity)); }
    void set_always_on_top(bool on_top) override {
        SDL_SetWindowAlwaysOnTop(window_, on_top ? SDL_TRUE : SDL_FALSE);
    }
    void raise() override { SDL_RaiseWindow(window_); }
    void flash() override { SDL_FlashWindow(window_, SDL_FLASH_UNTIL_FOCUSED); }

    // A mode change takes the display's own mode of that size and depth.
    bool set_fullscreen(Fullscreen kind, const DisplayMode& mode) override {
        if (kind == Fullscreen::Off) return SDL_SetWindowFullscreen(window_, 0) == 0;
        if (kind == Fullscreen::Desktop)
            return SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
        // A window whose display SDL cannot tell (a negative index) is taken to be on display 0.
        int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
        for (int i = 0, n = SDL_GetNumDisplayModes(display); i < n; ++i) {
            SDL_DisplayMode m;
            // The first listed mode equal in width, height and depth is taken; refresh rates are
            // not compared.
            if (SDL_GetDisplayMode(display, i, &m) != 0 || !(mode_of(m) == mode)) continue;
            return SDL_SetWindowDisplayMode(window_, &m) == 0 &&
                   SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) == 0;
        }
        // With no matching mode the window is left as it was and the call fails.
        return false;
    }
    void set_drag_test(std::function<bool(int, int)> drags) override {
        // Stored before the hit test is set, since the callback reads drags_ through the `this`
        // given to SDL; an empty function removes the hit test.
        drags_ = std::move(drags);
        SDL_SetWindowHitTest(window_, drags_ ? hit_test : nullptr, this);
    }
    Monitor monitor() const override {
        Monitor out;
        out.number = std::max(SDL_GetWindowDisplayIndex(window_), 0);
        SDL_Rect r{};
        // Bounds and mode keep their defaults when SDL cannot report them.
        if (SDL_GetDisplayBounds(out.number, &r) == 0) out.bounds = {r.x, r.y, r.w, r.h};
        SDL_DisplayMode m;
        if (SDL_GetCurrentDisplayMode(out.number, &m) == 0) out.mode = mode_of(m);
        return out;
    }

    // The picture is uploaded as it is into a streaming texture and copied 1:1: what the player
    // sees is pixel for pixel what the engine composed.
    void present(const Surface& picture, int x, int y) override {
        if (!renderer_) return present_on_surface(picture, x, y);
        if (picture.empty()) return;
        // The texture is made again only when the picture's size changes, so frames of one size
        // reuse it.
        if (!texture_ || texture_width_ != picture.width || texture_height_ != picture.height) {
            if (texture_) SDL_DestroyTexture(texture_);
            // ARGB8888 is a 32-bit value; in memory on a little-endian machine: B, G, R, A.
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, picture.width,
                                         picture.height);
            // The size is kept even when creation fails; texture_ stays null, so the next call
            // tries again.
            texture_width_ = picture.width;
            texture_height_ = picture.height;
            if (!texture_) return;
            SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
        }
        // stride is the picture's bytes per row, which may be more than width × 4.
        SDL_UpdateTexture(texture_, nullptr, picture.pixels, int(picture.stride));
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        // Clearing to black leaves every pixel outside the picture black; the picture is then
        // copied unscaled to (x, y) in renderer pixels.
        SDL_RenderClear(renderer_);
        SDL_Rect d{x, y, picture.width, picture.height};
        SDL_RenderCopy(renderer_, texture_, nullptr, &d);
        SDL_RenderPresent(renderer_);
    }
    void blank() override {
        // An empty picture makes present_on_surface only fill the window black.
        if (!renderer_) return present_on_surface({}, 0, 0);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderPresent(renderer_);
    }
    // No copy of the last picture is kept, so there is never one to give.
    bool last_presented(OwnedSurface&) const override { return false; }

    // Only a window made by SDL_CreateShapedWindow takes a shape, and it loses it to a renderer
    // (which makes the window again): the window is made again as a shaped one (borderless, as
    // those are) in the same place, and shows its pictures through its window surface.
    bool set_shape(int width, int height, const std::vector<Rect>& rects) override {
        if (!SDL_IsShapedWindow(window_)) {
            int x, y;
            SDL_GetWindowPosition(window_, &x, &y);
            // Only the shown flag is carried over to the new window; its title and place are taken
            // too, but its other flags are not.
            Uint32 shown = SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN;
            std::string title = SDL_GetWindowTitle(window_);
            // The call takes unsigned coordinates, so a window left of or above the screen's
            // origin is placed at 0.
            SDL_Window* shaped =
                SDL_CreateShapedWindow(title.c_str(), unsigned(std::max(x, 0)),
                                       unsigned(std::max(y, 0)), unsigned(width),
                                       unsigned(height), shown);
            if (!shaped) return false;
            // destroy frees the old renderer and texture with the old window, so from now on
            // renderer_ is null and pictures go through the surface; id() now gives the new
            // window's id, which later events carry.
            destroy();
            window_ = shaped;
        }
        SDL_Surface* mask =
            SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!mask) return false;
        // Everything starts with alpha 0 and each rect is filled with alpha 255, so with a cutoff
        // of 1 exactly the rects are inside the shape; parts of rects beyond width × height are
        // clipped by SDL_FillRect.
        SDL_FillRect(mask, nullptr, 0);
        for (const Rect& r : rects) {
            SDL_Rect inside{r.x, r.y, r.width, r.height};
            SDL_FillRect(mask, &inside, 0xFF000000u);
        }
        SDL_WindowShapeMode mode{};
        mode.mode = ShapeModeBinarizeAlpha;
        mode.parameters.binarizationCutoff = 1;
        bool ok = SDL_SetWindowShape(window_, mask, &mode) == 0;
        SDL_FreeSurface(mask);
        return ok;
    }

    static SDL_Renderer* create_renderer(SDL_Window* window) {
        // A software renderer is tried when no accelerated one can be made; if both fail, null is
        // returned and the window presents through its surface.
        SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        return r ? r : SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }

  private:
    static SDL_HitTestResult SDLCALL hit_test(SDL_Window* window, const SDL_Point* point,
                                              void* self) {
        int x = point->x, y = point->y;
        // SDL gives the point in window units; it is turned into pixels so the callback sees the
        // same coordinates as mouse events.
        to_pixels(window, x, y);
        auto* w = static_cast<SdlWindow*>(self);
        // Only where drags_ answers true can the window be dragged by that point; everywhere else
        // SDL treats clicks normally.
        return w->drags_ && w->drags_(x, y) ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
    }

    // The picture on black in the window surface (a shaped window has no renderer).
    void present_on_surface(const Surface& picture, int x, int y) {
        SDL_Surface* target = SDL_GetWindowSurface(window_);
        if (!target) return;
        // The whole surface is blackened first, so only the picture's own area shows anything but
        // black.
        SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
        // The surface wraps the picture's pixels in place, so they must stay valid until the blit
        // is done and the wrapper is freed.
        SDL_Surface* source =
            picture.empty() ? nullptr
                            : SDL_CreateRGBSurfaceWithFormatFrom(
                                  picture.pixels, picture.width, picture.height, 32,
                                  int(picture.stride), SDL_PIXELFORMAT_ARGB8888);
        if (source) {
            // Without blending the picture's alpha is ignored and its colours are copied as they
            // are.
            SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
            SDL_Rect d{x, y, picture.width, picture.height};
            SDL_BlitSurface(source, nullptr, target, &d);
            SDL_FreeSurface(source);
        }
        SDL_UpdateWindowSurface(window_);
    }

    // The pointers are cleared so that the destructor's later call does not free the renderer or
    // texture again; window_ itself is replaced by set_shape right after its call.
    void destroy() {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
        texture_ = nullptr;
        renderer_ = nullptr;
        texture_width_ = texture_height_ = 0;
    }

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    SDL_Texture* texture_ = nullptr;
    // The size the current texture was made for, compared against each picture in present.
    int texture_width_ = 0, texture_height_ = 0;
    std::function<bool(int, int)> drags_;
};

// Events reach the engine through poll_event: events put in posted_ first, then SDL's queue
// through translate, which drops what the engine has no kind for; poll_close_event moves close
// requests ahead of all other SDL events.
class SdlWindowSystem final : public WindowSystem {
  public:
    // Turns on file-drop events, which translate gathers until the drop completes.
    SdlWindowSystem() { SDL_EventState(SDL_DROPFILE, SDL_ENABLE); }
    ~SdlWindowSystem() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    DesktopInfo desktop() override {
        DesktopInfo info;
        SDL_DisplayMode mode;
        // Only display 0 is asked; on failure every field keeps its DesktopInfo default.
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
            DisplayMode m = mode_of(mode);
            info.width = m.width;
            info.height = m.height;
            info.bits_per_pixel = m.bits_per_pixel;
            info.refresh_rate = mode.refresh_rate;
        }
        return info;
    }
    std::vector<DisplayMode> display_modes(int monitor) override {
        std::vector<DisplayMode> modes;
        for (int i = 0, n = SDL_GetNumDisplayModes(monitor); i < n; ++i) {
            SDL_DisplayMode m;
            // Modes SDL fails to read are skipped, so the list can be shorter than SDL's count.
            if (SDL_GetDisplayMode(monitor, i, &m) == 0) modes.push_back(mode_of(m));
        }
        return modes;
    }
    void allow_screen_saver(bool allowed) override {
        if (allowed)
            SDL_EnableScreenSaver();
        else
            SDL_DisableScreenSaver();
    }

    std::unique_ptr<Window> create_window(const WindowParams& p) override {
        // Every window is made shown or hidden, and resizable and high-density only when asked.
        Uint32 flags = p.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
        if (p.resizable) flags |= SDL_WINDOW_RESIZABLE;
        if (p.high_density) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
        int x = p.centred ? int(SDL_WINDOWPOS_CENTERED) : p.x;
        int y = p.centred ? int(SDL_WINDOWPOS_CENTERED) : p.y;
        SDL_Window* w = SDL_CreateWindow(p.title_utf8.c_str(), x, y, p.width, p.height, flags);
        if (!w) return nullptr;
        // The window is kept even when create_renderer gives null; it then presents through its
        // surface.
        auto window = std::make_unique<SdlWindow>(w, SdlWindow::create_renderer(w));
        // The corner given is the frame's.
        if (!p.centred) window->set_position(p.x, p.y);
        return window;
    }

    // A posted event is returned before any event waiting in SDL's queue.
    void post(Event event) override { posted_.push_back(std::move(event)); }
    bool cursor_position(int& x, int& y) override {
        // Desktop coordinates, which SDL can always give, so the answer is always true.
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
        // SDL events translate drops are consumed and skipped, so one call may take many SDL
        // events but returns at most one.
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
        // translate makes SDL_QUIT a Close for window -1 and a window's close a Close for that
        // window; both are handled, so its answer is not needed.
        self->translate(*e, event);
        self->posted_.push_back(std::move(event));
        // Returning 0 removes the request from SDL's queue, so poll_event never sees it a second
        // time.
        return 0;
    }

    bool translate(const SDL_Event& e, Event& out) {
        // Starting from an empty event keeps fields of an earlier event out of this one.
        out = Event{};
        switch (e.type) {
        case SDL_WINDOWEVENT:
            out.window = int(e.window.windowID);
            switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED: out.kind = EventKind::Activate; return true;
            case SDL_WINDOWEVENT_FOCUS_LOST: out.kind = EventKind::Deactivate; return true;
            case SDL_WINDOWEVENT_CLOSE: out.kind = EventKind::Close; return true;
            case SDL_WINDOWEVENT_MOVED: {
                out.kind = EventKind::Move;
                int top = 0, left = 0;
                if (SDL_Window* w = SDL_GetWindowFromID(e.window.windowID))
                    SDL_GetWindowBordersSize(w, &top, &left, nullptr, nullptr);
                // Reported as the frame's corner, as position() gives it: client area at (110,
                // 130) with borders 30 on top and 10 left moves to (100, 100).
                out.x = e.window.data1 - left;
                out.y = e.window.data2 - top;
                return true;
            }
            case SDL_WINDOWEVENT_SIZE_CHANGED: {
                // A size the window no longer has was overtaken by a later change (its event
                // is queued behind): a window manager slow to follow fullscreen and back reports
                // the fullscreen size after the window has left it.
                int width = 0, height = 0;
                if (SDL_Window* w = SDL_GetWindowFromID(e.window.windowID))
                    SDL_GetWindowSize(w, &width, &height);
                // A report of 1920×1080 for a window now 800×600 is dropped; so is every report
                // for a window SDL no longer knows, whose size reads as 0×0.
                if (width != e.window.data1 || height != e.window.data2) return false;
                out.kind = EventKind::Size;
                out.x = e.window.data1;
                out.y = e.window.data2;
                return true;
            }
            case SDL_WINDOWEVENT_EXPOSED: out.kind = EventKind::Paint; return true;
            case SDL_WINDOWEVENT_MAXIMIZED: out.kind = EventKind::Maximize; return true;
            case SDL_WINDOWEVENT_MINIMIZED: out.kind = EventKind::Minimize; return true;
            case SDL_WINDOWEVENT_RESTORED: out.kind = EventKind::Restore; return true;
            // Other window events (shown, hidden, enter, leave and the rest) are dropped.
            default: return false;
            }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            int vk = virtual_key_of(e.key.keysym.scancode);
            // Scancodes with no virtual-key number are dropped.
            if (vk == 0) return false;
            // Two keys may share a number (the two Enter keys): it is up when both are.
            uint8_t& down = keys_down_[size_t(vk)];
            if (e.type == SDL_KEYUP) {
                if (down > 0) --down;
                if (down > 0) return false;
            } else if (!e.key.repeat) {
                ++down;
            }
            out.kind = e.type == SDL_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp;
            out.window = int(e.key.windowID);
            out.key = vk;
            return true;
        }
        case SDL_TEXTINPUT:
            out.kind = EventKind::Text;
            out.window = int(e.text.windowID);
            // The UTF-8 text is copied out of SDL's event before the next poll reuses it.
            out.text = e.text.text;
            return true;
        case SDL_MOUSEMOTION:
            out.kind = EventKind::MouseMove;
            out.window = int(e.motion.windowID);
            out.x = e.motion.x;
            out.y = e.motion.y;
            // SDL gives window units; turned into pixels to match the picture the engine draws.
            if (SDL_Window* w = SDL_GetWindowFromID(e.motion.windowID)) to_pixels(w, out.x, out.y);
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            static const std::map<int, int> buttons = {{SDL_BUTTON_LEFT, 1},
                                                       {SDL_BUTTON_RIGHT, 2},
                                                       {SDL_BUTTON_MIDDLE, 4},
                                                       {SDL_BUTTON_X1, 5},
                                                       {SDL_BUTTON_X2, 6}};
            // Any SDL button other than these five is dropped.
            auto it = buttons.find(e.button.button);
            if (it == buttons.end()) return false;
            out.kind = e.type == SDL_MOUSEBUTTONDOWN ? EventKind::MouseDown : EventKind::MouseUp;
            out.window = int(e.button.windowID);
            out.button = it->second;
            out.x = e.button.x;
            out.y = e.button.y;
            if (SDL_Window* w = SDL_GetWindowFromID(e.button.windowID)) to_pixels(w, out.x, out.y);
            return true;
        }
        case SDL_MOUSEWHEEL: {
            out.kind = EventKind::Wheel;
            out.window = int(e.wheel.windowID);
            // The delta is 16 bits wide: 273 notches at most.
            int notches = std::clamp(e.wheel.y, -273, 273);
            // 120 per notch, negated when the device reports flipped scrolling: 2 notches give
            // 240, flipped -240.
            out.wheel = notches * 120 * (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1);
            return true;
        }
        case SDL_DROPFILE:
            if (e.drop.file) {
                // Each path is collected and SDL's copy freed; no event is sent until the drop
                // completes.
                dropped_.push_back(e.drop.file);
                SDL_free(e.drop.file);
            }
            return false;
        case SDL_DROPCOMPLETE:
            out.kind = EventKind::DropFiles;
            out.window = int(e.drop.windowID);
            out.files = std::move(dropped_);
            // Cleared after the move, since a moved-from vector's contents are unspecified, so the
            // next drop starts empty.
            dropped_.clear();
            // A completed drop with no files collected sends no event.
            return !out.files.empty();
        case SDL_QUIT:
            // The session asks every program to end: end at once, as if the engine asked for it.
            out.kind = EventKind::Close;
            // -1 names no window: the whole program is asked to end.
            out.window = -1;
            return true;
        default: return false;
        }
    }

    std::deque<Event> posted_;
    std::vector<std::string> dropped_;
    std::array<uint8_t, 256> keys_down_{}; // pressed keys per virtual-key number
};

class SdlDialogs final : public Dialogs {
  public:
    bool interactive() const override { return true; }

    Answer message_box(std::string_view caption, std::string_view text, Buttons buttons,
                       Icon icon, Answer default_answer) override {
        // Buttons are listed and shown left to right in this order, and each index keeps its
        // answer so SDL's chosen id maps back to it.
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
        // If default_answer is not among the buttons, the first button is the default.
        int def = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            names.push_back(list[i].first);
            if (list[i].second == default_answer) def = int(i);
        }
        Uint32 flags = icon == Icon::Error     ? SDL_MESSAGEBOX_ERROR
                       : icon == Icon::Warning ? SDL_MESSAGEBOX_WARNING
                                               : SDL_MESSAGEBOX_INFORMATION;
        int chosen = show_box(caption, text, names, def, flags);
        // Closing the box without a button, or failing to show it, answers Ok for an OK box, No
        // for Yes/No, and Cancel otherwise.
        return chosen < 0 ? (buttons == Buttons::Ok ? Answer::Ok
                             : buttons == Buttons::YesNo ? Answer::No
                                                         : Answer::Cancel)
                          : list[size_t(chosen)].second;
    }

    int choice_box(std::string_view caption, std::string_view text,
                   const std::vector<std::string>& buttons, int default_index) override {
        // Choice boxes always carry the error icon.
        int chosen = show_box(caption, text, buttons, default_index, SDL_MESSAGEBOX_ERROR);
        if (chosen == kNoBox) return -1;
        // -1 when no box could be shown; closed without a button gives default_index; else the
        // index of the chosen button.
        return chosen < 0 ? default_index : chosen;
    }

  private:
    // What `show_box` answers when no box could be shown (-1: closed without a button).
    static constexpr int kNoBox = -2;

    static int show_box(std::string_view caption, std::string_view text,
                        const std::vector<std::string>& names, int default_index, Uint32 flags) {
        std::vector<SDL_MessageBoxButtonData> data;
        for (size_t i = 0; i < names.size(); ++i) {
            // Each button's id is its index, so the id SDL returns indexes `names`; the default
            // one also answers the Return key.
            Uint32 f = int(i) == default_index ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
            data.push_back({f, int(i), names[i].c_str()});
        }
        flags |= SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
        // Copies give the null-terminated strings SDL needs, and they live until the box has
        // closed.
        std::string c(caption), t(text);
        SDL_MessageBoxData box{flags, nullptr, c.c_str(), t.c_str(), int(data.size()),
                               data.data(), nullptr};
        // Stays -1 when the box is closed without a button.
        int chosen = -1;
        if (SDL_ShowMessageBox(&box, &chosen) != 0) return kNoBox;
        return chosen;
    }
};

class SdlClipboard final : public Clipboard {
  public:
    std::string text() override {
        char* t = SDL_GetClipboardText();
        // A null from SDL gives an empty string.
        std::string out = t ? t : "";
        SDL_free(t);
        return out;
    }
    void set_text(std::string_view utf8) override { SDL_SetClipboardText(std::string(utf8).c_str()); }
};

class SdlInput final : public InputDevice {
  public:
    void cursor_position(const Window& window, int& x, int& y) override {
        // A window SDL no longer knows gives null: the desktop position is then returned as it is,
        // unconverted.
        SDL_Window* w = SDL_GetWindowFromID(Uint32(window.id()));
        // Over the window the position of its last mouse event; elsewhere the desktop's.
        if (w && SDL_GetMouseFocus() == w) {
            SDL_GetMouseState(&x, &y);
        } else {
            int wx = 0, wy = 0;
            SDL_GetGlobalMouseState(&x, &y);
            if (w) SDL_GetWindowPosition(w, &wx, &wy);
            // With the cursor at (500, 400) on the desktop and the window's client area at (300,
            // 200), the result is (200, 200) in units before conversion.
            x -= wx;
            y -= wy;
        }
        if (w) to_pixels(w, x, y);
    }
    void move_cursor(const Window& window, int x, int y) override {
        if (SDL_Window* w = SDL_GetWindowFromID(Uint32(window.id()))) {
            // The engine gives pixels but SDL moves the cursor in window units.
            to_units(w, x, y);
            SDL_WarpMouseInWindow(w, x, y);
        }
    }
    void show_cursor(bool shown) override { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

    // All 16 slots while joystick support is available, none otherwise.
    int joystick_slots() override { return joysticks_.available() ? kJoystickSlots : 0; }
    void update_joysticks() override { joysticks_.update(); }
    bool read_joystick(int slot, JoystickReading& out) override {
        return joysticks_.read(slot, out);
    }

  private:
    SdlJoysticks joysticks_;
};

} // namespace

std::unique_ptr<Backend> open_sdl_backend(std::string& error) {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        // A variable counts as set only when it is present and not empty.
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
        // With only one of the two set, SDL is held to that driver; with both set it chooses among
        // its own.
        if (x11 != wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "wayland");
    }
    // Closing the last window goes through the engine's close modes, not straight to SDL_QUIT;
    // SIGINT and SIGTERM are the engine's own (platform/stop_signals.h).
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // SDL installs no handlers for SIGINT or SIGTERM, leaving them to the engine.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A window surface of the window system's own, not one drawn by a renderer: a renderer would
    // make a shaped window again and lose its shape.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Paired with the SDL_QuitSubSystem in SdlWindowSystem's destructor.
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
    // Audio is opened only when the engine asks, through open_sdl_audio; a failure is reported in
    // audio_error and a null device.
    b->open_audio = [](uint32_t, AudioSink sink, std::string& audio_error) {
        return open_sdl_audio(audio_error, std::move(sink));
    };
    return b;
}

} // namespace qelmar::platform
