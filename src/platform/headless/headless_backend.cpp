/*
 * Builds the headless back-end: windows that are records on a shared in-memory desktop, a FIFO
 * event queue fed only by post, dialogs that print to standard error, an in-memory clipboard, and
 * audio that follows the engine clock. Every window shares one HeadlessDesktop, so a window that
 * switches the display mode changes what monitor() reports for all of them. Destroying that window
 * puts the desktop mode back. The display comes from QELMAR_HEADLESS_DISPLAY, parsed by
 * parse_headless_display, or from defaults.
 */
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>

#include "platform/headless/backend.h"
#include "platform/headless/headless_audio.h"

namespace qelmar::platform {
namespace {

// The desktop the headless windows share: its display and the mode it shows now.
struct HeadlessDesktop {
    HeadlessDisplay display;
    DisplayMode current;
    // 96 dpi is scale 1.0; 192 dpi gives 2.0 and 144 dpi gives 1.5.
    double scale() const { return display.dpi / 96.0; }
};

class HeadlessWindow final : public Window {
  public:
    HeadlessWindow(int id, const WindowParams& p, std::shared_ptr<HeadlessDesktop> desktop)
        : id_(id), desktop_(std::move(desktop)), width_(p.width), height_(p.height),
          visible_(p.visible), resizable_(p.resizable), high_density_(p.high_density) {
        // A centred 640 x 480 window on a 1920 x 1080 mode lands at (640, 300).
        x_ = p.centred ? (desktop_->current.width - p.width) / 2 : p.x;
        y_ = p.centred ? (desktop_->current.height - p.height) / 2 : p.y;
    }
    ~HeadlessWindow() override {
        // Only display-mode fullscreen changes the desktop's mode, so only such a window restores
        // it on destruction.
        if (fullscreen_ == Fullscreen::DisplayMode) desktop_->current = desktop_->display.desktop;
    }
    int id() const override { return id_; }
    void set_title(std::string_view) override {}
    void set_client_size(int width, int height) override {
        // While fullscreen, the geometry follows the display, so size and position requests are
        // dropped.
        if (fullscreen_ != Fullscreen::Off) return;
        width_ = width;
        height_ = height;
    }
    void client_size(int& width, int& height) const override {
        width = width_;
        height = height_;
    }
    void pixel_size(int& width, int& height) const override {
        double scale = high_density_ ? desktop_->scale() : 1.0;
        // Adding 0.5 rounds to nearest: width 641 at scale 1.5 gives 962.
        width = int(width_ * scale + 0.5);
        height = int(height_ * scale + 0.5);
    }
    void position(int& x, int& y) const override {
        x = x_;
        y = y_;
    }
    void set_position(int x, int y) override {
        if (fullscreen_ != Fullscreen::Off) return;
        x_ = x;
        y_ = y;
    }
    void set_size_limits(int, int, int, int) override {}
    void show() override { visible_ = true; }
    void hide() override { visible_ = false; }
    bool visible() const override { return visible_; }
    bool maximized() const override { return maximized_; }
    bool minimized() const override { return minimized_; }
    // A maximized window covers the desktop (no panels take a share of it here).
    void maximize() override {
        if (maximized_ || fullscreen_ != Fullscreen::Off) return;
        save_normal();
        maximized_ = true;
        cover_display();
    }
    void minimize() override { minimized_ = true; }
    void restore() override {
        visible_ = true;
        // Restoring a minimized window only un-minimizes it; a maximized one needs a second
        // restore to return to its normal place.
        if (minimized_) {
            minimized_ = false;
            return;
        }
        if (maximized_ && fullscreen_ == Fullscreen::Off) {
            maximized_ = false;
            restore_normal();
        }
    }
    void set_resizable(bool resizable) override { resizable_ = resizable; }
    void set_opacity(double) override {}
    void set_always_on_top(bool) override {}
    void raise() override {}
    void flash() override {}
    bool set_fullscreen(Fullscreen kind, const DisplayMode& mode) override {
        HeadlessDesktop& d = *desktop_;
        const std::vector<DisplayMode>& offered = d.display.modes;
        // Display-mode fullscreen is refused unless the mode is among those offered, and the
        // desktop's own mode is always among them.
        if (kind == Fullscreen::DisplayMode &&
            std::find(offered.begin(), offered.end(), mode) == offered.end())
            return false;
        if (kind == Fullscreen::Off) {
            if (fullscreen_ == Fullscreen::Off) return true;
            fullscreen_ = Fullscreen::Off;
            d.current = d.display.desktop;
            // Leaving fullscreen returns to the desktop mode and to the window's earlier geometry:
            // the whole desktop if it was maximized, the saved normal rectangle otherwise.
            if (maximized_)
                cover_display();
            else
                restore_normal();
            return true;
        }
        // The normal rectangle is saved only from a plain window. A maximized or already
        // fullscreen window has it saved already, and its current geometry is not it.
        if (fullscreen_ == Fullscreen::Off && !maximized_) save_normal();
        fullscreen_ = kind;
        d.current = kind == Fullscreen::DisplayMode ? mode : d.display.desktop;
        cover_display();
        return true;
    }
    Monitor monitor() const override {
        return {0, {0, 0, desktop_->current.width, desktop_->current.height}, desktop_->current};
    }
    void set_drag_test(std::function<bool(int, int)>) override {}

