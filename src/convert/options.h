// Run-wide settings read from the command line.
#pragma once

struct OutputPersonality;

extern int opt_dump;
extern int opt_debug;
extern int opt_verbose;
extern int opt_simple;
extern int opt_noremap;
extern int opt_inline;
extern int opt_nopict;
extern int opt_hidden_text;  // hidden text (\v) is converted as visible text
extern char* search_path_text;
extern OutputPersonality* current_personality;

// Where the converted document goes: nullptr for standard output (set by -o FILE).
extern const char* opt_output_file;
// Folder and name prefix of picture files (set by --picture-prefix); nullptr for the
// default, "pict" beside the output file (the working directory for standard output).
extern const char* opt_picture_prefix;
