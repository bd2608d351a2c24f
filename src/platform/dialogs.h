// Modal dialogs: message boxes and boxes with buttons of the caller's own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qelmar::platform {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };
enum class Icon { None, Information, Warning, Error, Question };

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // False when nobody can answer (headless): a box then prints its text on standard error and
    // takes its default answer.
    virtual bool interactive() const = 0;
    virtual Answer message_box(std::string_view caption_utf8, std::string_view text_utf8,
                               Buttons buttons, Icon icon, Answer default_answer) = 0;
    // A box with buttons of the caller's own (index order, left to right); returns the index of
    // the button chosen, -1 when no box can be shown.
    virtual int choice_box(std::string_view caption_utf8, std::string_view text_utf8,
                           const std::vector<std::string>& buttons, int default_index) = 0;
};

// The one-line form of a message for a terminal: line breaks become the two characters "\n".
std::string one_line(std::string_view text);

} // namespace qelmar::platform
