/*
 * Holds process-wide switches as ints, zero meaning off, and text or personality pointers that
 * stay null until assigned.
 */
#include "convert/options.h"

int opt_dump = 0;
int opt_debug = 0;
int opt_verbose = 0;
int opt_simple = 0;
int opt_noremap = 0;
int opt_inline = 0;
int opt_nopict = 0;
int opt_hidden_text = 0;
char* search_path_text = nullptr;
OutputPersonality* current_personality = nullptr;
const char* opt_output_file = nullptr;
const char* opt_picture_prefix = nullptr;
