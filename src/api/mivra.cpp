// The C interface: a converter object over the engine's conversions.
#include "mivra.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "api/picture_folder.h"
#include "convert/conversion.h"
#include "convert/document.h"
#include "convert/input.h"
#include "personality/config.h"
#include "personality/loader.h"
#include "personality/output.h"
#include "support/diag.h"

struct mivra_converter {
  unsigned options = 0;
  std::string data_folder = data_root();
  std::string search_path = default_outputs_dir();
  bool search_path_set = false;  // set by the caller: it no longer follows the data folder
  // The personalities loaded by the caller (nullptr: none), and the installed "html" that
  // a conversion without one uses; the second never becomes the first.
  OutputPersonality* personality = nullptr;
  OutputPersonality* fallback = nullptr;
  Charmaps charmaps;
  mivra_write_fn write = nullptr;
  void* write_user = nullptr;
  std::string output_name;
  std::string picture_prefix;
  mivra_picture_fn picture = nullptr;
  void* picture_user = nullptr;
  mivra_message_fn message_fn = nullptr;
  void* message_user = nullptr;
  bool has_document_name = false;
  std::string document_name;
  bool feeding = false;
  std::string fed;
  // The output kept for mivra_take_output, in a block of the C allocator that is handed
  // over as it is (no copy of a large output at the end).
  char* kept = nullptr;
  std::size_t kept_size = 0;
  std::size_t kept_capacity = 0;
  bool has_kept = false;
  int status = MIVRA_OK;
  std::string message;
  std::string extension;
  WordStore* words = nullptr;  // the word trees' store, kept from one document to the next
  // While a call may reach the caller's callbacks, and the first call refused from inside
  // one of them.
  bool in_callbacks = false;
  std::string misuse;
};

namespace {

void forward_message(void* user, const char* text) {
  auto* cv = static_cast<mivra_converter*>(user);
  if (cv->message_fn != nullptr) cv->message_fn(text, cv->message_user);
}

Messages messages_of(mivra_converter* cv) { return Messages{forward_message, cv}; }

int set_status(mivra_converter* cv, int status, std::string message = {}) {
  cv->status = status;
  cv->message = std::move(message);
  return status;
}

int usage(mivra_converter* cv, const char* what) {
  return set_status(cv, MIVRA_ERROR_USAGE, what);
}

// A call from inside a callback of the converter's own (a writer, message or picture
// callback): refused, and the call that ran the callback ends with MIVRA_ERROR_USAGE and
// this message. Calling on converts, frees or changes what the running call uses.
bool refused_in_callback(mivra_converter* cv, const char* function) {
  if (!cv->in_callbacks) return false;
  if (cv->misuse.empty())
    cv->misuse = std::string(function) +
                 " was called from inside a callback of the same converter: refused (a callback "
                 "may call only mivra_status, mivra_message, mivra_file_extension and "
                 "mivra_version on its own converter)";
  cv->status = MIVRA_ERROR_USAGE;
  cv->message = cv->misuse;
  return true;
}

// Marks the converter as calling back for as long as it lives; a refused call from a
// callback then becomes the status of the outermost call that holds it (finish).
class CallingBack {
 public:
  explicit CallingBack(mivra_converter* cv) : cv_(cv), outer_(!cv->in_callbacks) { cv_->in_callbacks = true; }
  ~CallingBack() {
    if (outer_) cv_->in_callbacks = false;
  }
  CallingBack(const CallingBack&) = delete;
  CallingBack& operator=(const CallingBack&) = delete;
  int finish(int status) {
    if (!outer_) return status;
    cv_->in_callbacks = false;
    if (cv_->misuse.empty()) return status;
    std::string misuse;
    misuse.swap(cv_->misuse);
    return set_status(cv_, MIVRA_ERROR_USAGE, std::move(misuse));
  }

