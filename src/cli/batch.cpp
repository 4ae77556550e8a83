#include "cli/batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "cli/output_file.h"
#include "support/file_io.h"
#include "convert/input.h"
#include "support/diag.h"

namespace {

// A document's output name: its file name without the folder and without ".rtf".
std::string output_stem(const char* input) {
  std::string name = input;
  std::size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".rtf") == 0)
    name.resize(name.size() - 4);
  return name;
}

// The folder relative to the working folder ("../out", "out"), so that the pictures'
// prefixes are relative and the outputs link their pictures by name, wherever the folder
// is moved; the folder as given when either cannot be resolved.
std::string folder_from_here(const std::string& folder) {
  char* here = realpath(".", nullptr);
  char* there = realpath(folder.c_str(), nullptr);
  std::string result = folder;
  if (here != nullptr && there != nullptr) {
    std::string from = here, to = there;
    if (from == "/") from.clear();
    if (to == "/") to.clear();
    // The longest common run of whole folders.
    std::size_t common = 0;
    for (std::size_t i = 0; i <= from.size() && i <= to.size(); ++i) {
      bool end_from = i == from.size() || from[i] == '/';
      bool end_to = i == to.size() || to[i] == '/';
      if (end_from && end_to) common = i;
      if (i == from.size() || i == to.size() || from[i] != to[i]) break;
    }
    std::string up;
    for (std::size_t i = common; i < from.size(); ++i)
      if (from[i] == '/') up += up.empty() ? ".." : "/..";
    std::string down = to.substr(common);
    if (!down.empty() && down[0] == '/') down.erase(0, 1);
    result = up.empty() ? (down.empty() ? "." : down) : (down.empty() ? up : up + "/" + down);
  }
  std::free(here);
  std::free(there);
  return result;
}

struct Shared {
  const BatchJob& job;
  std::string extension;
  std::string picture_folder;  // the output folder as the picture prefixes name it
  std::vector<std::string> stems;
  std::vector<std::string> refused;  // a reason for each input that is not converted
  std::atomic<std::size_t> next{0};
  std::mutex report;
  std::size_t done = 0;
  std::size_t failed = 0;
  int worst = 0;
  bool progress = false;
};

void show_progress(Shared& shared) {
  if (!shared.progress) return;
  std::fprintf(stderr, "\r%zu of %zu documents, %zu failed", shared.done,
               shared.job.inputs.size(), shared.failed);
  std::fflush(stderr);
}

// Messages of one document, printed together when it is done.
struct DocumentMessages {
  std::string input;
  std::string text;
};

void keep_message(const char* text, void* user) {
  auto* messages = static_cast<DocumentMessages*>(user);
  messages->text += messages->input + ": " + text + "\n";
}

void finish_document(Shared& shared, const DocumentMessages& messages, int status,
                     const std::string& reason) {
  std::lock_guard<std::mutex> lock(shared.report);
  if (shared.progress) std::fputs("\r\033[K", stderr);
  std::fputs(messages.text.c_str(), stderr);
  if (status != 0) {
    std::fprintf(stderr, "mivra: %s: %s\n", messages.input.c_str(), reason.c_str());
    ++shared.failed;
    shared.worst = std::max(shared.worst, status);
  }
  ++shared.done;
  show_progress(shared);
}

int write_file(const char* bytes, std::size_t length, void* user) {
  int error = 0;
  return write_all(static_cast<OutputFile*>(user)->fd, bytes, length, &error) ? 0 : 1;
}

