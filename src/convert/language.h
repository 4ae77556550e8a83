// The document's language, read ahead from the word tree.
#pragma once

#include <string>

struct Word;

// The BCP 47 primary language tag ("en", "de", "ja") of a document that names one
// language without doubt, or "" when it names none, several, or its text contradicts it
// (text in a script that the language does not use, such as East Asian text in a
// document whose default language is English).
std::string document_language(const Word* root);
