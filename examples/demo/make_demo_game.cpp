// Writes the demo game folder with the compiled-file writers (until the demo is script source).
#include <cstdio>
#include <filesystem>

#include "common/sjis.h"
#include "writer/compiled_files.h"
#include "writer/system_variables.h"

using namespace qelmar::writer;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_game FOLDER\n");
        return 2;
    }
    // The whole game is built in memory and written out in one step by write_game.
    Game game;
    game.config.width = 640;
    game.config.height = 480;
    game.config.title = qelmar::utf8_to_sjis("qelmar デモ");
    game.commands = default_command_definitions();
    // The system variables are declared before variable 1000 is added.
    declare_system_variables(game);
    VariableDecl greeting;
    // Number 1000 and type 3 must match the LET below, which refers to 1000 and pushes a type 3
    // text value.
    greeting.number = 1000;
    greeting.type = 3;
    game.variables.push_back(greeting);

    // SYSTEM_START: greeting = "こんにちは"; then the thread rests.
    Script main;
    main.path = "main.qms";
    Instruction let;
    let.command = uint8_t(command_code("LET"));
    Argument target, value;
    // The target goes in argument slot 0 and the value in slot 1.
    target.slot = 0;
    target.code.ref(1000);
    value.slot = 1;
    value.type = 3;
    value.code.push_text(qelmar::utf8_to_sjis("こんにちは"));
    let.arguments = {target, value};
    main.code.push_back(let);
    game.scripts.push_back(main);
    game.labels.push_back({"SYSTEM_START", 0, 0, 0, 0});
    // Exits 0 if the folder was written, 1 if writing failed, and 2 on a usage error.
    return write_game(game, argv[1]) ? 0 : 1;
}