    // The client area keeps the picture, clipped, on black.
    void present(const Surface& picture, int x, int y) override {
        blank();
        Surface client = client_.view();
        // Rows and columns are clipped on all sides, so x and y may be negative: a 100-pixel-wide
        // picture at x = -20 in a 50-pixel client copies its columns 20 to 69 into columns 0 to
        // 49.
        for (int row = std::max(0, -y); row < picture.height && y + row < client.height; ++row) {
            int first = std::max(0, -x), last = std::min(picture.width, client.width - x);
            if (first < last)
                std::memcpy(client.at(x + first, y + row), picture.at(first, row),
                            size_t(last - first) * 4);
        }
    }
    void blank() override {
        int width, height;
        pixel_size(width, height);
        // The storage is rebuilt only when the pixel size changed, so repeated presents reuse it.
        if (client_.width != width || client_.height != height)
            client_ = OwnedSurface(std::max(width, 0), std::max(height, 0));
        std::fill(client_.bytes.begin(), client_.bytes.end(), 0);
        // Zeroed bytes are black; setting the fourth byte of every 4-byte pixel to 0xFF makes the
        // black opaque.
        for (size_t i = 3; i < client_.bytes.size(); i += 4) client_.bytes[i] = 0xFF;
    }
    bool last_presented(OwnedSurface& out) const override {
        // Nothing is returned while the kept picture is empty.
        if (client_.empty()) return false;
        out = client_;
        return true;
    }
    bool set_shape(int, int, const std::vector<Rect>&) override { return true; }

  private:
    void cover_display() {
        x_ = y_ = 0;
        width_ = desktop_->current.width;
        height_ = desktop_->current.height;
    }
    void save_normal() { normal_ = {x_, y_, width_, height_}; }
    void restore_normal() {
        x_ = normal_.x;
        y_ = normal_.y;
        width_ = normal_.width;
        height_ = normal_.height;
    }

    int id_;
    std::shared_ptr<HeadlessDesktop> desktop_;
    int x_ = 0, y_ = 0;
    int width_, height_;
    Rect normal_; // the place and size to go back to from maximized and fullscreen
    bool visible_;
    bool resizable_;
    bool high_density_;
    bool maximized_ = false, minimized_ = false;
    Fullscreen fullscreen_ = Fullscreen::Off;
    OwnedSurface client_;
};

class HeadlessWindowSystem final : public WindowSystem {
  public:
    explicit HeadlessWindowSystem(const HeadlessDisplay& display)
        : desktop_(std::make_shared<HeadlessDesktop>()) {
        desktop_->display = display;
        desktop_->current = display.desktop;
        std::vector<DisplayMode>& modes = desktop_->display.modes;
        // Adding the desktop's own mode lets set_fullscreen accept it and display_modes list it.
        if (std::find(modes.begin(), modes.end(), display.desktop) == modes.end())
            modes.push_back(display.desktop);
    }
    DesktopInfo desktop() override {
        const DisplayMode& d = desktop_->display.desktop;
        // The refresh rate is always reported as 60.
        return {d.width, d.height, d.bits_per_pixel, 60};
    }
    std::vector<DisplayMode> display_modes(int) override { return desktop_->display.modes; }
    void allow_screen_saver(bool) override {}
    std::unique_ptr<Window> create_window(const WindowParams& params) override {
        // Ids start at 1, rise with each window and are never reused.
        return std::make_unique<HeadlessWindow>(++last_id_, params, desktop_);
    }
    bool poll_event(Event& event) override {
        // Events come out in the order post put them in.
        if (queue_.empty()) return false;
        event = std::move(queue_.front());
        queue_.pop_front();
        return true;
    }
    // take_close_event leaves every other event waiting, in order.
    bool poll_close_event(Event& event) override { return take_close_event(queue_, event); }
    void post(Event event) override { queue_.push_back(std::move(event)); }
    // There is no desktop cursor here; HeadlessInput keeps the client-relative one.
    bool cursor_position(int&, int&) override { return false; }

