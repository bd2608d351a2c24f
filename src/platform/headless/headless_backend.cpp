#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>

#include "platform/headless/backend.h"
#include "platform/headless/headless_audio.h"

namespace qelmar::platform {
namespace {

class HeadlessWindow final : public Window {
  public:
    HeadlessWindow(int id, const WindowParams& p)
        : id_(id), width_(p.width), height_(p.height), visible_(p.visible) {}
    int id() const override { return id_; }
    void set_title(std::string_view) override {}
    void set_client_size(int width, int height) override {
        width_ = width;
        height_ = height;
    }
    void client_size(int& width, int& height) const override {
        width = width_;
        height = height_;
    }
    void set_size_limits(int, int, int, int) override {}
    void show() override { visible_ = true; }
    void hide() override { visible_ = false; }
    bool visible() const override { return visible_; }
    bool maximized() const override { return false; }
    void restore() override {}

    // The client area keeps the picture, clipped, on black.
    void present(const Surface& picture, int x, int y) override {
        blank();
        Surface client = client_.view();
        for (int row = std::max(0, -y); row < picture.height && y + row < client.height; ++row) {
            int first = std::max(0, -x), last = std::min(picture.width, client.width - x);
            if (first < last)
                std::memcpy(client.at(x + first, y + row), picture.at(first, row),
                            size_t(last - first) * 4);
        }
    }
    void blank() override {
        if (client_.width != width_ || client_.height != height_)
            client_ = OwnedSurface(std::max(width_, 0), std::max(height_, 0));
        std::fill(client_.bytes.begin(), client_.bytes.end(), 0);
        for (size_t i = 3; i < client_.bytes.size(); i += 4) client_.bytes[i] = 0xFF;
    }
    bool last_presented(OwnedSurface& out) const override {
        if (client_.empty()) return false;
        out = client_;
        return true;
    }
    bool set_shape(int, int, const std::vector<Rect>&) override { return true; }

  private:
    int id_;
    int width_, height_;
    bool visible_;
    OwnedSurface client_;
};

class HeadlessWindowSystem final : public WindowSystem {
  public:
    DesktopInfo desktop() override { return {}; }
    std::unique_ptr<Window> create_window(const WindowParams& params) override {
        return std::make_unique<HeadlessWindow>(++last_id_, params);
    }
    bool poll_event(Event& event) override {
        if (queue_.empty()) return false;
        event = std::move(queue_.front());
        queue_.pop_front();
        return true;
    }
    bool poll_close_event(Event& event) override { return take_close_event(queue_, event); }
    void post(Event event) override { queue_.push_back(std::move(event)); }
    bool cursor_position(int&, int&) override { return false; }

  private:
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

std::unique_ptr<Backend> open_headless_backend() {
    auto b = std::make_unique<Backend>();
    b->headless = true;
    b->windows = std::make_unique<HeadlessWindowSystem>();
    b->dialogs = std::make_unique<PrintingDialogs>();
    b->clipboard = std::make_unique<MemoryClipboard>();
    b->input = std::make_unique<HeadlessInput>();
    b->open_audio = [](uint32_t origin_ms, AudioSink sink, std::string&) {
        return open_headless_audio(origin_ms, std::move(sink));
    };
    return b;
}

} // namespace qelmar::platform
