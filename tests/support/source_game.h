// A game written in the script language, compiled in memory and run by an engine in memory:
// tests of commands read like the games they stand for.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qmtool/compiler.h"
#include "support/test_engine.h"

namespace qelmar::test {

class SourceGame {
  public:
    // `source` is a whole game file (a single script); start-up has run when this returns.
    explicit SourceGame(const std::string& source) {
        compiled_ = qmtool::compile_game(
            [&](const std::string&) { return std::optional<std::string>(source); }, "game.qms");
        for (const auto& d : compiled_.diagnostics) ADD_FAILURE() << qmtool::to_string(d);
        engine_ = std::make_unique<TestEngine>(compiled_.game);
        started_ = engine_->start() == 0;
    }
    bool started() const { return started_; }
    TestEngine* operator->() { return engine_.get(); }
    Engine& engine() { return engine_->engine(); }
    // The number of a declared variable (-1 for an unknown name).
    int variable(const std::string& name) const {
        auto symbol = compiled_.symbols.find(name, -1);
        return symbol ? symbol->number : -1;
    }
    int64_t integer(const std::string& name, int64_t element = 0) const {
        return engine_->integer(variable(name), element);
    }
    std::string text(const std::string& name, int64_t element = 0) const {
        return engine_->text(variable(name), element);
    }

  private:
    qmtool::CompileResult compiled_;
    std::unique_ptr<TestEngine> engine_;
    bool started_ = false;
};

} // namespace qelmar::test