// Converts one input with cv; the reason of a failure in reason.
int convert_one(mivra_converter* cv, Shared& shared, std::size_t index, DocumentMessages& messages,
                std::string& reason) {
  const char* input_name = shared.job.inputs[index];
  if (!shared.refused[index].empty()) {
    reason = shared.refused[index];
    return 1;
  }
  std::FILE* input = nullptr;
  try {
    input = open_input(input_name);
  } catch (const RunFailure& failure) {
    reason = failure.message;
    return failure.status;
  }
  const std::string stem = shared.stems[index];
  const std::string path = shared.job.folder + "/" + stem + shared.extension;
  std::string onto_input;
  if (output_onto_input(input, path.c_str(), onto_input)) {
    std::fclose(input);
    reason = "the output file '" + path + "' is the input file; nothing was written";
    return 1;
  }
  OutputFile output;
  if (!output_file_open(output, path.c_str())) {
    std::fclose(input);
    reason = output.error;
    return 1;
  }
  mivra_set_output(cv, write_file, &output);
  mivra_set_output_name(cv, path.c_str());
  const std::string pictures = shared.picture_folder + "/" + stem + "-pict";
  mivra_set_picture_prefix(cv, pictures.c_str());
  mivra_set_document_name(cv, input_name);
  mivra_set_message_callback(cv, keep_message, &messages);
  int status = mivra_convert_stream(cv, input);
  std::fclose(input);
  if (status != MIVRA_OK) {
    output_file_abandon(output);
    reason = *mivra_message(cv) != '\0' ? mivra_message(cv) : "cannot write '" + path + "'";
    return status;
  }
  if (!output_file_commit(output)) {
    reason = output.error;
    return 1;
  }
  return 0;
}

// A converter with the options and personalities of the command line.
mivra_converter* make_converter(const BatchJob& job, std::string& reason) {
  mivra_converter* cv = mivra_new(job.options);
  if (cv == nullptr) {
    reason = "out of memory";
    return nullptr;
  }
  mivra_set_data_folder(cv, job.data_folder.empty() ? nullptr : job.data_folder.c_str());
  if (!job.search_path.empty()) mivra_set_search_path(cv, job.search_path.c_str());
  for (const PersonalityStep& step : job.steps) {
    int status = step.kind == PersonalityStep::installed
                     ? mivra_set_personality(cv, step.name.c_str())
                     : mivra_load_personality_file(cv, step.name.c_str());
    if (status != MIVRA_OK) {
      reason = mivra_message(cv);
      mivra_free(cv);
      return nullptr;
    }
  }
  return cv;
}

void work(Shared& shared) {
  std::string reason;
  mivra_converter* cv = make_converter(shared.job, reason);
  for (std::size_t i; (i = shared.next++) < shared.job.inputs.size();) {
    DocumentMessages messages{shared.job.inputs[i], {}};
    std::string why;
    int status = cv == nullptr ? 1 : convert_one(cv, shared, i, messages, why);
    finish_document(shared, messages, status, cv == nullptr ? reason : why);
  }
  mivra_free(cv);
}

}  // namespace

int convert_batch(const BatchJob& job) {
  Shared shared{job, {}, folder_from_here(job.folder), {}, {}, {}, {}, 0, 0, 0, false};
  {
    std::string reason;
    mivra_converter* cv = make_converter(job, reason);
    if (cv == nullptr) {
      std::fprintf(stderr, "%s\n", reason.c_str());
      return 1;
    }
    shared.extension = mivra_file_extension(cv);
    mivra_free(cv);
  }
  // Two inputs with one name would write one output file: the later ones are refused.
  for (std::size_t i = 0; i < job.inputs.size(); ++i) {
    shared.stems.push_back(output_stem(job.inputs[i]));
    shared.refused.emplace_back();
    for (std::size_t j = 0; j < i; ++j) {
      if (shared.stems[j] == shared.stems[i] && shared.refused[j].empty()) {
        shared.refused[i] = std::string("has the output name of ") + job.inputs[j] + "; not converted";
        break;
      }
    }
  }
  shared.progress = isatty(STDERR_FILENO) != 0;
  unsigned threads = job.threads != 0 ? job.threads : std::max(1u, std::thread::hardware_concurrency());
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(1, job.inputs.size())));
  std::vector<std::thread> pool;
  try {
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work, std::ref(shared));
  } catch (const std::system_error&) {
    // No more threads (a limit of the system, or a build without them): the threads
    // started, and this one, take the documents between them.
  }
  work(shared);
  for (std::thread& t : pool) t.join();
  if (shared.progress) std::fputc('\n', stderr);
  return shared.worst;
}
