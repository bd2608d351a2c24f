// The headless back-end: windows exist only as records, presenting does nothing visible, and a
// message box prints its text on standard error and answers with its default button.
#include <cstdio>
#include <deque>

#include "platform/display.h"

namespace qelmar::platform {
namespace {

// Only records its id and whether it is shown; title, size and pictures are accepted and dropped,
// so present never reads the pixels it is handed.
class HeadlessWindow final : public Window {
  public:
    // The id is handed out by HeadlessDisplay, and the window starts shown or hidden as the params
    // ask.
    explicit HeadlessWindow(int id, const WindowParams& p) : id_(id), visible_(p.visible) {}
    int id() const override { return id_; }
    void set_title(std::string_view) override {}
    void set_client_size(int, int) override {}
    void show() override { visible_ = true; }
    void hide() override { visible_ = false; }
    bool visible() const override { return visible_; }
    void present(const uint8_t*, int, int, Rect) override {}

  private:
    int id_;
    bool visible_;
};

class HeadlessDisplay final : public Display {
  public:
    bool headless() const override { return true; }
    DesktopInfo desktop() override { return {}; }
    std::unique_ptr<Window> create_window(const WindowParams& params) override {
        // Pre-increment numbers the first window 1 and each later one the next, so no two windows
        // of one display share an id.
        return std::make_unique<HeadlessWindow>(++last_id_, params);
    }
    // Events come out in the order post put them in; with none queued, false is returned and
    // `event` is left as it was.
    bool poll_event(Event& event) override {
        if (queue_.empty()) return false;
        event = std::move(queue_.front());
        queue_.pop_front();
        return true;
    }
    bool poll_close_event(Event& event) override { return take_close_event(queue_, event); }
    void post(Event event) override { queue_.push_back(std::move(event)); }
    // There is no pointer, so the position is reported as unknown and x and y are not written.
    bool cursor_position(int&, int&) override { return false; }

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
        // With caption "Save" the line starts "message [Save]: "; with an empty caption it starts
        // "message: ".
        std::string line = caption.empty() ? "message: " : "message [" + std::string(caption) + "]: ";
        line += one_line(text);
        std::fprintf(stderr, "%s\n", line.c_str());
    }

    std::deque<Event> queue_;
    int last_id_ = 0;
};

} // namespace

std::unique_ptr<Display> open_headless_display() { return std::make_unique<HeadlessDisplay>(); }

} // namespace qelmar::platform
