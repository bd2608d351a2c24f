// Result elements: the variable element a query command writes into, named by the variable
// reference of one of its parameters, with the element write rules.
#pragma once

#include <cstdint>
#include <string_view>


namespace qelmar::script {

class Runtime;

struct ResultElement {
    int32_t number = -1; // -1: the command was given no result parameter; nothing is stored
    int64_t element = 0;
};

// The element that parameter `slot` names.
ResultElement result_element(const Runtime& rt, int slot);

// The write rules. Each returns 0, or -1 after report 101140 for a variable of the wrong type
// (a number into a string variable, a text into a numeric one); an element outside its variable
// is left alone.
int store_number(Runtime& rt, ResultElement at, int64_t value);
int store_real(Runtime& rt, ResultElement at, double value); // truncated into an integer variable
int store_text(Runtime& rt, ResultElement at, std::string_view value);

// The result of a query about a thing that does not exist: 0, 0.0 or an empty text, whatever
// the variable's type.
void store_missing(Runtime& rt, ResultElement at);

} // namespace qelmar::script
