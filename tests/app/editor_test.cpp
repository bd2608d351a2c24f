/*
 * Checks editor_command, which turns an editor setting, a file and a line into the argument list
 * that opens the file at that line.
 */
#include <gtest/gtest.h>

#include "diagnostics/editor.h"

namespace qelmar::diagnostics {
namespace {

// Words after the editor's name are kept before the added arguments, vim is run inside
// x-terminal-emulator, and an unknown editor gets the file without a line.
TEST(Editor, EachEditorGetsTheLineInItsOwnSyntax) {
    using V = std::vector<std::string>;
    struct Case {
        const char* editor;
        V expected;
    } cases[] = {
        {"code", {"code", "-g", "/g/a.qms:12"}},
        {"/usr/bin/code --wait", {"/usr/bin/code", "--wait", "-g", "/g/a.qms:12"}},
        {"gedit", {"gedit", "+12", "/g/a.qms"}},
        {"emacs", {"emacs", "+12", "/g/a.qms"}},
        {"kate", {"kate", "-l", "12", "/g/a.qms"}},
        {"subl", {"subl", "/g/a.qms:12"}},
        {"vim", {"x-terminal-emulator", "-e", "vim", "+12", "/g/a.qms"}},
        {"mystery-editor", {"mystery-editor", "/g/a.qms"}},
    };
    for (const auto& c : cases) EXPECT_EQ(editor_command(c.editor, "/g/a.qms", 12), c.expected) << c.editor;
}

} // namespace
} // namespace qelmar::diagnostics
