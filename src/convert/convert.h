// The conversion driver and tree walk.
#pragma once

struct Conversion;

#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/handler.h"

struct Word;

// Converts the document. language: the document's language when it was read ahead
// (survey_language); without it the language is read from the tree, when the
// personality asks for it.
void convert_document(Conversion& cv, Word* root, const std::string* language = nullptr);
// The name of the input file (nullptr: standard input), for a title the document lacks.
void set_document_name(Conversion& cv, const char* input_name);
void write_banner(Conversion& cv);
// The services the walk gives the parts it calls (convert/walk.h); convert_document
// registers them, and so does anything that calls the parts without a walk.
struct WalkServices;
WalkServices walk_services();
