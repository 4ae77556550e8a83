// The source encodings of RTF code-page numbers and font character sets.
#pragma once

#include <cstdint>
#include <string>

// The name under which iconv or a character-map file provides the code page: a name
// from the table of exceptions, or "cpN".
std::string code_page_source(std::int32_t number);
// The code page of a font character set (\fcharsetN); 0 for the character sets that keep
// the document's code page (1 default, 2 symbol and unknown values) and for 0 (ANSI),
// whose fonts the font table reads as Western.
std::int32_t charset_code_page(std::int32_t charset);
