// Tags whose arguments are picked by number: in the text of such a tag, %1 to %9 stand
// for that argument, a bare % for the argument after the last one written, and \% for a
// percent sign. A placeholder past the arguments given writes nothing.
#pragma once

#include <string>
#include <vector>

#include "personality/output.h"

void write_tag_numbered(Output& output, Tag tag, const std::vector<std::string>& args);

// The tags that take their arguments by number (the table layout tags, the page).
bool tag_takes_numbered_arguments(Tag tag);
