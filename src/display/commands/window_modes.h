// The display modes of the game windows as the engine changes them: the size fitting of the
// window procedure, maximized-window mode, fullscreen, the monitor, and the main window's size
// kept between runs.
#pragma once

#include <filesystem>

namespace qelmar {
class Engine;
}

namespace qelmar::display {

struct GameWindow;

// The window's content was lost: its whole picture is presented again at once, and once more
// with the next frame.
void repaint(Engine& e, GameWindow& w);

// The client area changed size (window-system units). A plain main window keeps the shape
// of its picture and presents at its new size; a maximized or fullscreen one fits the picture into
// the new area; sub-windows keep their logical size.
void fit_size(Engine& e, GameWindow& w, int client_width, int client_height);
// The same with the client size the window has now (after the engine changed it).
void refit(Engine& e, GameWindow& w);

// Window 0 in maximized-window mode: the picture is fitted into the maximized client area, and the
// sizes of the plain window come back when the mode ends.
void enter_maximized_mode(Engine& e);
void leave_maximized_mode(Engine& e);

// The window system's maximize and restore commands given to a window (by its buttons, or by
// WINDOW's MAXIMIZE).
void maximize_window(Engine& e, GameWindow& w);
void restore_window(Engine& e, GameWindow& w);

// Whether a press of the left button at the window's pixel (x, y) lies on a pixel of its click
// mask that is not black: the window is then dragged.
bool on_click_mask(Engine& e, const GameWindow& w, int x, int y);

// Window 0 into fullscreen or back into a window. 1 when the mode changed; 0 when it already was
// the one asked for, or when the display could not show it (after a message or report 105210).
int set_fullscreen(Engine& e, bool on);

// The display that holds the window's centre becomes the monitor (its place and resolution);
// returns its number.
int find_monitor(Engine& e, GameWindow& w);
// The main window's monitor is found again, and its resolution becomes the desktop size that
// limits the window's sizes (when the window moved, or changed its display mode).
void follow_monitor(Engine& e);

// Where the main window's size is kept between runs of the game: a file of its own in
// $XDG_CONFIG_HOME/qelmar, named after the game folder.
std::filesystem::path window_memory_file(const Engine& e);
// The main window takes the client size kept from an earlier run of the same picture size.
void restore_window_size(Engine& e);
// Keeps the plain main window's client size for the next run (nothing in fullscreen or while
// maximized or minimized).
void remember_window_size(Engine& e);

} // namespace qelmar::display
