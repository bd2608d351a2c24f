#include "format/command_definitions.h"

#include <array>
#include <cctype>
#include <stdexcept>

namespace qelmar::format {
namespace {

// The range classes the table uses, named by the values the parameter fetch accepts.
enum RangeClass : uint8_t {
    kAnyValue = 0,
    kAtLeast1 = 2,
    k0To1 = 3,
    k0To8 = 8,
    k0To18 = 11,
    k0To256 = 12,
    k1To1024 = 16,
    kColourOrMinus1 = 24, // -1 or 0x000000 to 0xFFFFFF
    kColour = 25,         // 0x000000 to 0xFFFFFF
    kWindow0To3 = 28,     // 0 to 3, with the window-number reports
};

// One argument at its slot number. Slots that a command leaves out become placeholders named
// RESERVEDn (numeric, any value), so that every listed argument keeps its slot.
struct Slot {
    int slot;
    std::string name;
    uint8_t kind = kNumeric;
    uint8_t range_class = kAnyValue;
};
using Slots = std::vector<Slot>;

// count slots from first on, named PREFIX1, PREFIX2, and so on.
Slots series(int first, const std::string& prefix, int count, uint8_t kind = kNumeric) {
    Slots slots;
    for (int i = 0; i < count; ++i)
        slots.push_back({first + i, prefix + std::to_string(i + 1), kind});
    return slots;
}

Slots operator+(Slots a, const Slots& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void define(std::vector<CommandDef>& table, Command id, const Slots& slots = {}) {
    int code = format::code(id);
    CommandDef& command = table.at(size_t(code));
    if (!command.name.empty())
        throw std::logic_error("command code " + std::to_string(code) + " defined twice");
    command.name = std::string(default_command_name(code));
    for (const Slot& s : slots) {
        if (size_t(s.slot) < command.arguments.size())
            throw std::logic_error(command.name + ": slots out of order at " + s.name);
        while (command.arguments.size() < size_t(s.slot))
            command.arguments.push_back(
                {"RESERVED" + std::to_string(command.arguments.size()), kNumeric, kAnyValue});
        command.arguments.push_back({s.name, s.kind, s.range_class});
    }
}


// clang-format off
std::vector<CommandDef> build_table() {
    std::vector<CommandDef> t(kCommandCount);

    // ---- Layers ----

    // LAYER: create a layer (from an image file, as a blank group, or sharing another layer's
    // picture) and set its attributes. Numeric attributes take assignment operators.
    define(t, Command::Layer, {
        {0, "NAME", kString},
        {1, "NO"},                  // numeric suffix, also the order number of a new layer
        {2, "VISIBLE"},
        {3, "OPACITY", kNumeric, k0To256},
        {4, "X"},
        {5, "Y"},
        {6, "ORDER"},               // the handler keeps it at 1 or more
        {7, "WIDTH"},               // the handler refuses widths above 8192 with its own message
        {8, "HEIGHT"},
        {11, "TEXSLOT"},
        {12, "TEXTURE"},
        {13, "TEXTARGET"},
        {14, "RENDER"},
        {15, "FINEX"},
        {16, "FINEY"},
        {17, "SCALEX"},
        {18, "SCALEY"},
        {19, "ROTX"},
        {20, "ROTY"},
        {21, "ROTZ"},
        {22, "ORIGINX"},
        {23, "ORIGINY"},
        {24, "TEXVAL1"},
        {25, "TEXVAL2"},
        {26, "TEXVAL3"},
        {27, "QUALITY", kNumeric, k0To256},
        {28, "TINT"},               // 0 to 0x1000000: no class is exactly that, so unchecked
        {29, "TEXOPTION"},
        {30, "TEXLAYER", kString},
        {31, "TEXWEIGHT", kNumeric, k0To256},
        {32, "KEEPSIZE", kNumeric, k0To1},
        {33, "FILE", kString},
        {34, "SHARE", kString},
        {35, "ALPHAMASK", kString},
        {37, "THRESHOLD", kNumeric, k0To256},
        {38, "MASK", kString},
        {39, "MASKNO"},
        {40, "SOFTNESS"},           // stored as given
        {41, "BLEND", kNumeric, k0To18}, // the 19 blend modes; others must not reach composition
        {43, "USER1"},
        {44, "USER2"},
    });

    // LAYEROP: one image operation on layers, chosen by the first operation slot present
    // (24 to 69). VALUE and VALUE2 are evaluated by the operation that needs them, which also
    // checks their range.
    define(t, Command::LayerOp, {
        {0, "NAME", kString},
        {1, "NAME2", kString},
        {2, "NAME3", kString},
        {3, "NAME4", kString},
        {4, "NO"},
        {5, "NO2"},
        {6, "NO3"},
        {7, "NO4"},
        {9, "VALUE", kRaw},
        {10, "VALUE2", kRaw},
        {11, "TEXT", kString},
        {12, "X"},
        {13, "Y"},
        {14, "X2"},
        {15, "Y2"},
        {16, "WIDTH"},              // 1 to 8192, checked by the scaling operations
        {17, "HEIGHT"},
        {18, "SRCLEFT"},
        {19, "SRCTOP"},
        {20, "SRCRIGHT"},
        {21, "SRCBOTTOM"},
        {22, "FINEWIDTH"},
        {23, "FINEHEIGHT"},
        {24, "SCALE"},
        {25, "BILINEAR"},
        {26, "BICUBIC"},
        {27, "SUPERSAMPLE"},
        {28, "LANCZOS"},
        {29, "ROTATE"},
        {31, "SATURATE"},
        {32, "LEVELS"},
        {33, "SEPIA"},
        {34, "PASTE"},
        {35, "PASTEOPACITY"},
        {36, "CROSSFADE"},
        {37, "RULE"},
        {38, "DIFF"},
        {39, "SAME"},
        {40, "TRIM"},
        {41, "CANVAS"},
        {42, "BRIGHTNESS"},
        {43, "THRESHOLD"},
        {44, "FLIP"},
        {45, "MIRROR"},
        {46, "MOSAIC"},
        {47, "BLUR"},
        {48, "HBLUR"},
        {49, "VBLUR"},
        {50, "BLUR2"},
        {51, "SHADOW"},
        {52, "SHADOW2"},
        {53, "SCATTER"},
        {54, "HWAVE"},
        {55, "VWAVE"},
        {56, "WAVE"},
        {57, "INVERT"},
        {58, "FILL"},
        {59, "ALPHA"},
        {60, "FILLARGB"},
        {61, "SWIRL"},
        {62, "STYLE"},
        {63, "DRAWTEXT"},
        {64, "COPY"},
        {65, "COPYMODEL"},
        {66, "SWAP"},
        {67, "SWAPALL"},
        {68, "TEXPASTE"},
        {69, "TEXOP"},
    });

    // LAYERDEL: delete a layer, or a group with all its descendants.
    define(t, Command::LayerDel, {
        {0, "NAME", kString},
        {1, "NO"},
    });

    // LAYERGET: read one attribute of a layer into VAR; the first selector present is served.
    define(t, Command::LayerGet, {
        {0, "NAME", kString},
        {1, "NO"},
        {2, "EXIST"},
        {3, "VISIBLE"},
        {4, "OPACITY"},
        {5, "X"},
        {6, "Y"},
        {7, "ORDER"},
        {9, "THRESHOLD"},
        {10, "MASK"},
        {11, "SOFTNESS"},
        {12, "BLEND"},
        {13, "WIDTH"},
        {14, "HEIGHT"},
        {15, "FINEX"},
        {16, "FINEY"},
        {17, "SCALEX"},
        {18, "SCALEY"},
        {19, "TEXVAL1"},
        {20, "TEXVAL2"},
        {21, "TEXVAL3"},
        {22, "TEXMODE"},
        {23, "WINCOLOR"},           // the value is a window number, clamped by the handler
        {24, "WINALPHA"},
        {25, "WINPIXEL"},
        {26, "COLOR"},
        {27, "EDGE"},
        {28, "USER1"},
        {29, "USER2"},
        {30, "VAR"},
        {31, "POINTX"},
        {32, "POINTY"},
    });

    // FRAMESET: load a frame-set file into a layer and show one of its frames.
    define(t, Command::FrameSet, {
        {0, "NAME", kString},
        {1, "NO"},
        {2, "FILE", kString},
        {3, "FRAME"},               // clamped to the frames the file has
    });

    // FRAMEFREE: release a layer's frame set; the picture stays.
    define(t, Command::FrameFree, {
        {0, "NAME", kString},
        {1, "NO"},
    });

    // FRAMEGET: read a frame-set header value into VAR.
    define(t, Command::FrameGet, {
        {0, "NAME", kString},
        {1, "NO"},
        {2, "VAR"},
        {3, "COUNT"},
        {4, "VALUEA"},
        {5, "VALUEB"},
        {6, "VALUEC"},
    });

    // ---- Text and the message display ----

    // TEXTSTYLE: set values of a text style slot (slot 0 is the message style). Colours,
    // gradient, direction, background, size, line height and bold are refused outside their
    // ranges; SLOT (0 to 7, no class is exactly that) and FONT are checked by the handler.
    define(t, Command::TextStyle, {
        {0, "SLOT"},
        {1, "FONT"},
        {2, "FACE", kString},
        {3, "SMOOTH"},
        {4, "COLOR", kNumeric, kColour},
        {5, "COLOR2", kNumeric, kColourOrMinus1}, // -1 draws with COLOR alone
        {6, "GRADIENT", kNumeric, k0To8},
        {7, "DIRECTION", kNumeric, k0To8},
        {8, "BACKGROUND", kNumeric, k0To1},
        {9, "SIZE", kNumeric, k0To256},
        {10, "LINEHEIGHT", kNumeric, k0To256},
        {11, "BOLD", kNumeric, k0To1},
    });

    // TEXTGET: read a value of the message style, of the font list or of a character's size
    // into VAR.
    define(t, Command::TextGet, {
        {0, "FONT"},
        {1, "FACE"},
        {2, "SMOOTH"},
        {3, "COLOR"},
        {4, "COLOR2"},
        {5, "GRADIENT"},
        {6, "DIRECTION"},
        {7, "BACKGROUND"},
        {8, "SIZE"},
        {9, "LINEHEIGHT"},
        {10, "BOLD"},
        {11, "FONTCOUNT"},
        {12, "ZERO"},
        {13, "SCRIPT"},
        {14, "CHARWIDTH"},
        {15, "CHARHEIGHT"},
        {17, "TEXT", kString},
        {18, "VAR"},
    });

    // TEXT: append a literal text to the message. The compiler emits the text as a string
    // argument in slot 0.
    define(t, Command::Text, {
        {0, "TEXT", kString},
    });

    // TEXTVALUE: append the value of an expression to the message; the handler evaluates it
    // itself, as an integer, a real or a text according to its expression type.
    define(t, Command::TextValue, {
        {0, "VALUE", kRaw},
    });

    // TEXTSET: message display settings, control items and the three wait switches.
    define(t, Command::TextSet, Slots{
        {0, "LAYER", kString},
        {1, "MODE"},
    } + series(2, "ADVANCE", 4) + series(6, "SKIP", 4) + Slots{
        {10, "DELAY"},
        {11, "NEWLINE"},
        {12, "NEWPAGE"},
        {13, "NEWLINE2"},
        {14, "NEWPAGE2"},
        {15, "CLICK"},
        {16, "FINISH"},
        {17, "WAITNEWLINE"},
        {18, "WAITNEWPAGE"},
        {19, "WAITCLICK"},
    });

    // TEXTSETGET: read a message display setting into VAR.
    define(t, Command::TextSetGet, {
        {1, "MODE"},
        {2, "CURSORX"},
        {3, "CURSORY"},
        {4, "WAITING"},
        {5, "WAITNEWLINE"},
        {6, "WAITNEWPAGE"},
        {7, "WAITCLICK"},
        {8, "VAR"},
    });

    // TEXTWAIT: end the message and let the thread wait for the display. The handler does not
    // fetch parameters: it reads the first 8 bytes of its first argument record as the message
    // position, which the compiler writes there. The one slot exists so that the compiler has
    // an argument to emit.
    define(t, Command::TextWait, {
        {0, "MESSAGE", kRaw},
    });

    // ---- Variables ----

    // INT, REAL, STR: declare a variable or array at run time. Both arguments are evaluated by
    // the handler (the first in declaration mode, the second with the evaluator of the type).
    define(t, Command::Int, {
        {0, "VAR", kRaw},
        {1, "VALUE", kRaw},
    });
    define(t, Command::Real, {
        {0, "VAR", kRaw},
        {1, "VALUE", kRaw},
    });
    define(t, Command::Str, {
        {0, "VAR", kRaw},
        {1, "VALUE", kRaw},
    });

    // LET: assignment. The handler reads its two records by position (no parameter fetch):
    // slot 0 the target, slot 1 the value; the target's operator byte is the assignment.
    define(t, Command::Let, {
        {0, "VAR", kRaw},
        {1, "VALUE", kRaw},
    });

    // VAROP: conversions, substrings, width and case changes, array resize, insert, delete, and
    // reset of global variables (switches per type and kind byte).
    define(t, Command::VarOp, Slots{
        {0, "SRC"},
        {1, "DEST"},
        {2, "MIDB"},
        {3, "MID"},
        {4, "START"},
        {5, "LENGTH"},
        {6, "CONVERT"},
        {7, "UPPER"},
        {8, "MBUPPER"},
        {9, "LOWER"},
        {10, "MBLOWER"},
        {11, "FULLWIDTH"},
        {12, "HALFWIDTH"},
        {13, "RESIZE"},             // the handler refuses sizes below 1
        {14, "INSERT"},
        {15, "DELETE"},
        {16, "RESET"},
    } + series(17, "INT", 4) + series(21, "REAL", 4) + series(25, "STR", 4));

    // VARINFO: type, dimensions, sizes, string length or search result of a variable into VAR.
    define(t, Command::VarInfo, Slots{
        {0, "SRC"},
        {1, "VAR"},
        {2, "TYPE"},
        {3, "CHARSIZE"},
        {4, "DIMS"},
    } + series(5, "SIZE", 8) + Slots{
        {13, "LENGTH"},
        {14, "FIND"},
        {15, "FINDINT"},
        {16, "FINDREAL"},
        {17, "FINDSTR", kString},
        {18, "FROM"},
    });

    // ---- Control flow and threads ----

    // GOTO: jump to a label. The handler reads its record by position; the compiler emits the
    // label name as a string in slot 0 (resolved at load time when constant).
    define(t, Command::Goto, {
        {0, "LABEL", kString},
    });

    // GOSUB: call a label with up to 16 integer, 16 real and 16 string parameters. The real
    // parameters are evaluated by the handler with real arithmetic.
    define(t, Command::Gosub, Slots{
        {0, "LABEL", kString},
    } + series(1, "INT", 16) + series(17, "REAL", 16, kRaw) + series(33, "STR", 16, kString));

    // RETURN: return from GOSUB with up to 16 integer, 16 real and 16 string values.
    define(t, Command::Return,
           series(0, "INT", 16) + series(16, "REAL", 16, kRaw) + series(32, "STR", 16, kString));

    // IF: open an IF block. The handler reads its three records by position: the condition, and
    // two records whose length fields carry the instruction numbers of the block's first ELSE
    // and of its IFEND (hence raw: they are never evaluated).
    define(t, Command::If, {
        {0, "CONDITION"},
        {1, "NEXT", kRaw},
        {2, "END", kRaw},
    });

    // ELSE: else branch; with a condition an else-if, whose second record carries the
    // instruction number of the next ELSE. Read by position like IF.
    define(t, Command::Else, {
        {0, "CONDITION"},
        {1, "NEXT", kRaw},
    });

    // IFSKIP, IFEND, LOOPEND: no arguments.
    define(t, Command::IfSkip);
    define(t, Command::IfEnd);
    define(t, Command::LoopEnd);

    // IFBREAK, IFREDO, BREAK, CONTINUE: the number of enclosing blocks or loops (1 when absent).
    define(t, Command::IfBreak, {{0, "LEVEL"}});
    define(t, Command::IfRedo, {{0, "LEVEL"}});
    define(t, Command::Break, {{0, "LEVEL"}});
    define(t, Command::Continue, {{0, "LEVEL"}});

    // LOOP: open a counted loop (-1 endless). It fetches its parameters, so the second record,
    // whose length field carries the instruction number of the LOOPEND, must be raw.
    define(t, Command::Loop, {
        {0, "COUNT"},
        {1, "END", kRaw},
    });

    // WAIT: suspend the thread for a number of frames or milliseconds.
    define(t, Command::Wait, {
        {0, "FRAME"},
        {1, "TIME"},
    });

    // END: end the engine, optionally restarting it.
    define(t, Command::End, {
        {0, "RESTART"},
    });

    // LABELGET: test whether a label exists.
    define(t, Command::LabelGet, {
        {0, "LABEL", kString},
        {1, "VAR"},
        {2, "EXIST"},
    });

    // THREAD: create, restart or change a script thread. REAL1 to REAL10 are fetched as
    // integers and converted.
    define(t, Command::Thread, Slots{
        {0, "NAME", kString},
        {1, "RUN1"},
        {2, "RUN2"},
        {3, "ORDER"},               // the handler keeps it at 1 or more
    } + series(4, "INT", 10) + series(14, "REAL", 10) + Slots{
        {34, "LABEL", kString},
        {35, "POSITION", kString},
        {37, "RERUN"},
    });

    // THREADEND: end a script thread (the current one when NAME is absent).
    define(t, Command::ThreadEnd, {
        {0, "NAME", kString},
    });

    // THREADGET: read a value of a script thread into VAR, including its saved position.
    define(t, Command::ThreadGet, {
        {0, "NAME", kString},
        {1, "VAR"},
        {2, "EXIST"},
        {3, "RUN1"},
        {4, "RUN2"},
        {5, "ORDER"},
        {6, "PATH"},
        {7, "SCRIPT"},
        {8, "LINE"},
        {9, "CALLPATH"},
        {10, "CALLSCRIPT"},
        {11, "CALLLINE"},
        {12, "MESSAGE1"},
        {13, "MESSAGE2"},
        {16, "IFDEPTH"},
        {17, "CALLDEPTH"},
        {18, "LOOPDEPTH"},
        {19, "POSITION"},
    });

    // ---- Queries and calculations ----

    // MATH: mathematical functions and random numbers into VAR. X and Y are evaluated by the
    // selected function itself (real or integer arithmetic).
    define(t, Command::Math, {
        {0, "VAR"},
        {1, "X", kRaw},
        {2, "Y", kRaw},
        {3, "TEXT", kString},
        {4, "SIN"},
        {5, "ASIN"},
        {6, "SINH"},
        {7, "COS"},
        {8, "ACOS"},
        {9, "COSH"},
        {10, "TAN"},
        {11, "ATAN"},
        {12, "ATAN2"},
        {13, "TANH"},
        {14, "SQRT"},
        {15, "ABS"},
        {16, "EXP"},
        {17, "LOG"},
        {18, "LOG10"},
        {19, "POW"},
        {20, "RANDOM"},
        {21, "CRC"},
    });

    // ZOOMCALC: position and scale calculation on an integer and a real array.
    define(t, Command::ZoomCalc, {
        {0, "INTARRAY"},
        {1, "REALARRAY"},
    });

    // SCRIPTINFO: facts about the script list into VAR.
    define(t, Command::ScriptInfo, {
        {0, "PATH"},
        {1, "COUNT"},
        {2, "VALUE"},
        {3, "MODELHOST"},
        {4, "NO"},
        {5, "VAR"},
    });

    // ---- Input, frame rate, options ----

    // FRAMERATE: frame rate target and frame-skip permission. The pacing divides by the rate,
    // so 0 and below are refused.
    define(t, Command::FrameRate, {
        {0, "RATE", kNumeric, kAtLeast1},
        {1, "SKIP"},
    });

    // INPUTSET: key scanning, joystick polling and mouse input switches.
    define(t, Command::InputSet, {
        {0, "KEY"},
        {1, "JOYSTICK"},
        {2, "MOUSE"},
    });

    // ---- Sound ----

    // SOUND: create sound and group nodes, load, play, fade, stop, pause, positions, loops,
    // volume, pan and speed. PAN and FREQ outside 0 to 512 have a defined effect (centre pan,
    // normal speed), so they are not refused.
    define(t, Command::Sound, {
        {0, "NAME", kString},
        {1, "ON"},
        {2, "FILE", kString},
        {3, "PLAY"},
        {4, "PAUSE"},
        {5, "TIME"},
        {6, "START"},
        {7, "LOOPSTART"},
        {8, "END"},
        {9, "LOOP"},
        {10, "VOL", kNumeric, k0To256},
        {11, "PAN"},
        {12, "FREQ"},
    });

    // SOUNDDEL: delete a sound node, or a group with everything below it.
    define(t, Command::SoundDel, {
        {0, "NAME", kString},
    });

    // SOUNDGET: read one property of a sound node into VAR.
    define(t, Command::SoundGet, {
        {0, "NAME", kString},
        {1, "LOADED"},
        {2, "ON"},
        {3, "PLAYING"},
        {4, "PAUSE"},
        {5, "VOL"},
        {6, "PAN"},
        {7, "FREQ"},
        {8, "FILE"},
        {9, "DECODER"},
        {10, "START"},
        {11, "LOOPSTART"},
        {12, "END"},
        {13, "LOOP"},
        {14, "COUNT"},
        {15, "POS"},
        {16, "LENGTH"},
        {17, "CHANNELS"},
        {18, "BITS"},
        {19, "RATE"},
        {20, "LEVEL"},
        {21, "LEVEL2"},
        {22, "SOURCE"},
        {23, "VAR"},
    });

    // ---- Windows and screen ----

    // WINDOW: create and configure a game window.
    define(t, Command::Window, {
        {0, "NO", kNumeric, kWindow0To3},
        {1, "TITLE", kString},
        {2, "ALPHA"},
        {3, "SHOW"},
        {4, "X"},
        {5, "Y"},
        {6, "ZORDER"},              // checked by the handler (3 is refused for window 0)
        {7, "WIDTH"},
        {8, "HEIGHT"},
        {9, "VIEWWIDTH"},
        {10, "VIEWHEIGHT"},
        {11, "FOREGROUND"},
        {12, "MAXBOX"},
        {13, "FULLSCREEN"},
        {14, "MINIMIZE"},
        {15, "MAXIMIZE"},
        {16, "MAXOK"},
        {17, "MINOK"},
        {18, "CLOSEMODE"},          // checked by the handler for window 0
        {19, "FLASHCOUNT"},
        {20, "FLASHTIME"},
        {21, "LAYERSET", kString},
        {22, "MENU", kString},
        {23, "SHAPE", kString},
        {24, "CLICKMASK", kString},
        {25, "RESIZE"},
    });

    // WINDOWHIDE: hide a sub-window (the handler refuses window 0).
    define(t, Command::WindowHide, {
        {0, "NO", kNumeric, kWindow0To3},
    });

    // WINDOWGET: read one property of a game window into VAR.
    define(t, Command::WindowGet, {
        {0, "NO", kNumeric, kWindow0To3},
        {1, "VAR"},
        {2, "EXIST"},
        {3, "ALPHA"},
        {4, "SHOW"},
        {5, "ACTIVE"},
        {6, "TITLE"},
        {7, "X"},
        {8, "Y"},
        {10, "WIDTH"},
        {11, "HEIGHT"},
        {12, "VIEWWIDTH"},
        {13, "VIEWHEIGHT"},
        {14, "MONITOR"},
        {15, "FULLSCREEN"},
        {16, "MAXIMIZED"},
        {17, "MINIMIZED"},
    });

    // SCREEN: logical screen size, screen-saver block, keep-running flag, the four play clocks.
    define(t, Command::Screen, {
        {0, "NOSAVER"},
        {1, "RUNINACTIVE"},
        {2, "WIDTH"},               // taken only when both are above 0
        {3, "HEIGHT"},
        {4, "CLOCK0"},
        {5, "CLOCK1"},
        {6, "CLOCK2"},
        {7, "CLOCK3"},
    });

    // ---- Save data and files ----

    // SAVE: prepare a data block and/or write the prepared blocks to a save file or a memory
    // save slot. Blocks are numbered 1 to 1024.
    define(t, Command::Save, Slots{
        {0, "FILE", kString},
        {1, "MEM"},                 // 0 to 499, or 99999 for the memory-slot archive
        {2, "DNO", kNumeric, k1To1024},
        {3, "VAR"},
        {4, "LAYER", kString},
        {5, "LAYERNO"},
    } + series(6, "INT", 4) + series(10, "REAL", 4) + series(14, "STR", 4));

    // LOAD: restore one data block from a save file or a memory save slot.
    define(t, Command::Load, {
        {0, "FILE", kString},
        {1, "MEM"},
        {2, "DNO", kNumeric, k1To1024},
        {3, "VAR"},
        {4, "LAYER", kString},
        {5, "LAYERNO"},
    });

    // SAVECLEAR: discard every prepared data block.
    define(t, Command::SaveClear);

    // FILEREAD: read a comma-separated text file into a string array, or count its fields.
    define(t, Command::FileRead, {
        {0, "FILE", kString},
        {1, "COUNT"},
        {2, "READ"},
        {3, "VAR"},
    });

    // FILEOP: create folders, copy, delete, start programs, export a layer as an image file,
    // preload files into the memory cache.
    define(t, Command::FileOp, {
        {0, "FILE", kString},
        {1, "DEST", kString},
        {2, "FOLDER", kString},
        {3, "MKDIR"},
        {4, "COPY"},
        {5, "DELETE"},
        {6, "RUN"},
        {7, "RUNWAIT"},
        {8, "PARAM", kString},
        {9, "QUALITY"},             // clamped by the exporter
        {10, "LAYER", kString},
        {11, "LAYERNO"},
        {12, "BMP"},
        {13, "PNG"},
        {14, "JPEG"},
        {15, "CACHEIMAGE"},         // cache group 1 to 4: no class is exactly that
        {16, "CACHESOUND"},
    });

    // FILEINFO: folder, file, image or sound existence, file size, associated program.
    define(t, Command::FileInfo, {
        {0, "FOLDER", kString},
        {1, "FILE", kString},
        {2, "IMAGE", kString},
        {3, "SOUND", kString},
        {4, "EXIST"},
        {5, "SIZE"},
        {6, "PROGRAM"},
        {7, "VAR"},
    });

    // ---- Movies and hosted players ----

    // MOVIE: set the movie file, rectangle and volume; play or stop.
    define(t, Command::Movie, {
        {0, "FILE", kString},
        {1, "PLAY"},
        {2, "X"},
        {3, "Y"},
        {4, "WIDTH"},
        {5, "HEIGHT"},
        {6, "VOL", kNumeric, k0To256},
    });

    // MOVIEEND: stop and close the movie.
    define(t, Command::MovieEnd);

    // MOVIEINFO: movie player state, or the MPEG version of a movie file, into VAR.
    define(t, Command::MovieInfo, {
        {0, "PLAYING"},
        {1, "X"},
        {2, "Y"},
        {3, "WIDTH"},
        {4, "HEIGHT"},
        {5, "VOL"},
        {6, "FILE", kString},
        {7, "VAR"},
    });

    // FLASH: create the hosted Flash player window and play a movie in it.
    define(t, Command::Flash, {
        {0, "FILE", kString},
        {1, "PLAY"},
        {2, "X"},
        {3, "Y"},
        {4, "WIDTH"},
        {5, "HEIGHT"},
        {6, "VALUE"},
    });

    // FLASHEND: destroy the Flash player window.
    define(t, Command::FlashEnd);

    // FLASHGET: a state of the Flash player into VAR.
    define(t, Command::FlashGet, {
        {0, "PLAYING"},
        {1, "ROOTVAR"},
        {2, "X"},
        {3, "Y"},
        {4, "WIDTH"},
        {5, "HEIGHT"},
        {6, "FRAME"},
        {7, "VALUE"},
        {8, "RESULT"},
        {9, "VAR"},
    });

    // EMOTE: drive the animated character model of a layer.
    define(t, Command::Emote, Slots{
        {0, "NAME", kString},
        {1, "NO"},
        {2, "PLAY"},
        {4, "SWITCH"},
        {5, "FACTOR1"},             // 1/256 steps, clamped to 0 to 1 by the handler
        {6, "FACTOR2"},
        {7, "FACTOR3"},
        {8, "VALUES"},
    } + series(9, "VALUE", 5) + Slots{
        {14, "ACTION"},
        {15, "MOTION", kString},
        {16, "START"},
        {17, "STOP"},
        {18, "TIME"},
        {19, "RATIO"},
        {20, "VARNAMES"},
        {21, "VARVALUES"},
        {22, "VARCOUNT"},
        {23, "VARTEXT", kString},
    });

    // EMOTEGET: ask about a layer's model (state, motion playing, name query, variable text).
    define(t, Command::EmoteGet, {
        {0, "NAME", kString},
        {1, "NO"},
        {2, "MOTION", kString},
        {3, "VAR"},
        {4, "STATE"},
        {5, "PLAYING"},
        {6, "QUERY"},
        {7, "VARTEXT"},
    });

    // ---- Menus, tray icon, cursor ----

    // MENUITEM: create or change a menu node (a trailing "/" names a submenu).
    define(t, Command::MenuItem, {
        {0, "NAME", kString},
        {1, "CAPTION", kString},
        {2, "ORDER"},               // the handler keeps it at 1 or more
        {3, "SHOW"},
        {4, "ENABLE"},
        {5, "CHECK"},
        {6, "VALUE"},
    });

    // MENUSET: build a menu set into the popup menu and show it at the mouse position.
    define(t, Command::MenuSet, {
        {0, "NAME", kString},
        {1, "POPUP"},
    });

    // MENUDEL: delete a menu node, or a group with its descendants.
    define(t, Command::MenuDel, {
        {0, "NAME", kString},
    });

    // MENUGET: a value of a menu node into VAR.
    define(t, Command::MenuGet, {
        {0, "VAR"},
        {1, "NAME", kString},
        {2, "CAPTION"},
        {3, "EXIST"},
        {4, "ORDER"},
        {5, "SHOW"},
        {6, "ENABLE"},
        {7, "CHECK"},
        {8, "VALUE"},
    });

    // TRAYICON: show, update or remove the tray icon and set its menu.
    define(t, Command::TrayIcon, {
        {0, "ON"},
        {1, "TIP", kString},
        {2, "ICON", kString},
        {3, "MENU", kString},
    });

    // CURSOR: automatic hiding, position, system cursor shape, cursor from a layer.
    define(t, Command::Cursor, {
        {0, "AUTOHIDE"},            // 0, 1 or 2; other values do nothing
        {1, "DELAY"},
        {2, "REVEAL1"},
        {3, "REVEAL2"},
        {4, "REVEAL3"},
        {5, "X"},
        {6, "Y"},
        {7, "SHAPE"},
        {8, "HOTX"},
        {9, "HOTY"},
        {10, "IMAGE", kString},
    });

    // ---- System dialogs, clipboard, registry ----

    // INPUTBOX: message box with a button result, or the text-input dialog.
    define(t, Command::InputBox, {
        {0, "CAPTION", kString},
        {1, "TEXT", kString},
        {9, "INITIAL", kString},
        {10, "TEXTVAR"},
        {11, "VAR"},
        {13, "OKCANCEL"},
        {14, "YESNO"},
        {15, "YESNOCANCEL"},
        {16, "INPUT"},
        {17, "MAXLEN"},
        {18, "DEFBUTTON"},
        {19, "ICON"},
    });

    // CLIPSET: put a text on the clipboard.
    define(t, Command::ClipSet, {
        {0, "ON"},
        {1, "TEXT", kString},
    });

    // CLIPGET: the clipboard's text into a string variable element.
    define(t, Command::ClipGet, {
        {0, "ON"},
        {1, "VAR"},
    });

    // REGREAD: a registry value into a variable element.
    define(t, Command::RegRead, {
        {0, "KEY", kString},
        {1, "NAME", kString},
        {2, "VAR"},
    });

    // OPTION: the per-command option switches. Slot k + 1 sets the switch of command code k
    // (1 to 119) and is named after that command; codes without a command get SWITCHk.
    Slots switches;
    for (int k = 1; k <= kCommandCount; ++k) {
        std::string name = k == code(Command::Option) ? "OPTION" : k < kCommandCount ? t[size_t(k)].name : "";
        switches.push_back({k + 1, name.empty() ? "SWITCH" + std::to_string(k) : name});
    }
    define(t, Command::Option, switches);

    // The codes without arguments of their own: NOPn and UNUSEDn.
    for (int code = 0; code < kCommandCount; ++code)
        if (t[size_t(code)].name.empty()) define(t, Command(code));
    return t;
}
// clang-format on

} // namespace

const std::vector<CommandDef>& default_command_definitions() {
    static const std::vector<CommandDef> table = build_table();
    return table;
}

} // namespace qelmar::format
