// The command codes of compiled scripts, with the names the compiler gives them by default. This
// list is the one place that numbers the commands: the engine binds its handlers by these names,
// and the writer, qmtool and the tests use them too.
#pragma once

#include <cstdint>
#include <string_view>

namespace qelmar::format {

// X(Identifier, "DEFAULT NAME"), in code order from 0: NOPn codes have no effect, UNUSEDn codes
// are not commands (an instruction with one stops the game).
#define QELMAR_COMMANDS(X) \
    X(Nop0, "NOP0") \
    X(Layer, "LAYER") \
    X(LayerOp, "LAYEROP") \
    X(LayerDel, "LAYERDEL") \
    X(LayerGet, "LAYERGET") \
    X(ClipSet, "CLIPSET") \
    X(ClipGet, "CLIPGET") \
    X(Nop7, "NOP7") \
    X(FileRead, "FILEREAD") \
    X(Nop9, "NOP9") \
    X(InputBox, "INPUTBOX") \
    X(Else, "ELSE") \
    X(Emote, "EMOTE") \
    X(EmoteGet, "EMOTEGET") \
    X(End, "END") \
    X(Option, "OPTION") \
    X(Nop16, "NOP16") \
    X(Unused17, "UNUSED17") \
    X(Unused18, "UNUSED18") \
    X(Unused19, "UNUSED19") \
    X(Unused20, "UNUSED20") \
    X(FileOp, "FILEOP") \
    X(FileInfo, "FILEINFO") \
    X(Flash, "FLASH") \
    X(FlashEnd, "FLASHEND") \
    X(FlashGet, "FLASHGET") \
    X(Real, "REAL") \
    X(TextStyle, "TEXTSTYLE") \
    X(TextGet, "TEXTGET") \
    X(FrameRate, "FRAMERATE") \
    X(Unused30, "UNUSED30") \
    X(Unused31, "UNUSED31") \
    X(Unused32, "UNUSED32") \
    X(Unused33, "UNUSED33") \
    X(Unused34, "UNUSED34") \
    X(Unused35, "UNUSED35") \
    X(Unused36, "UNUSED36") \
    X(Unused37, "UNUSED37") \
    X(Unused38, "UNUSED38") \
    X(Unused39, "UNUSED39") \
    X(Unused40, "UNUSED40") \
    X(Unused41, "UNUSED41") \
    X(Unused42, "UNUSED42") \
    X(Goto, "GOTO") \
    X(Gosub, "GOSUB") \
    X(If, "IF") \
    X(IfSkip, "IFSKIP") \
    X(IfBreak, "IFBREAK") \
    X(IfRedo, "IFREDO") \
    X(IfEnd, "IFEND") \
    X(InputSet, "INPUTSET") \
    X(Int, "INT") \
    X(Nop52, "NOP52") \
    X(LabelGet, "LABELGET") \
    X(Let, "LET") \
    X(Load, "LOAD") \
    X(Loop, "LOOP") \
    X(Break, "BREAK") \
    X(Continue, "CONTINUE") \
    X(LoopEnd, "LOOPEND") \
    X(Unused60, "UNUSED60") \
    X(Math, "MATH") \
    X(ZoomCalc, "ZOOMCALC") \
    X(MenuItem, "MENUITEM") \
    X(MenuSet, "MENUSET") \
    X(MenuDel, "MENUDEL") \
    X(MenuGet, "MENUGET") \
    X(Nop67, "NOP67") \
    X(Nop68, "NOP68") \
    X(Nop69, "NOP69") \
    X(Cursor, "CURSOR") \
    X(Movie, "MOVIE") \
    X(MovieEnd, "MOVIEEND") \
    X(MovieInfo, "MOVIEINFO") \
    X(Nop74, "NOP74") \
    X(Nop75, "NOP75") \
    X(RegRead, "REGREAD") \
    X(Return, "RETURN") \
    X(Nop78, "NOP78") \
    X(TextWait, "TEXTWAIT") \
    X(Nop80, "NOP80") \
    X(Nop81, "NOP81") \
    X(Nop82, "NOP82") \
    X(Unused83, "UNUSED83") \
    X(Save, "SAVE") \
    X(SaveClear, "SAVECLEAR") \
    X(Nop86, "NOP86") \
    X(Sound, "SOUND") \
    X(SoundDel, "SOUNDDEL") \
    X(SoundGet, "SOUNDGET") \
    X(Str, "STR") \
    X(Screen, "SCREEN") \
    X(ScriptInfo, "SCRIPTINFO") \
    X(Thread, "THREAD") \
    X(ThreadEnd, "THREADEND") \
    X(ThreadGet, "THREADGET") \
    X(TextSet, "TEXTSET") \
    X(TextSetGet, "TEXTSETGET") \
    X(TrayIcon, "TRAYICON") \
    X(Nop99, "NOP99") \
    X(VarOp, "VAROP") \
    X(VarInfo, "VARINFO") \
    X(Wait, "WAIT") \
    X(Window, "WINDOW") \
    X(WindowHide, "WINDOWHIDE") \
    X(WindowGet, "WINDOWGET") \
    X(Text, "TEXT") \
    X(FrameSet, "FRAMESET") \
    X(FrameFree, "FRAMEFREE") \
    X(FrameGet, "FRAMEGET") \
    X(TextValue, "TEXTVALUE") \
    X(Unused111, "UNUSED111") \
    X(Unused112, "UNUSED112") \
    X(Unused113, "UNUSED113") \
    X(Unused114, "UNUSED114") \
    X(Unused115, "UNUSED115") \
    X(Unused116, "UNUSED116") \
    X(Unused117, "UNUSED117") \
    X(Unused118, "UNUSED118")

enum class Command : uint8_t {
#define QELMAR_COMMAND_ENUM(id, name) id,
    QELMAR_COMMANDS(QELMAR_COMMAND_ENUM)
#undef QELMAR_COMMAND_ENUM
};

inline constexpr int kCommandCount = 119;
static_assert(int(Command::Unused118) == kCommandCount - 1);

constexpr int code(Command c) { return int(c); }

// The default name of a command code ("LAYER"); empty outside 0 to 118.
std::string_view default_command_name(int code);
// The code of a default name (ASCII letters in any case), or -1.
int command_of_name(std::string_view name);
// A code reserved for no command (UNUSEDn): the engine reports it as undefined.
bool is_unused_code(int code);

} // namespace qelmar::format
