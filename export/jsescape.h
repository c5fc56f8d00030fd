// Escaping a cell's text for a double-quoted JavaScript string literal.
#pragma once

#include <string_view>

class OutputBuffer;

// Writes `text` as the inside of a double-quoted JavaScript string literal, so
// that a JavaScript engine reads back exactly the cell's text. Text keeps its
// UTF-8 characters; a byte that is not valid UTF-8 becomes \xHH.
void appendJsTextEscaped(OutputBuffer &out, std::string_view text);
// Binary content: every byte outside printable ASCII becomes \xHH, so each
// byte comes back as one code unit of the same value.
void appendJsBytesEscaped(OutputBuffer &out, std::string_view bytes);