  private:
    std::shared_ptr<HeadlessDesktop> desktop_;
    std::deque<Event> queue_;
    int last_id_ = 0;
};

class PrintingDialogs final : public Dialogs {
  public:
    bool interactive() const override { return false; }
    Answer message_box(std::string_view caption, std::string_view text, Buttons, Icon,
                       Answer default_answer) override {
        print(caption, text);
        return default_answer;
    }
    int choice_box(std::string_view caption, std::string_view text,
                   const std::vector<std::string>&, int default_index) override {
        print(caption, text);
        return default_index;
    }

  private:
    static void print(std::string_view caption, std::string_view text) {
        std::string line =
            caption.empty() ? "message: " : "message [" + std::string(caption) + "]: ";
        line += one_line(text);
        std::fprintf(stderr, "%s\n", line.c_str());
    }
};

class MemoryClipboard final : public Clipboard {
  public:
    std::string text() override { return text_; }
    void set_text(std::string_view utf8) override { text_ = utf8; }

  private:
    std::string text_;
};

} // namespace

std::optional<HeadlessDisplay> parse_headless_display(std::string_view text) {
    // "WxH" or "WxHxDEPTH", each number from 1 to 65535.
    auto parse_mode = [](std::string_view word, DisplayMode& out) {
        // The depth defaults to 32 when the word gives only width and height.
        int values[3] = {0, 0, 32};
        size_t count = 0;
        while (count < 3) {
            int v = 0;
            // from_chars stops at the first non-digit, so "1920x1080" yields 1920 and leaves
            // "x1080".
            auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
            if (ec != std::errc() || v < 1 || v > 65535) return false;
            values[count++] = v;
            word.remove_prefix(size_t(end - word.data()));
            if (word.empty()) break;
            // After each number the word must end or go on with 'x'. A trailing 'x' leaves an
            // empty word, which from_chars then rejects.
            if (word[0] != 'x') return false;
            word.remove_prefix(1);
        }
        out = {values[0], values[1], values[2]};
        // A lone number fails the count, and characters left after a third number fail the empty
        // check: "1x2x3x4" is rejected.
        return count >= 2 && word.empty();
    };
    HeadlessDisplay display;
    std::vector<std::string_view> words;
    for (size_t at = 0; at < text.size();) {
        // Words are split on single spaces; runs of spaces make empty pieces, which are skipped.
        size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    // The first word must be the desktop mode.
    if (words.empty() || !parse_mode(words[0], display.desktop)) return std::nullopt;
    for (size_t i = 1; i < words.size(); ++i) {
        std::string_view w = words[i];
        if (w.rfind("dpi=", 0) == 0) {
            w.remove_prefix(4);
            // The rest of the word must be a whole number from 24 to 960; a later dpi= word
            // overrides an earlier one.
            auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), display.dpi);
            if (ec != std::errc() || end != w.data() + w.size() || display.dpi < 24 ||
                display.dpi > 960)
                return std::nullopt;
        } else if (w.rfind("modes=", 0) == 0) {
            w.remove_prefix(6);
            // Because of <=, an empty list or a trailing comma produces an empty piece, which
            // parse_mode rejects, so "modes=" alone fails.
            for (size_t at = 0; at <= w.size();) {
                size_t end = std::min(w.find(',', at), w.size());
                DisplayMode mode;
                if (!parse_mode(w.substr(at, end - at), mode)) return std::nullopt;
                display.modes.push_back(mode);
                at = end + 1;
            }
        } else {
            // Any unknown word makes the whole text malformed.
            return std::nullopt;
        }
    }
    return display;
}

std::unique_ptr<Backend> open_headless_backend() {
    const char* text = std::getenv("QELMAR_HEADLESS_DISPLAY");
    // An unset or empty variable silently gives the default display.
    if (!text || !*text) return open_headless_backend(HeadlessDisplay{});
    auto display = parse_headless_display(text);
    if (!display)
        std::fprintf(stderr, "qelmar: QELMAR_HEADLESS_DISPLAY=\"%s\" is not WIDTHxHEIGHT "
                             "[dpi=N] [modes=WxH,...]: not used\n", text);
    return open_headless_backend(display.value_or(HeadlessDisplay{}));
}

std::unique_ptr<Backend> open_headless_backend(const HeadlessDisplay& display) {
    auto b = std::make_unique<Backend>();
    b->headless = true;
    b->windows = std::make_unique<HeadlessWindowSystem>(display);
    b->dialogs = std::make_unique<PrintingDialogs>();
    b->clipboard = std::make_unique<MemoryClipboard>();
    b->input = std::make_unique<HeadlessInput>();
    // The error text is never set, because the headless device always opens.
    b->open_audio = [](uint32_t origin_ms, AudioSink sink, std::string&) {
        return open_headless_audio(origin_ms, std::move(sink));
    };
    return b;
}

} // namespace qelmar::platform