 private:
  mivra_converter* cv_;
  bool outer_;
};

// Runs a step that may fail the way a conversion fails.
template <class Step>
int guarded(mivra_converter* cv, Step step) {
  try {
    step();
    return set_status(cv, MIVRA_OK);
  } catch (const RunFailure& failure) {
    return set_status(cv, failure.status, failure.message);
  } catch (const std::bad_alloc&) {
    return set_status(cv, MIVRA_ERROR_FAILED, "out of memory");
  } catch (const std::exception& error) {
    // Nothing may cross the C interface: any other failure is the conversion's.
    return set_status(cv, MIVRA_ERROR_FAILED, error.what());
  }
}

// Loads a personality over the converter's (load returns the record, nullptr when memory
// ran out); missing: the caller gave no name, path or text.
template <class Load>
int change_personality(mivra_converter* cv, const char* function, bool missing, const char* what,
                       Load load) {
  if (cv == nullptr) return MIVRA_ERROR_USAGE;
  if (refused_in_callback(cv, function)) return MIVRA_ERROR_USAGE;
  if (missing) return usage(cv, what);
  if (cv->feeding) return usage(cv, "personality change while a document is fed");
  CallingBack calling(cv);  // loading reports unknown names as messages
  return calling.finish(guarded(cv, [&] {
    OutputPersonality* p = load();
    if (p == nullptr) fail_run(MIVRA_ERROR_FAILED, "out of memory");
    cv->personality = p;
  }));
}

int keep_output(void* user, const char* bytes, std::size_t length) {
  auto* cv = static_cast<mivra_converter*>(user);
  if (length == 0) return 0;
  if (length > cv->kept_capacity - cv->kept_size) {
    // Room for the bytes and the final zero byte, growing by half again at least.
    std::size_t need = cv->kept_size + length + 1;
    std::size_t capacity = std::max({need, cv->kept_capacity + cv->kept_capacity / 2, std::size_t{4096}});
    char* grown = static_cast<char*>(std::realloc(cv->kept, capacity));
    if (grown == nullptr) throw std::bad_alloc();
    cv->kept = grown;
    cv->kept_capacity = capacity - 1;
  }
  std::memcpy(cv->kept + cv->kept_size, bytes, length);
  cv->kept_size += length;
  return 0;
}

int forward_output(void* user, const char* bytes, std::size_t length) {
  auto* cv = static_cast<mivra_converter*>(user);
  return cv->write(bytes, length, cv->write_user);
}

// The installed "html", loaded once for the conversions without a personality.
OutputPersonality* fallback_personality(mivra_converter* cv) {
  if (cv->fallback == nullptr)
    cv->fallback = load_installed_personality(cv->data_folder + "/outputs/", "html", nullptr, messages_of(cv));
  return cv->fallback;
}

// The personality a conversion uses: the caller's, or else the installed "html".
OutputPersonality* active_personality(mivra_converter* cv) {
  return cv->personality != nullptr ? cv->personality : fallback_personality(cv);
}

Options options_of(const mivra_converter* cv) {
  Options opt;
  opt.nopict = cv->options & MIVRA_OPT_NOPICT;
  opt.noremap = cv->options & MIVRA_OPT_NOREMAP;
  opt.inline_text = cv->options & MIVRA_OPT_INLINE;
  opt.simple = cv->options & MIVRA_OPT_SIMPLE;
  opt.debug = cv->options & MIVRA_OPT_DEBUG;
  opt.dump = cv->options & MIVRA_OPT_DUMP;
  opt.hidden_text = cv->options & MIVRA_OPT_HIDDEN_TEXT;
  opt.verbose = cv->options & MIVRA_OPT_VERBOSE;
  opt.output_file = cv->output_name;
  opt.picture_prefix = cv->picture_prefix;
  return opt;
}

void drop_kept_output(mivra_converter* cv) {
  std::free(cv->kept);
  cv->kept = nullptr;
  cv->kept_size = cv->kept_capacity = 0;
  cv->has_kept = false;
}

// The checks of every call that converts: a converter, and no call from its callbacks.
// The output kept by the conversion before is dropped: a failed conversion leaves none.
bool may_convert(mivra_converter* cv, const char* function, int& status) {
  status = MIVRA_ERROR_USAGE;
  if (cv == nullptr) return false;
  if (refused_in_callback(cv, function)) return false;
  drop_kept_output(cv);
  return true;
}

// The conversion itself, with the converter calling back.
int convert_with_callbacks(mivra_converter* cv, std::FILE* input, const char* name, const char* label) {
  OutputPersonality* personality = nullptr;
  if (guarded(cv, [&] { personality = active_personality(cv); }) != MIVRA_OK) return cv->status;
  cv->has_kept = cv->write == nullptr;
  Options opt = options_of(cv);
  PictureFolder pictures;
  if (cv->picture != nullptr && !opt.nopict) {
    if (!picture_folder_open(pictures))
      return set_status(cv, MIVRA_ERROR_FAILED,
                        std::string("cannot make a folder for the pictures: ") + std::strerror(errno));
    // The pictures are written beside an output file in the private folder, and so
    // linked by their bare names.
    opt.output_file = pictures.path + "/document";
    opt.picture_prefix.clear();
    opt.private_picture_folder = pictures.path;
  }
  OutputSink sink = cv->write != nullptr ? OutputSink{forward_output, cv} : OutputSink{keep_output, cv};
  int status = guarded(cv, [&] {
    if (cv->words == nullptr) cv->words = word_store_create(messages_of(cv));
    Conversion conversion(opt, personality, cv->charmaps, messages_of(cv), sink, cv->words);
    try {
      convert_whole_document(conversion, input, name, label);
    } catch (RunFailure& failure) {
      // What was converted before the failure still goes out, as a program's buffered
      // output does when it ends.
      if (!conversion.output.failed) {
        try {
          out_flush(conversion.output);
        } catch (const RunFailure&) {
        }
      }
      if (failure.at_line)
        failure.message = "Error (line " + std::to_string(conversion.reader.line) + "): " + failure.message;
      if (failure.message.empty() && conversion.output.failed)
        failure.message = "the output writer stopped the conversion";
      throw;
    }
  });
  if (pictures.open) {
    std::string stopped;
    bool delivered = false;
    try {
      delivered = picture_folder_deliver(pictures, cv->picture, cv->picture_user, stopped);
    } catch (const std::bad_alloc&) {
      stopped = "out of memory";
    }
    if (!delivered && status == MIVRA_OK) status = set_status(cv, MIVRA_ERROR_FAILED, stopped);
    picture_folder_close(pictures);
  }
  return status;
}

// One document from input. name: the document's name (nullptr: none).
int run(mivra_converter* cv, std::FILE* input, const char* name) {
  // Messages name the document by its name; without one, as the program names its input.
  const char* label = name;
  if (is_standard_input(name)) {
    label = input == stdin ? "standard input" : "the document";
    name = nullptr;
  }
  CallingBack calling(cv);
  int status = calling.finish(convert_with_callbacks(cv, input, name, label));
  if (status != MIVRA_OK) drop_kept_output(cv);
  return status;
}

int convert_memory(mivra_converter* cv, const char* bytes, std::size_t length) {
  static const char empty = '\0';
  std::FILE* input = fmemopen(const_cast<char*>(length == 0 ? &empty : bytes), length == 0 ? 1 : length, "r");
  if (input == nullptr) return set_status(cv, MIVRA_ERROR_FAILED, std::strerror(errno));
  if (length == 0) std::fgetc(input);  // an empty document: the stream is at its end
  int status = run(cv, input, cv->has_document_name ? cv->document_name.c_str() : nullptr);
  std::fclose(input);
  return status;
}

}  // namespace

