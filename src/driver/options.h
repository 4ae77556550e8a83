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
extern char* search_path_text;
extern OutputPersonality* current_personality;
