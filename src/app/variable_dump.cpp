/*
 * Serializes every script variable from the first script-variable number upward into JSON text and
 * writes it to a file. variable_dump_json walks the engine's variable table, skips entries whose
 * type lies outside the integer-to-string range, and emits each variable's type, dimensions and
 * flat element list. It relies on two helpers, one for JSON string escaping and one for real
 * numbers. write_variable_dump builds the whole text first and then hands it to the atomic file
 * writer.
 */
#include "app/variable_dump.h"

#include <cmath>
#include <cstdio>

#include "engine/engine.h"
#include "common/sjis.h"
#include "platform/atomic_file.h"

namespace qelmar::app {
namespace {

void append_json_string(std::string& out, std::string_view utf8) {
    out.push_back('"');
    for (unsigned char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out.push_back(char(c));
            }
        }
    }
    out.push_back('"');
}

// JSON has no NaN or infinity, so those become the strings "nan", "inf" or "-inf". Other values
// use %.17g, enough digits to read back the same double, for example 0.1 prints as
// 0.10000000000000001.
void append_real(std::string& out, double d) {
    if (std::isnan(d)) {
        out += "\"nan\"";
    } else if (std::isinf(d)) {
        out += d > 0 ? "\"inf\"" : "\"-inf\"";
    } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", d);
        out += buf;
    }
}

} // namespace

std::string variable_dump_json(const Engine& e) {
    const script::Variables& vars = e.script.variables;
    std::string out = "{\"variables\": {";
    bool first = true;
    // Each variable's key is its table number n, so the numbering in the dump matches the script's
    // own variable numbers.
    for (size_t n = script::kFirstScriptVariable; n < vars.size(); ++n) {
        const script::Variable& v = vars.at(int32_t(n));
        // Anything in this range that is neither integer nor real is written as "str" below.
        if (v.type < script::kInteger || v.type > script::kString) continue;
        out += first ? "\n" : ",\n";
        first = false;
        out += "  \"" + std::to_string(n) + "\": {\"type\": ";
        out += v.type == script::kInteger ? "\"int\"" : v.type == script::kReal ? "\"real\"" : "\"str\"";
        out += ", \"dims\": [";
        for (int d = 0; d < v.dimension_count; ++d) {
            if (d) out += ", ";
            out += std::to_string(v.dimensions[size_t(d)]);
        }
        out += "], \"values\": [";
        // Elements are listed flat, in the same order as their storage, with dims giving the
        // shape.
        for (int64_t k = 0; k < v.element_count; ++k) {
            if (k) out += ", ";
            if (v.type == script::kInteger) out += std::to_string(v.integers[size_t(k)]);
            else if (v.type == script::kReal) append_real(out, v.reals[size_t(k)]);
            else append_json_string(out, sjis_to_utf8(v.texts[size_t(k)]));
        }
        out += "]}";
    }
    // With no variables the result is {"variables": {}}; otherwise the closing braces go on their
    // own line.
    out += first ? "}}\n" : "\n}}\n";
    return out;
}

bool write_variable_dump(const Engine& e, const std::string& file) {
    // The whole dump is built in memory first; on failure the message names the file on stderr.
    if (!platform::write_file_atomically(file, variable_dump_json(e))) {
        std::fprintf(stderr, "qelmar: cannot write '%s'\n", file.c_str());
        return false;
    }
    return true;
}

} // namespace qelmar::app
