// Writes the demo game folder: for now only its compiled configuration.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/sjis.h"
#include "writer/config_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_game FOLDER\n");
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder / "qmbin");
    qelmar::writer::ConfigSpec spec;
    spec.width = 640;
    spec.height = 480;
    spec.title = qelmar::utf8_to_sjis("qelmar デモ");
    auto bytes = qelmar::writer::write_config(spec);
    std::ofstream out(folder / "qmbin" / "qmcfg.qbn", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return out ? 0 : 1;
}
