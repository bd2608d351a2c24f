/*
 * Formats a printf-style template against a list of typed arguments while respecting Shift-JIS
 * text. Each '%' spec is parsed into flags, width, precision and length modifiers and then rebuilt
 * as a 64-bit conversion for snprintf. Integer, real and text arguments are converted to whatever
 * each conversion asks for, and a missing argument counts as zero or empty. The result is finally
 * cut to the limit with sjis_cut.
 */
#include "common/format.h"

#include <cstdio>

#include "common/sjis.h"

namespace qelmar {
namespace {

// Returns null once the arguments run out, so surplus conversions print zero or an empty string
// instead of failing.
const FormatArg* next_arg(const FormatArgs& args, size_t& index) {
    return index < args.size() ? &args[index++] : nullptr;
}

// A real is truncated toward zero, and a text argument or a null one gives 0.
int64_t as_integer(const FormatArg* a) {
    if (!a) return 0;
    if (a->kind == FormatArg::Kind::Integer) return a->integer;
    if (a->kind == FormatArg::Kind::Real) return int64_t(a->real);
    return 0;
}

} // namespace

std::string format_message(std::string_view templ, const FormatArgs& args, size_t limit) {
    std::string out;
    size_t arg_index = 0;
    for (size_t i = 0; i < templ.size();) {
        size_t n = sjis_char_len(templ, i);
        // When n is 2 the character is double-byte, and its second byte may equal '%' without
        // starting a conversion.
        if (templ[i] != '%' || n == 2) {
            out.append(templ.substr(i, n));
            i += n;
            continue;
        }
        size_t start = i++;
        std::string flags;
        while (i < templ.size() && std::string_view("-+ #0").find(templ[i]) != std::string_view::npos)
            flags.push_back(templ[i++]);
        int width = -1, precision = -1;
        // A '*' takes the width from the next argument; a negative result stays below zero and is
        // dropped when the conversion is rebuilt.
        if (i < templ.size() && templ[i] == '*') {
            width = int(as_integer(next_arg(args, arg_index)));
            ++i;
        } else {
            while (i < templ.size() && templ[i] >= '0' && templ[i] <= '9')
                width = (width < 0 ? 0 : width) * 10 + (templ[i++] - '0');
        }
        if (i < templ.size() && templ[i] == '.') {
            ++i;
            precision = 0;
            if (i < templ.size() && templ[i] == '*') {
                precision = int(as_integer(next_arg(args, arg_index)));
                ++i;
            } else {
                while (i < templ.size() && templ[i] >= '0' && templ[i] <= '9')
                    precision = precision * 10 + (templ[i++] - '0');
            }
        }
        // Capping width and precision at 512 keeps every snprintf result within buf's 1100 bytes.
        width = width > 512 ? 512 : width;
        precision = precision > 512 ? 512 : precision;
        bool wide = false;
        // I64, ll, z, j, t and q select 64-bit integers, while h, hh, l, L and I32 are consumed
        // and keep 32 bits. For example, 4294967296 prints as 4294967296 with "%I64d" but as 0
        // with "%d".
        for (;;) {
            if (templ.substr(i, 3) == "I64") {
                wide = true;
                i += 3;
            } else if (templ.substr(i, 3) == "I32") {
                i += 3;
            } else if (i < templ.size() && std::string_view("hlLzjtq").find(templ[i]) !=
                                               std::string_view::npos) {
                if (templ.substr(i, 2) == "ll" || templ[i] == 'z' || templ[i] == 'j' ||
                    templ[i] == 't' || templ[i] == 'q')
                    wide = true;
                i += templ.substr(i, 2) == "ll" || templ.substr(i, 2) == "hh" ? 2 : 1;
            } else {
                break;
            }
        }
        // A spec cut off by the end of the template is copied verbatim.
        if (i >= templ.size()) {
            out.append(templ.substr(start));
            break;
        }
        char conv = templ[i++];
        std::string conversion = "%" + flags;
        if (width >= 0) conversion += std::to_string(width);
        if (precision >= 0) conversion += "." + std::to_string(precision);
        char buf[1100];
        switch (conv) {
        // Any flags or width are ignored here, so "%5%" prints a single '%'.
        case '%': out.push_back('%'); continue;
        case 'd':
        case 'i': {
            int64_t v = as_integer(next_arg(args, arg_index));
            if (!wide) v = int32_t(uint32_t(v));
            // The length is always rebuilt as "ll", so snprintf receives a long long whatever
            // modifier the template used.
            std::snprintf(buf, sizeof buf, (conversion + "lld").c_str(), static_cast<long long>(v));
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            uint64_t v = uint64_t(as_integer(next_arg(args, arg_index)));
            if (!wide) v = uint32_t(v);
            std::snprintf(buf, sizeof buf, (conversion + "ll" + conv).c_str(),
                          static_cast<unsigned long long>(v));
            break;
        }
        case 'c': {
            // Width and precision are ignored here, and a zero character appends nothing.
            buf[0] = char(as_integer(next_arg(args, arg_index)));
            buf[1] = 0;
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G': {
            const FormatArg* a = next_arg(args, arg_index);
            double v = !a ? 0.0 : a->kind == FormatArg::Kind::Real ? a->real : double(as_integer(a));
            std::snprintf(buf, sizeof buf, (conversion + conv).c_str(), v);
            break;
        }
        // Padding is done by hand because text may hold double-byte characters, and numbers are
        // printed in decimal. For example, "%-5s" with "ab" gives "ab" followed by three spaces.
        case 's':
        case 'S': {
            const FormatArg* a = next_arg(args, arg_index);
            std::string text;
            if (a && a->kind == FormatArg::Kind::Text) text = a->text;
            else if (a) text = std::to_string(as_integer(a));
            if (precision >= 0 && size_t(precision) < text.size()) text.resize(size_t(precision));
            if (width > 0 && text.size() < size_t(width)) {
                std::string pad(size_t(width) - text.size(), ' ');
                text = flags.find('-') != std::string::npos ? text + pad : pad + text;
            }
            out += text;
            continue;
        }
        // An unknown conversion letter keeps the whole spec text as it stands.
        default:
            // Not a conversion: keep the text as it stands.
            out.append(templ.substr(start, i - start));
            continue;
        }
        out += buf;
        // Formatting stops once the output passes four times the limit, which bounds the work; the
        // final cut trims the excess.
        if (out.size() > limit * 4) break;
    }
    // The result keeps exactly the prefix that sjis_cut returns for the limit.
    out.resize(sjis_cut(out, limit).size());
    return out;
}

} // namespace qelmar
