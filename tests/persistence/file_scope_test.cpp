// The folders the file commands may act in.
#include <gtest/gtest.h>

#include "common/sjis.h"
#include "persistence/file_scope.h"
#include "support/process.h"

namespace qelmar::persistence {
namespace {

namespace fs = std::filesystem;

// A name as a script builds it from a folder on disk: Shift-JIS, backslashes, lower-cased.
std::string engine_form(const fs::path& path) {
    std::string s = utf8_to_sjis(path.string());
    for (char& c : s)
        if (c == '/') c = '\\';
    sjis_ascii_lower(s);
    return s;
}

TEST(FileScope, NamesStayInTheGameAndSaveFolders) {
    test::TempFolder game, saves;
    fs::create_directories(game / "Data" / "Sub");
    FileScope scope(game.path(), engine_form(saves.path()) + "\\");
    struct Case {
        std::string name;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {"data\\sub\\a.txt",
         game / "Data/Sub/a.txt"}, // existing folders found without regard to case
        {"data/new/b.txt", game / "Data/new/b.txt"},
        {"data\\..\\c.txt", game / "c.txt"},
        {".\\d.txt", game / "d.txt"},
        {"", game.path()},
        {"..\\outside.txt", std::nullopt},
        {"data\\..\\..\\outside.txt", std::nullopt},
        {engine_form(game / "Data/e.txt"), game / "Data/e.txt"}, // absolute inside the game folder
        {engine_form(saves / "s1.sd"), saves / "s1.sd"},         // absolute inside the save folder
        {engine_form(saves.path()) + "\\..\\x.sd", std::nullopt},
        {"\\etc\\passwd", std::nullopt},
        {"/etc/passwd", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scope.resolve(c.name), c.expected);
    }
}

} // namespace
} // namespace qelmar::persistence
