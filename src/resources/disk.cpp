#include "resources/disk.h"

#include <cstdio>
#include <system_error>

#include "common/sjis.h"

namespace qelmar::resources {
namespace fs = std::filesystem;

std::vector<std::string> split_logical_name(std::string_view name) {
    std::vector<std::string> parts;
    std::string current;
    for (size_t i = 0; i < name.size();) {
        size_t n = sjis_char_len(name, i);
        if (n == 1 && (name[i] == '\\' || name[i] == '/')) {
            if (!current.empty()) parts.push_back(std::move(current));
            current.clear();
        } else {
            current.append(name.substr(i, n));
        }
        i += n;
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

namespace {

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (y >= 'A' && y <= 'Z') y = char(y + 32);
        if (x != y) return false;
    }
    return true;
}

std::optional<fs::path> find_child(const fs::path& folder, const std::string& component) {
    std::error_code ec;
    if (fs::exists(folder / component, ec)) return folder / component;
    std::string utf8 = sjis_to_utf8(component);
    if (utf8 != component && fs::exists(folder / utf8, ec)) return folder / utf8;
    // Shift-JIS names may hold ASCII letters inside double-byte characters only as trail bytes,
    // which both spellings share, so a plain ASCII comparison of each spelling is exact enough.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (ascii_iequal(entry, component) || ascii_iequal(entry, utf8)) return it->path();
    }
    return std::nullopt;
}

} // namespace

std::optional<fs::path> find_on_disk(const fs::path& base, std::string_view name) {
    bool absolute = !name.empty() && (name[0] == '\\' || name[0] == '/');
    fs::path current = absolute ? fs::path("/") : base;
    for (const std::string& component : split_logical_name(name)) {
        if (component == ".") continue;
        if (component == "..") {
            current = current.parent_path();
            continue;
        }
        auto next = find_child(current, component);
        if (!next) return std::nullopt;
        current = *next;
    }
    std::error_code ec;
    if (!fs::exists(current, ec)) return std::nullopt;
    return current;
}

bool read_file(const fs::path& path, std::vector<uint8_t>& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    if (size < 0 || size > 0x7FFFFFFF || std::fseek(f, 0, SEEK_SET) != 0) ok = false;
    if (ok) {
        out.resize(size_t(size));
        ok = std::fread(out.data(), 1, out.size(), f) == out.size();
    }
    std::fclose(f);
    return ok;
}

} // namespace qelmar::resources
