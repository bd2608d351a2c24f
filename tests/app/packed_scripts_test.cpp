// Compiled script files read from packs: a game whose "qmbin" lies in a pack runs as it does loose,
// and an update pack replaces a script of the base pack.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/test_engine.h"
#include "format/compiled_files.h"
#include "writer/pack_writer.h"

namespace qelmar::test {
namespace {

// A game whose first script stores `value` into variable 1000 and ends.
format::Game game_storing(int64_t value) {
    GameBuilder b;
    int v = b.global(1);
    b.let(Expr().ref(v), Expr::integer(value));
    b.end();
    return b.game;
}

// Its files as pack entries (names normalised: backslashes, lower case).
std::vector<writer::PackFile> pack_files(const format::Game& game, const std::string& only = "") {
    std::vector<writer::PackFile> files;
    for (auto& [name, bytes] : format::encode_game(game)) {
        std::string packed = name;
        std::replace(packed.begin(), packed.end(), '/', '\\');
        if (only.empty() || packed == only) files.push_back({packed, 0, bytes});
    }
    return files;
}

int64_t run_and_read(const std::filesystem::path& folder) {
    TestEngine engine(folder);
    EXPECT_EQ(engine.start(), 0);
    engine.run(3);
    return engine.integer(1000);
}

TEST(PackedScripts, AGameInAPackRunsAsItDoesLoose) {
    TempFolder loose, packed;
    format::write_game(game_storing(7), loose.path());
    write_bytes(packed / "pac/data.qpf", writer::write_pack(pack_files(game_storing(7))).bytes);
    EXPECT_EQ(run_and_read(loose.path()), 7);
    EXPECT_EQ(run_and_read(packed.path()), 7);
}

TEST(PackedScripts, AnUpdatePackReplacesAScript) {
    TempFolder folder;
    write_bytes(folder / "data.qpf", writer::write_pack(pack_files(game_storing(7))).bytes);
    write_bytes(folder / "update1.qpf",
                writer::write_pack(pack_files(game_storing(8), "qmbin\\qmt00000.qbn")).bytes);
    EXPECT_EQ(run_and_read(folder.path()), 8);
}

} // namespace
} // namespace qelmar::test
