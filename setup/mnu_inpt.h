// Input boxes of the menu library: a text field, a number field and a
// slider, each in a centred window of its own over whatever is on screen.
//
// Text boxes take the printable characters 0x20-0x7E except the double
// quote, which the configuration file cannot hold inside a text, and the
// typed characters the text cells show beyond ASCII (code page 437: "ë"),
// stored as UTF-8 as the file keeps names.  A buffer of length n keeps at
// most n - 1 bytes, cut only between characters; a character that does not
// fit whole is refused.  Escape, when allowed, leaves the buffer as it was.
// A number box takes only a text that is a number in its base and within
// the range (anything else opens the box again); an empty text stores -1
// ("Default").  A slider changes its variable while it moves
// and puts the first value back on Escape.  Each returns 1 when the user
// took the value (Enter), 0 on Escape.
#pragma once

#include <cstdint>

int32_t InputString(char* buffer, const char* prompt, int32_t escape, int32_t length);
// InputString with a help line on the screen's bottom row.
int32_t MenuInputString(char* buffer, const char* prompt, int32_t escape, int32_t length);
int32_t MenuInputValue(int32_t* variable, const char* text, int32_t escape, int32_t hexadecimal, int32_t minimum,
                       int32_t maximum);
int32_t MenuInputSlider(int32_t* variable, const char* prompt, int32_t minimum, int32_t maximum, int32_t fixedpoint,
                        int32_t scale);