extern "C" {

const char* mivra_version(void) { return MIVRA_VERSION; }

mivra_converter* mivra_new(unsigned options) {
  auto* cv = new (std::nothrow) mivra_converter;
  if (cv == nullptr) return nullptr;
  cv->options = options;
  cv->charmaps.folder = default_charmaps_dir();
  return cv;
}

void mivra_free(mivra_converter* cv) {
  if (cv == nullptr) return;
  // Freed from its own callback, the converter would be gone when the callback returns.
  if (refused_in_callback(cv, "mivra_free")) return;
  drop_kept_output(cv);
  personality_destroy(cv->personality);
  personality_destroy(cv->fallback);
  word_store_destroy(cv->words);
  delete cv;
}

int mivra_set_options(mivra_converter* cv, unsigned options) {
  if (cv == nullptr) return MIVRA_ERROR_USAGE;
  if (refused_in_callback(cv, "mivra_set_options")) return MIVRA_ERROR_USAGE;
  if (cv->feeding) return usage(cv, "options change while a document is fed");
  cv->options = options;
  return set_status(cv, MIVRA_OK);
}

int mivra_set_data_folder(mivra_converter* cv, const char* folder) {
  if (cv == nullptr) return MIVRA_ERROR_USAGE;
  if (refused_in_callback(cv, "mivra_set_data_folder")) return MIVRA_ERROR_USAGE;
  if (cv->feeding) return usage(cv, "data folder change while a document is fed");
  std::string chosen = folder != nullptr ? folder : data_root();
  while (chosen.size() > 1 && chosen.back() == '/') chosen.pop_back();
  cv->data_folder = chosen;
  cv->charmaps.folder = chosen + "/charmaps/";
  if (!cv->search_path_set) cv->search_path = chosen + "/outputs/";
  // The installed "html" of the folder before is not this folder's.
  personality_destroy(cv->fallback);
  cv->fallback = nullptr;
  return set_status(cv, MIVRA_OK);
}

int mivra_set_search_path(mivra_converter* cv, const char* folders) {
  if (cv == nullptr) return MIVRA_ERROR_USAGE;
  if (refused_in_callback(cv, "mivra_set_search_path")) return MIVRA_ERROR_USAGE;
  if (folders == nullptr) return usage(cv, "no search path");
  cv->search_path = folders;
  cv->search_path_set = true;
  return set_status(cv, MIVRA_OK);
}

int mivra_set_personality(mivra_converter* cv, const char* name) {
  return change_personality(cv, "mivra_set_personality", name == nullptr, "no personality name", [&] {
    return load_installed_personality(cv->data_folder + "/outputs/", name, cv->personality, messages_of(cv));
  });
}

int mivra_load_personality_file(mivra_converter* cv, const char* path) {
  return change_personality(cv, "mivra_load_personality_file", path == nullptr, "no personality file", [&] {
    SearchPath search = make_search_path(cv->search_path.c_str());
    return load_personality_on_path(search, path, cv->personality, messages_of(cv));
  });
}

int mivra_load_personality_text(mivra_converter* cv, const char* text, size_t length) {
  return change_personality(cv, "mivra_load_personality_text", text == nullptr && length > 0,
                            "no personality text", [&] {
    return load_personality_text(cv->personality, text, length, "personality text", messages_of(cv));
  });
}

int mivra_clear_personality(mivra_converter* cv) {
  if (cv == nullptr) return MIVRA_ERROR_USAGE;
  if (refused_in_callback(cv, "mivra_clear_personality")) return MIVRA_ERROR_USAGE;
  if (cv->feeding) return usage(cv, "personality change while a document is fed");
  personality_destroy(cv->personality);
  cv->personality = nullptr;
  return set_status(cv, MIVRA_OK);
}

const char* mivra_file_extension(mivra_converter* cv) {
  if (cv == nullptr) return ".out";
  // Asking loads nothing into the converter: the personality loaded next is the first.
  const OutputPersonality* p = cv->personality;
  if (p == nullptr) {
    CallingBack calling(cv);  // loading may report unknown names as messages
    try {
      p = fallback_personality(cv);
    } catch (...) {
    }
    calling.finish(MIVRA_OK);
    if (p == nullptr) return ".out";
  }
  const char* tag = p->tags[tag_file_extension];
  cv->extension = tag != nullptr && *tag != '\0' ? tag : ".out";
  return cv->extension.c_str();
}

int mivra_set_output(mivra_converter* cv, mivra_write_fn write, void* user) {
  if (cv == nullptr) return MIVRA_ERROR_USAGE;
  if (refused_in_callback(cv, "mivra_set_output")) return MIVRA_ERROR_USAGE;
  cv->write = write;
  cv->write_user = user;
  return set_status(cv, MIVRA_OK);
}

int mivra_set_output_name(mivra_converter* cv, const char* path) {
  if (cv == nullptr) return MIVRA_ERROR_USAGE;
  if (refused_in_callback(cv, "mivra_set_output_name")) return MIVRA_ERROR_USAGE;
  cv->output_name = path == nullptr ? "" : path;
  return set_status(cv, MIVRA_OK);
}

int mivra_set_picture_prefix(mivra_converter* cv, const char* prefix) {
  if (cv == nullptr) return MIVRA_ERROR_USAGE;
  if (refused_in_callback(cv, "mivra_set_picture_prefix")) return MIVRA_ERROR_USAGE;
  cv->picture_prefix = prefix == nullptr ? "" : prefix;
  return set_status(cv, MIVRA_OK);
}

int mivra_set_picture_callback(mivra_converter* cv, mivra_picture_fn picture, void* user) {
  if (cv == nullptr) return MIVRA_ERROR_USAGE;
  if (refused_in_callback(cv, "mivra_set_picture_callback")) return MIVRA_ERROR_USAGE;
  cv->picture = picture;
  cv->picture_user = user;
  return set_status(cv, MIVRA_OK);
}

int mivra_set_message_callback(mivra_converter* cv, mivra_message_fn message, void* user) {
  if (cv == nullptr) return MIVRA_ERROR_USAGE;
  if (refused_in_callback(cv, "mivra_set_message_callback")) return MIVRA_ERROR_USAGE;
  cv->message_fn = message;
  cv->message_user = user;
  return set_status(cv, MIVRA_OK);
}

int mivra_set_document_name(mivra_converter* cv, const char* name) {
  if (cv == nullptr) return MIVRA_ERROR_USAGE;
  if (refused_in_callback(cv, "mivra_set_document_name")) return MIVRA_ERROR_USAGE;
  cv->has_document_name = name != nullptr;
  cv->document_name = name == nullptr ? "" : name;
  return set_status(cv, MIVRA_OK);
}

int mivra_feed(mivra_converter* cv, const char* bytes, size_t length) {
  if (cv == nullptr) return MIVRA_ERROR_USAGE;
  if (refused_in_callback(cv, "mivra_feed")) return MIVRA_ERROR_USAGE;
  if (bytes == nullptr && length > 0) return usage(cv, "no bytes to feed");
  try {
    cv->fed.append(bytes == nullptr ? "" : bytes, length);
  } catch (const std::bad_alloc&) {
    return set_status(cv, MIVRA_ERROR_FAILED, "out of memory");
  }
  cv->feeding = true;
  return set_status(cv, MIVRA_OK);
}

int mivra_finish(mivra_converter* cv) {
  int status;
  if (!may_convert(cv, "mivra_finish", status)) return status;
  if (!cv->feeding) return usage(cv, "mivra_finish without a document fed (mivra_feed begins one)");
  std::string document;
  document.swap(cv->fed);
  cv->feeding = false;
  return convert_memory(cv, document.data(), document.size());
}

int mivra_convert_buffer(mivra_converter* cv, const char* bytes, size_t length) {
  int status;
  if (!may_convert(cv, "mivra_convert_buffer", status)) return status;
  if (bytes == nullptr && length > 0) return usage(cv, "no document");
  if (cv->feeding) return usage(cv, "a document is being fed");
  return convert_memory(cv, bytes, length);
}

int mivra_convert_file(mivra_converter* cv, const char* path) {
  int status;
  if (!may_convert(cv, "mivra_convert_file", status)) return status;
  if (path == nullptr) return usage(cv, "no file name");
  if (cv->feeding) return usage(cv, "a document is being fed");
  std::FILE* input = nullptr;
  status = guarded(cv, [&] { input = open_input(path); });
  if (status != MIVRA_OK) {
    cv->message = "Error (line 0): " + cv->message;
    return status;
  }
  status = run(cv, input, path);
  if (input != stdin) std::fclose(input);
  return status;
}

int mivra_convert_stream(mivra_converter* cv, FILE* input) {
  int status;
  if (!may_convert(cv, "mivra_convert_stream", status)) return status;
  if (input == nullptr) return usage(cv, "no input stream");
  if (cv->feeding) return usage(cv, "a document is being fed");
  return run(cv, input, cv->has_document_name ? cv->document_name.c_str() : nullptr);
}

char* mivra_take_output(mivra_converter* cv, size_t* length) {
  if (length != nullptr) *length = 0;
  if (cv == nullptr || refused_in_callback(cv, "mivra_take_output") || !cv->has_kept) return nullptr;
  // The block handed over fits the output (an empty output gets a block of its own).
  char* block = static_cast<char*>(std::realloc(cv->kept, cv->kept_size + 1));
  if (block == nullptr) block = cv->kept;
  if (block == nullptr) return nullptr;
  block[cv->kept_size] = '\0';
  if (length != nullptr) *length = cv->kept_size;
  cv->kept = nullptr;
  drop_kept_output(cv);
  return block;
}

void mivra_release(void* block) { std::free(block); }

int mivra_status(const mivra_converter* cv) { return cv == nullptr ? MIVRA_ERROR_USAGE : cv->status; }

const char* mivra_message(const mivra_converter* cv) {
  return cv == nullptr ? "no converter" : cv->message.c_str();
}

void mivra_reset(mivra_converter* cv) {
  if (cv == nullptr) return;
  if (refused_in_callback(cv, "mivra_reset")) return;
  std::string().swap(cv->fed);
  drop_kept_output(cv);
  cv->feeding = false;
  set_status(cv, MIVRA_OK);
}

}  // extern "C"
