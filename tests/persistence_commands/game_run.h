// A game compiled from source into a game folder of its own and run headless by an engine in this
// process, with fake layers; the save folder is the game's "save" folder.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "common/sjis.h"
#include "engine/engine.h"
#include "platform/dialogs.h"
#include "qmtool/compiler.h"
#include "support/fake_layers.h"
#include "support/process.h"
#include "support/test_engine.h"

namespace qelmar::test {

// Dialogs that keep what they show (plain messages, in UTF-8).
class RecordingDialogs final : public platform::Dialogs {
  public:
    std::vector<std::string> shown;
    bool interactive() const override { return false; }
    platform::Answer message_box(std::string_view, std::string_view text, platform::Buttons,
                                 platform::Icon, platform::Answer answer) override {
        shown.emplace_back(text);
        return answer;
    }
    int choice_box(std::string_view, std::string_view text, const std::vector<std::string>&,
                   int answer) override {
        shown.emplace_back(text);
        return answer;
    }
};

class GameRun {
  public:
    // `files`: further files of the game folder (path relative to it, contents).
    explicit GameRun(const std::string& source,
                     const std::map<std::string, std::string>& files = {}) {
        compiled_ = qmtool::compile_game([&](const std::string&) { return source; }, "game.qms");
        for (const auto& d : compiled_.diagnostics) ADD_FAILURE() << qmtool::to_string(d);
        format::write_game(compiled_.game, folder_.path());
        for (const auto& [name, text] : files) {
            std::filesystem::create_directories((folder_ / name).parent_path());
            write_bytes(folder_ / name, std::vector<uint8_t>(text.begin(), text.end()));
        }
        engine_ = std::make_unique<TestEngine>(folder_.path());
        auto fake = std::make_unique<FakeLayers>();
        layers = fake.get();
        engine_->engine().layer_pictures = std::move(fake);
        engine_->engine().reporter.set_printing(false);
        engine_->engine().reporter.set_dialogs(&dialogs);
    }

    // Starts the engine and runs frame steps until the game ends (or `frames` have run).
    void run(int frames = 10) {
        ASSERT_EQ(engine_->start(), 0);
        engine_->run(frames);
    }

    Engine& engine() { return engine_->engine(); }
    const std::filesystem::path& folder() const { return folder_.path(); }
    std::filesystem::path save_folder() const { return folder_ / "save"; }
    int last_report() const { return engine_->last_report(); }
    bool quit() const { return engine_->quit(); }

    int number(const std::string& name) const {
        auto symbol = compiled_.symbols.find(name, -1);
        EXPECT_TRUE(symbol) << name;
        return symbol ? symbol->number : 0;
    }
    int64_t integer(const std::string& name, int64_t element = 0) const {
        return engine_->integer(number(name), element);
    }
    double real(const std::string& name, int64_t element = 0) const {
        return engine_->real(number(name), element);
    }
    std::string text(const std::string& name, int64_t element = 0) const {
        return engine_->text(number(name), element);
    }

    FakeLayers* layers = nullptr;
    RecordingDialogs dialogs;

  private:
    TempFolder folder_;
    qmtool::CompileResult compiled_;
    std::unique_ptr<TestEngine> engine_;
};

} // namespace qelmar::test
