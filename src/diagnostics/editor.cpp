/*
 * Builds and starts the command that opens a script file at a given line in the user's text
 * editor. find_editor takes the editor string from the environment or from the desktop's
 * association for text files. editor_command splits that string on whitespace and appends the line
 * argument in the syntax matched by the program's base name. open_in_editor passes the resulting
 * argument vector to platform::start_program. An empty editor string, or no editor at all, falls
 * back to xdg-open on the file alone, with no line.
 */
#include "diagnostics/editor.h"

#include <cstdlib>
#include <sstream>

#include "platform/system.h"

namespace qelmar::diagnostics {
namespace {

// Splits on runs of whitespace; quotes have no special meaning, so they stay part of the words.
std::vector<std::string> split_words(const std::string& s) {
    std::vector<std::string> words;
    std::istringstream in(s);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Only '/' separates, so "/usr/bin/nvim" gives "nvim" and the matching below works for a path or a
// bare name.
std::string base_name(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::vector<std::string> editor_command(const std::string& editor, const std::string& file,
                                        int line) {
    std::vector<std::string> cmd = split_words(editor);
    // An editor string made only of blanks also ends up here.
    if (cmd.empty()) return {"xdg-open", file};
    std::string name = base_name(cmd[0]);
    std::string n = std::to_string(line);
    if (name == "code" || name == "code-oss" || name == "codium") {
        cmd.insert(cmd.end(), {"-g", file + ":" + n});
    } else if (name == "kate") {
        cmd.insert(cmd.end(), {"-l", n, file});
    } else if (name == "subl" || name == "sublime_text") {
        cmd.push_back(file + ":" + n);
    } else if (name == "gedit" || name == "gnome-text-editor" || name == "mousepad" ||
               name == "emacs" || name == "gvim" || name == "vim" || name == "vi" ||
               name == "nvim" || name == "nano" || name == "micro") {
        cmd.insert(cmd.end(), {"+" + n, file});
    } else {
        cmd.push_back(file);
    }
    // Editors that live in a terminal need one when the engine runs from the desktop.
    if (name == "vim" || name == "vi" || name == "nvim" || name == "nano" || name == "micro")
        cmd.insert(cmd.begin(), {"x-terminal-emulator", "-e"});
    return cmd;
}

std::optional<std::string> find_editor() {
    for (const char* variable : {"VISUAL", "EDITOR"}) {
        const char* value = std::getenv(variable);
        // An empty value counts as unset, so $EDITOR is tried when $VISUAL is empty.
        if (value && *value) return std::string(value);
    }
    return platform::program_for_type("text/plain");
}

bool open_in_editor(const std::string& file, int line) {
    auto editor = find_editor();
    return platform::start_program(editor ? editor_command(*editor, file, line)
                                          : std::vector<std::string>{"xdg-open", file});
}

} // namespace qelmar::diagnostics
