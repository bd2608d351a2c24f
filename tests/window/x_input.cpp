// Plays a little session into an X display through the XTest extension, as a user would: mouse
// moves over the window and beyond it, clicks, the wheel, Enter, Shift+A. The libraries are
// opened at run time, so that nothing but them is needed. Exit status 77 when there are none.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using Display = void;
struct X {
    Display* (*open)(const char*);
    unsigned char (*keycode)(Display*, unsigned long);
    int (*key)(Display*, unsigned, int, unsigned long);
    int (*button)(Display*, unsigned, int, unsigned long);
    int (*motion)(Display*, int, int, int, unsigned long);
    int (*flush)(Display*);
    int (*close)(Display*);
    Display* display = nullptr;

    void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    void move(int x, int y, int then_ms = 30) {
        motion(display, -1, x, y, 0);
        flush(display);
        pause(then_ms);
    }
    void press_key(unsigned long keysym, bool down, int then_ms = 0) {
        key(display, keycode(display, keysym), down, 0);
        flush(display);
        pause(then_ms);
    }
    void click(unsigned b, bool down, int then_ms = 30) {
        button(display, b, down, 0);
        flush(display);
        pause(then_ms);
    }
};

template <class F> bool load(void* library, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(library, name));
    return f != nullptr;
}

} // namespace

int main() {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    void* xtest = dlopen("libXtst.so.6", RTLD_NOW);
    X x{};
    if (!x11 || !xtest || !load(x11, "XOpenDisplay", x.open) ||
        !load(x11, "XKeysymToKeycode", x.keycode) || !load(x11, "XFlush", x.flush) ||
        !load(x11, "XCloseDisplay", x.close) || !load(xtest, "XTestFakeKeyEvent", x.key) ||
        !load(xtest, "XTestFakeButtonEvent", x.button) ||
        !load(xtest, "XTestFakeMotionEvent", x.motion)) {
        std::fprintf(stderr, "x_input: no X11 or XTest library\n");
        return 77;
    }
    x.display = x.open(nullptr);
    if (!x.display) {
        std::fprintf(stderr, "x_input: no display\n");
        return 77;
    }
    // A 320 x 240 window in the middle of a 1280 x 1024 screen spans (480, 392) to (800, 632).
    x.pause(200); // the window has just been mapped
    for (int i = 0; i < 12; ++i) x.move(520 + 9 * i, 400 + 5 * i);
    x.press_key(0xFF0D, true, 120); // Enter
    x.press_key(0xFF0D, false, 30);
    x.press_key(0xFFE1, true);  // Shift ...
    x.press_key('a', true, 80); // ... A
    x.press_key('a', false);
    x.press_key(0xFFE1, false, 30);
    x.move(600, 500);
    x.click(1, true, 60); // a drag that leaves the window
    x.move(300, 300, 60);
    x.click(1, false);
    x.move(640, 520);
    x.click(3, true);
    x.click(3, false);
    x.click(4, true); // the wheel, forward
    x.click(4, false);
    for (int i = 0; i < 8; ++i) x.move(380 + 50 * i, 420);
    x.close(x.display);
    return 0;
}
