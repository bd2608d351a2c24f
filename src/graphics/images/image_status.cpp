/*
 * Shows a load status to the user: its plain message boxes in order, then its numbered report as
 * fatal.
 */
#include "graphics/images/image_status.h"

#include "diagnostics/reporter.h"

namespace qelmar::images {

void report_image_status(diagnostics::Reporter& reporter, const ImageStatus& status,
                         const diagnostics::ScriptPosition* position, std::string_view command,
                         std::string_view file_name) {
    for (const std::string& text : status.message_boxes) reporter.message_box("", text);
    // Code 0 reports nothing; 100010 takes no argument, 100030 takes the command and file, and
    // every other code takes the file name.
    switch (status.code) {
    case 0:
        break;
    case 100010:
        reporter.report(status.code, true, position);
        break;
    case 100030:
        reporter.report(status.code, true, position, {command, file_name});
        break;
    default:
        reporter.report(status.code, true, position, {file_name});
        break;
    }
}

} // namespace qelmar::images
