/*
 * Holds the engine's own error texts, keyed by numeric code, and hands them out in Shift-JIS. The
 * texts are stored as UTF-8 literals in a function-local static map that is built on first use.
 * builtin_text looks up a code and converts a hit with utf8_to_sjis. For an unknown code it
 * returns nothing, so the reporter moves on to the game's catalogue and then to fallback_text.
 * Each call converts again; no Shift-JIS copy is kept.
 */
#include <map>

#include "common/sjis.h"
#include "diagnostics/reporter.h"

namespace qelmar::diagnostics {
namespace {

// Served as code 100000, the only entry that holds no Japanese text.
constexpr const char* kLicenceNotices =
    "qelmar uses the following libraries.\n"
    "\n"
    "Simple DirectMedia Layer (SDL2)\n"
    "Copyright (C) 1997-2024 Sam Lantinga. zlib licence.\n"
    "\n"
    "zlib\n"
    "Copyright (C) 1995-2022 Jean-loup Gailly and Mark Adler. zlib licence.\n"
    "\n"
    "libpng\n"
    "Copyright (c) 1995-2024 The PNG Reference Library Authors. PNG Reference Library "
    "License version 2.\n"
    "\n"
    "libjpeg-turbo\n"
    "This software is based in part on the work of the Independent JPEG Group. IJG and "
    "BSD-style licences.\n"
    "\n"
    "giflib\n"
    "Copyright (c) 1997 Eric S. Raymond. MIT licence.\n"
    "\n"
    "Ogg Vorbis (libogg, libvorbis, vorbisfile)\n"
    "Copyright (c) 2002-2020 Xiph.org Foundation. BSD-style licence.\n"
    "\n"
    "FreeType\n"
    "Portions of this software are copyright (C) The FreeType Project (www.freetype.org). "
    "All rights reserved.\n"
    "\n"
    "FFmpeg (libavformat, libavcodec, libswscale, libswresample)\n"
    "Copyright (c) the FFmpeg developers. GNU Lesser General Public License version 2.1 or "
    "later.\n"
    "\n"
    "These libraries are provided \"as is\", without warranty of any kind.";

// UTF-8 here; converted to Shift-JIS when asked for.
const std::map<int, const char*>& texts() {
    // Being a function-local static, the map is built once on the first call, and C++11 makes that
    // first build thread-safe. Entries containing %s or %d are templates that the reporter fills
    // through format_message.
    static const std::map<int, const char*> table = {
        {100000, kLicenceNotices},
        {100010, "メモリ不足です。"},
        {104010, "[%s]ファイルを\n読み込めませんでした。"},
        {104030, "メモリ不足のため[%s]ファイルを\n読み込めませんでした。"},
        {104060, "[%s]ファイルが\n存在しません。"},
        {104100, "パックファイル中に破損ファイルが見つかりました。\n\nPacFile = %s\nFile = %s"},
        {104110, "フォルダの数が多すぎます。"},
        {104111, "フォルダの階層が深すぎます。"},
        {104120, "パックファイル仕様が現在の仕様と一致しません。\n\n[%s]"},
        {104130, "パックファイルを同時に扱えるのは %d 個までです。"},
        {104140, "パックファイル内に含まれるファイルが、合計 %d 個を超えました。"},
        {104150, "パックファイル内のファイル\n[%s]が\n重複しています。"},
        {106010, "メモリ不足により\n[%s]ファイルを展開出来ませんでした。"},
        {900040, "[内部エラー]\n\nバッファ不足により\n[%s]ファイルを展開出来ませんでした。"},
        {901040, "[内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。"},
    };
    return table;
}

} // namespace

// Returning nullopt lets Reporter::text_of go on to the game's catalogue. Because this is checked
// first, the game cannot override a code listed here.
std::optional<std::string> builtin_text(int code) {
    auto it = texts().find(code);
    if (it == texts().end()) return std::nullopt;
    // Characters with no Shift-JIS code come out as '?', the default replacement of utf8_to_sjis.
    return utf8_to_sjis(it->second);
}

// Used when no table knows the code; the text is converted anew on each call.
std::string fallback_text() {
    return utf8_to_sjis(
        "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。");
}

} // namespace qelmar::diagnostics
