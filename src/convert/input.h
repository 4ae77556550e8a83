// The document that is read: a named file (or that name with ".rtf"), or standard input.
#pragma once

struct Conversion;

#include <cstdio>

struct Word;

// No name, or a lone "-", stands for standard input.
bool is_standard_input(const char* name);
// Opens the input; a file that cannot be opened (nor its ".rtf" name) ends the run with
// status 10, naming the file and the reason.
std::FILE* open_input(const char* name);
// A read error on the input ends the run with status 10, naming the input file (name, or
// for no name the label: "standard input", "the document") and the reason.
void check_input_read(std::FILE* input, const char* name, const char* label);
// Warns when the document read does not begin with "{\rtf"; the run goes on. label names
// the document in the warning.
void check_document_start(Conversion& cv, const Word* root, const char* label);
// Warns once when the document nests groups deeper than the reader keeps.
void check_document_depth(Conversion& cv, const char* label);
// Warns once when the document ended inside open groups (it may be cut short).
void check_document_end(Conversion& cv, const char* label);
