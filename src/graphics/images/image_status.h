// How image loading tells a command what went wrong. The core never reports: it returns the
// numbered report to make (and plain message boxes to show first), and the command reports it
// with its script position.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qelmar::diagnostics {
class Reporter;
struct ScriptPosition;
} // namespace qelmar::diagnostics

namespace qelmar::images {

// Report codes of image loading. All but 100010 and 100030 take the file name.
//   100010 out of memory (no argument)        100030 unknown file type (command, file)
//   100070 not a BMP                          100080 bad BMP pixel-data offset or short data
//   100090 compressed palette BMP             100091 picture larger than 8192
//   100092 top-down BMP                       100200 PNG failed
//   100210 JPEG failed                        100215 GIF failed
//   100220 PSD not supported                  104010 file unreadable (frame sets)
//   104030 out of memory for a buffer         104060 file missing (frame sets)
//   901040 pack cannot be opened (frame sets)
struct ImageStatus {
    bool failed = false;
    int code = 0; // the numbered report to make; 0 for none (or already made)
    // Shift-JIS texts of plain message boxes (without caption) shown before the report; a
    // successful load may show one too.
    std::vector<std::string> message_boxes;

    static ImageStatus failure(int code) { return {true, code, {}}; }
    bool ok() const { return !failed; }
};

// Shows the status's message boxes and makes its report (fatal), as a command does after a load.
void report_image_status(diagnostics::Reporter& reporter, const ImageStatus& status,
                         const diagnostics::ScriptPosition* position, std::string_view command,
                         std::string_view file_name);

} // namespace qelmar::images
