// The system variables (numbers below 1000): their numbers, the names the script language gives
// them ("SYS." + name), their types and which of them a script may assign. The one table that
// the engine, the compiler and the tests share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qelmar::format {

enum class ValueType : uint8_t { None = 0, Integer = 1, Real = 2, Text = 3 };

// X(Identifier, number, "NAME", type) for the variables that stand alone; the numbered series
// (window mouse positions, keys, joystick directions) follow below.
#define QELMAR_SYSTEM_VARIABLES(X) \
    X(Date, 0, "DATE", Integer) \
    X(Clock, 1, "CLOCK", Integer) \
    X(OsVersion, 2, "OSVERSION", Integer) \
    X(DxVersion, 3, "DXVERSION", Integer) \
    X(SoundOn, 4, "SOUNDON", Integer) \
    X(MemoryTotal, 5, "MEMORYTOTAL", Integer) \
    X(MemoryLoad, 6, "MEMORYLOAD", Integer) \
    X(MemoryFree, 7, "MEMORYFREE", Integer) \
    X(ReadOnly, 9, "READONLY", Integer) \
    X(Pi, 10, "PI", Real) \
    X(Debug, 11, "DEBUG", Integer) \
    X(Arg, 12, "ARG", Text) \
    X(ArgCount, 13, "ARGCOUNT", Integer) \
    X(DropFile, 14, "DROPFILE", Text) \
    X(DropCount, 15, "DROPCOUNT", Integer) \
    X(LoopCount, 48, "LOOPCOUNT", Integer) \
    X(RefInt, 50, "REFINT", Integer) \
    X(RefReal, 51, "REFREAL", Real) \
    X(RefStr, 52, "REFSTR", Text) \
    X(Param, 53, "PARAM", Integer) \
    X(ParamReal, 54, "PARAMREAL", Real) \
    X(ParamStr, 55, "PARAMSTR", Text) \
    X(ParamCount, 56, "PARAMCOUNT", Integer) \
    X(Result, 60, "RESULT", Integer) \
    X(ResultReal, 61, "RESULTREAL", Real) \
    X(ResultStr, 62, "RESULTSTR", Text) \
    X(ResultCount, 63, "RESULTCOUNT", Integer) \
    X(ThreadParam, 67, "THREADPARAM", Integer) \
    X(ThreadParamReal, 68, "THREADPARAMREAL", Real) \
    X(ThreadParamStr, 69, "THREADPARAMSTR", Text) \
    X(RefType, 70, "REFTYPE", Integer) \
    X(ExeFolder, 103, "EXEFOLDER", Text) \
    X(WorkFolder, 104, "WORKFOLDER", Text) \
    X(SaveFolder, 105, "SAVEFOLDER", Text) \
    X(AppDataFolder, 106, "APPDATAFOLDER", Text) \
    X(DocumentsFolder, 107, "DOCUMENTSFOLDER", Text) \
    X(Version, 108, "VERSION", Integer) \
    X(LoopCounter, 109, "LOOPCOUNTER", Integer) \
    X(PassCounter, 110, "PASSCOUNTER", Integer) \
    X(PlayTime, 111, "PLAYTIME", Integer) \
    X(SaveFolderMode, 112, "SAVEFOLDERMODE", Integer) \
    X(D3d, 113, "D3D", Integer) \
    X(DesktopDepth, 114, "DESKTOPDEPTH", Integer) \
    X(DesktopWidth, 115, "DESKTOPWIDTH", Integer) \
    X(DesktopHeight, 116, "DESKTOPHEIGHT", Integer) \
    X(WindowEvent1, 117, "WINDOWEVENT1", Integer) \
    X(WindowEvent2, 118, "WINDOWEVENT2", Integer) \
    X(WindowEvent3, 119, "WINDOWEVENT3", Integer) \
    X(WindowEvent4, 120, "WINDOWEVENT4", Integer) \
    X(SettingSwitch, 121, "SETTINGSWITCH", Integer) \
    X(MessageText, 122, "MESSAGETEXT", Text) \
    X(MessageItems, 123, "MESSAGEITEMS", Text) \
    X(SummaryCount, 124, "SUMMARYCOUNT", Integer) \
    X(ThreadName, 125, "THREADNAME", Text) \
    X(ThreadCount, 126, "THREADCOUNT", Integer) \
    X(Char, 127, "CHAR", Text) \
    X(LayerFolder, 128, "LAYERFOLDER", Text) \
    X(SoundFolder, 129, "SOUNDFOLDER", Text) \
    X(ThreadFolder, 130, "THREADFOLDER", Text) \
    X(MenuFolder, 131, "MENUFOLDER", Text) \
    X(MenuCommand, 132, "MENUCOMMAND", Integer) \
    X(MouseX, 133, "MOUSEX", Integer) \
    X(MouseY, 138, "MOUSEY", Integer) \
    X(Input, 144, "INPUT", Integer) \
    X(LastKey, 145, "LASTKEY", Integer) \
    X(LastButton, 146, "LASTBUTTON", Integer) \
    X(JoyButton, 280, "JOYBUTTON", Integer) \
    X(JoyButtonPress, 414, "JOYBUTTONPRESS", Integer) \
    X(JoyButtonCode, 547, "JOYBUTTONCODE", Integer)

enum SystemVariable : int32_t {
#define QELMAR_SYSTEM_VARIABLE_ENUM(id, number, name, type) id = number,
    QELMAR_SYSTEM_VARIABLES(QELMAR_SYSTEM_VARIABLE_ENUM)
#undef QELMAR_SYSTEM_VARIABLE_ENUM
    // A variable without a name in the script language: it always reads 999.
    Constant999 = 49,
};

// The numbered series: element n is first + n.
struct SystemSeries {
    static constexpr int32_t MouseXOfWindow = 134; // MOUSEX0 to MOUSEX3
    static constexpr int32_t MouseYOfWindow = 139; // MOUSEY0 to MOUSEY3
    static constexpr int32_t Key = 147;            // KEY0 to KEY128
    static constexpr int32_t JoyDirection = 276;   // JOYUP, JOYDOWN, JOYLEFT, JOYRIGHT
    static constexpr int32_t KeyPress = 281;       // KEYPRESS0 to KEYPRESS128
    static constexpr int32_t JoyDirectionPress = 410;
    static constexpr int32_t KeyCode = 415;        // KEYCODE0 to KEYCODE127
    static constexpr int32_t JoyDirectionCode = 543;
};

// Numbers from this one on are not system variables (they read 0).
inline constexpr int32_t kSystemVariableCount = 548;
// Script variables start here.
inline constexpr int32_t kFirstScriptVariable = 1000;

struct SystemVariableInfo {
    std::string name; // without "SYS."; empty for a number that has no variable
    ValueType type = ValueType::None;
    bool writable = false;
};

// The entry of a number (an empty entry for numbers without a variable).
const SystemVariableInfo& system_variable(int32_t number);
// The number of a name given without "SYS.", or -1.
int32_t system_variable_number(std::string_view name);

} // namespace qelmar::format
