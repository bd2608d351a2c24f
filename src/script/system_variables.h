// The system-variable table (numbers below 1000): each subsystem binds the readers of the
// variables it answers, and writers for those a script may assign. Numbers nobody binds read 0,
// 0.0 or an empty text.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "format/system_variables.h"

namespace qelmar {
class Engine;
}

namespace qelmar::script {

inline constexpr int kSystemVariableCount = 1000;

// A read or a write: the number and the indexes given (none: index 0).
struct SystemAccess {
    int32_t number = 0;
    std::span<const int64_t> indexes;
    int64_t index() const { return indexes.empty() ? 0 : indexes[0]; }
};

// Readers return false after a report.
using IntegerReader = bool (*)(Engine& e, const SystemAccess& a, int64_t& out);
using RealReader = bool (*)(Engine& e, const SystemAccess& a, double& out);
using TextReader = bool (*)(Engine& e, const SystemAccess& a, std::string& out);
using IntegerWriter = void (*)(Engine& e, const SystemAccess& a, int64_t value);
using TextWriter = void (*)(Engine& e, const SystemAccess& a, std::string_view value);

class SystemVariables {
  public:
    void bind(int32_t number, IntegerReader read, IntegerWriter write = nullptr) {
        entry(number).read_integer = read;
        entry(number).write_integer = write;
    }
    void bind(int32_t number, RealReader read) { entry(number).read_real = read; }
    void bind(int32_t number, TextReader read, TextWriter write = nullptr) {
        entry(number).read_text = read;
        entry(number).write_text = write;
    }
    // The same reader and writer for numbers first to last.
    void bind_range(int32_t first, int32_t last, IntegerReader read, IntegerWriter write) {
        for (int32_t n = first; n <= last; ++n) bind(n, read, write);
    }

    bool read_integer(Engine* e, const SystemAccess& a, int64_t& out) const {
        out = 0;
        auto f = valid(a.number) ? table_[size_t(a.number)].read_integer : nullptr;
        return !f || f(*e, a, out);
    }
    bool read_real(Engine* e, const SystemAccess& a, double& out) const {
        out = 0;
        auto f = valid(a.number) ? table_[size_t(a.number)].read_real : nullptr;
        return !f || f(*e, a, out);
    }
    bool read_text(Engine* e, const SystemAccess& a, std::string& out) const {
        out.clear();
        auto f = valid(a.number) ? table_[size_t(a.number)].read_text : nullptr;
        return !f || f(*e, a, out);
    }
    // False when the variable does not take assignment (the caller reports 101150). A writable
    // variable whose subsystem has not bound a writer takes the value and forgets it.
    bool write_integer(Engine* e, const SystemAccess& a, int64_t value) const {
        if (!writable(a.number, format::ValueType::Integer)) return false;
        if (auto f = table_[size_t(a.number)].write_integer) f(*e, a, value);
        return true;
    }
    bool write_text(Engine* e, const SystemAccess& a, std::string_view value) const {
        if (!writable(a.number, format::ValueType::Text)) return false;
        if (auto f = table_[size_t(a.number)].write_text) f(*e, a, value);
        return true;
    }

  private:
    struct Entry {
        IntegerReader read_integer = nullptr;
        RealReader read_real = nullptr;
        TextReader read_text = nullptr;
        IntegerWriter write_integer = nullptr;
        TextWriter write_text = nullptr;
    };
    static bool valid(int32_t number) { return number >= 0 && number < kSystemVariableCount; }
    static bool writable(int32_t number, format::ValueType type) {
        const auto& info = format::system_variable(number);
        return info.writable && info.type == type;
    }
    Entry& entry(int32_t number) { return table_[size_t(number)]; }

    std::array<Entry, kSystemVariableCount> table_{};
};

} // namespace qelmar::script
