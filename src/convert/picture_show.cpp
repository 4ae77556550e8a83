// Pictures in the output: metafiles converted for viewers, sizes, placeholders.
#include "convert/picture_show.h"

#include "support/file_io.h"

#include "convert/conversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "convert/link.h"
#include "convert/picture_file.h"
#include "support/diag.h"
#include "convert/options.h"
#include "picture/image_size.h"
#include "metafile/metafile.h"
#include "picture/isolated_run.h"
#include "picture/svg_frame.h"
#include "personality/output.h"

namespace {

// The PDFs a run makes of its metafiles' SVGs through a program: at most this many, and
// this much SVG in all, so that a document of many pictures cannot hold the run for long.
// Counted, not timed, so that a loaded machine gives the same output.
constexpr int kPdfsPerRun = 2000;
constexpr std::size_t kPdfSvgBytesPerRun = std::size_t{512} << 20;
// Each conversion gets this much processor time, and a wall-clock time so far above it that
// only a program stuck waiting reaches it.
constexpr double kPdfCpuSeconds = 60;
constexpr double kPdfWallSeconds = 600;
constexpr std::size_t kPdfMemory = std::size_t{2} << 30;
constexpr int kCompanionTries = 100;

struct ConversionRecord {
  int pdfs_made = 0;
  std::size_t pdf_svg_bytes = 0;
  bool budget_reported = false;
  bool pdf_converter_checked = false;
  std::string pdf_converter;
};

struct PictureShowState : FileState {
  static constexpr StateSlot slot = StateSlot::picture_show;
  ConversionRecord record;
};

PictureShowState& S(Conversion& cv) { return state_of<PictureShowState>(cv); }

std::string extension_of(const std::string& path) {
  std::size_t dot = path.rfind('.');
  std::size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

std::string stem_of(const std::string& path) {
  std::string extension = extension_of(path);
  return extension.empty() ? path : path.substr(0, path.size() - extension.size() - 1);
}

// Whether the personality's image_formats lists the extension (any personality shows
// every format when it lists none).
bool output_shows(Conversion& cv, const std::string& extension) {
  if (!tag_is_set(cv.output, tag_image_formats)) return true;
  const std::string list = cv.personality->tags[tag_image_formats];
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t end = list.find_first_of(" ,", at);
    if (end == std::string::npos) end = list.size();
    if (list.compare(at, end - at, extension) == 0 && end > at) return true;
    at = end + 1;
  }
  return false;
}

// A new file beside the original, named by its stem: stem.ext, else stem-2.ext ...
std::string create_companion(const std::string& stem, const char* extension, int& fd) {
  for (int attempt = 1; attempt <= kCompanionTries; ++attempt) {
    std::string path = stem;
    if (attempt > 1) {
      path += '-';
      path += std::to_string(attempt);
    }
    path += '.';
    path += extension;
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return path;
    if (errno != EEXIST) break;
  }
  fd = -1;
  return {};
}

bool within_budget(Conversion& cv, std::size_t svg_bytes) {
  auto& st = S(cv);
  if (st.record.pdfs_made < kPdfsPerRun && st.record.pdf_svg_bytes + svg_bytes <= kPdfSvgBytesPerRun) return true;
  if (!st.record.budget_reported) {
    report_warning(cv.messages, "too many metafile pictures to convert to PDF; the remaining ones are named, not included");
    st.record.budget_reported = true;
  }
  return false;
}

void warn_unconverted(Conversion& cv, const std::string& path, const char* target, const char* instead) {
  // Pictures handed over by the library lie in a private folder: named as they are linked.
  std::string shown = path;
  const std::string& hidden = cv.opt.private_picture_folder;
  if (!hidden.empty() && shown.compare(0, hidden.size() + 1, hidden + "/") == 0)
    shown.erase(0, hidden.size() + 1);
  std::string message = "picture '" + shown + "' could not be converted to " + target + "; " + instead;
  report_warning(cv.messages, message.c_str());
}

// The metafile drawn as SVG, framed at the displayed size; empty when it cannot be. Without
// size words the picture takes the metafile's own size, taken as pixels.
std::string metafile_svg(const std::string& path, PictureFormat format, const PictureGeometry& geometry,
                         DisplayBox& box, bool& sized) {
  std::string bytes;
  if (!read_whole_file(path, bytes) || bytes.empty()) return {};
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const MetafileKind kind = format == PictureFormat::wmf ? MetafileKind::wmf : MetafileKind::emf;
  MetafileSize own;
  const bool has_size = metafile_size(data, bytes.size(), kind, own);
  if (!sized && has_size)
    sized = picture_display_box(geometry, true, std::lround(own.width), std::lround(own.height), box);
  MetafileSvgOptions options;
  if (sized) {
    options.shown_width = static_cast<double>(box.image_width);
    options.shown_height = static_cast<double>(box.image_height);
  }
  std::string svg;
  if (!metafile_to_svg(data, bytes.size(), kind, options, svg)) return {};
  std::string framed;
  SvgSize drawn;
  if (!frame_svg(svg, 0, 0, framed, drawn)) return {};
  if (!sized)  // a metafile without a frame: the box of its drawing
    sized = picture_display_box(geometry, true, std::lround(drawn.width), std::lround(drawn.height), box);
  if (sized && !frame_svg(svg, static_cast<double>(box.image_width), static_cast<double>(box.image_height), framed, drawn))
    return {};
  return framed;
}

// Writes the framed SVG beside the original; the SVG's path, or "" (warned) on failure.
std::string write_svg(Conversion& cv, const std::string& path, PictureFormat format, const PictureGeometry& geometry,
                      DisplayBox& box, bool& sized) {
  std::string framed = metafile_svg(path, format, geometry, box, sized);
  if (framed.empty()) {
    warn_unconverted(cv, path, "SVG", "the original is linked");
    return {};
  }
  int fd = -1;
  std::string svg_path = create_companion(stem_of(path), "svg", fd);
  bool written = fd >= 0 && write_all(fd, framed.data(), framed.size());
  if (fd >= 0 && close(fd) != 0) written = false;
  if (!written) {
    if (!svg_path.empty()) unlink(svg_path.c_str());
    warn_unconverted(cv, path, "SVG", "the original is linked");
    return {};
  }
  return svg_path;
}

// A PDF of the SVG through rsvg-convert when it is installed; "" when not made. The PDF
// carries a fixed date (SOURCE_DATE_EPOCH, the caller's if set), so that a run gives the
// same bytes every time.
std::string write_pdf(Conversion& cv, const std::string& svg_path) {
  auto& st = S(cv);
  if (!st.record.pdf_converter_checked) {
    st.record.pdf_converter = find_program("rsvg-convert");
    st.record.pdf_converter_checked = true;
  }
  struct stat svg_info;
  if (st.record.pdf_converter.empty() || stat(svg_path.c_str(), &svg_info) != 0 ||
      !within_budget(cv, static_cast<std::size_t>(svg_info.st_size)))
    return {};
  st.record.pdfs_made += 1;
  st.record.pdf_svg_bytes += static_cast<std::size_t>(svg_info.st_size);
  int fd = -1;
  std::string pdf_path = create_companion(stem_of(svg_path), "pdf", fd);
  if (fd < 0) return {};
  close(fd);
  const char* argv[] = {st.record.pdf_converter.c_str(), "--format=pdf", "--output",
                        pdf_path.c_str(), svg_path.c_str(), nullptr};
  IsolationLimits limits;
  limits.cpu_seconds = kPdfCpuSeconds;
  limits.seconds = kPdfWallSeconds;
  limits.memory_bytes = kPdfMemory;
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  limits.environment.push_back(std::string("SOURCE_DATE_EPOCH=") + (epoch != nullptr && *epoch != '\0' ? epoch : "0"));
  bool ok = run_program_isolated(argv, limits);
  struct stat info;
  if (!ok || stat(pdf_path.c_str(), &info) != 0 || info.st_size == 0) {
    unlink(pdf_path.c_str());
    warn_unconverted(cv, svg_path, "PDF", "it is named, not included");
    return {};
  }
  return pdf_path;
}

std::string number(long value) { return std::to_string(value); }

// The file name as the size and placeholder tags take it: every byte but letters, digits
// and - . _ ~ / percent-encoded, and no character map, so that it stands unchanged in
// markup (an html <img> in Markdown, where the map's backslashes would stay) and in
// LaTeX's \includegraphics.
std::string plain_link(Conversion& cv, const std::string& path) {
  static const char digits[] = "0123456789ABCDEF";
  std::string link;
  for (unsigned char c : picture_link(cv, path)) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '/') {
      link += static_cast<char>(c);
    } else {
      link += '%';
      link += digits[c >> 4];
      link += digits[c & 15];
    }
  }
  return link;
}

// The link of a personality without the size tags, escaped as link targets are.
void write_link(Conversion& cv, const std::string& path) {
  std::string link = escape_target(cv, picture_link(cv, path));
  write_tag(cv.output, tag_imagelink_begin);
  out_text_markup(cv.output, link.c_str());
  write_tag(cv.output, tag_imagelink_end);
}

void write_picture_tags(Conversion& cv, const std::string& path, bool shown, bool sized, const DisplayBox& box,
                        bool own_size) {
  const std::string link = plain_link(cv, path);
  if (!shown && tag_is_set(cv.output, tag_image_placeholder)) {
    write_tag(cv.output, tag_image_placeholder, {link.c_str(), link.c_str()});
    return;
  }
  if (!sized) {
    write_link(cv, path);
    return;
  }
  std::string w = number(box.width), h = number(box.height);
  if (box.cropped() && tag_is_set(cv.output, tag_imagelink_cropped)) {
    std::string iw = number(box.image_width), ih = number(box.image_height);
    std::string left = number(box.left), top = number(box.top);
    write_tag(cv.output, tag_imagelink_cropped, {w.c_str(), h.c_str(), iw.c_str(), ih.c_str(), left.c_str(),
                                      top.c_str(), link.c_str()});
    return;
  }
  if (box.cropped()) {  // shown whole, at its scale, rather than squeezed into the space
    w = number(box.image_width);
    h = number(box.image_height);
  }
  if (!own_size && tag_is_set(cv.output, tag_imagelink_resized)) {
    write_tag(cv.output, tag_imagelink_resized, {w.c_str(), h.c_str(), link.c_str()});
  } else if (tag_is_set(cv.output, tag_imagelink_sized)) {
    write_tag(cv.output, tag_imagelink_sized, {w.c_str(), h.c_str(), link.c_str()});
  } else {
    write_link(cv, path);
  }
}

}  // namespace

void show_picture(Conversion& cv, const std::string& path, PictureFormat format, const PictureGeometry& geometry) {
  const bool metafile = format != PictureFormat::bitmap;
  PixelSize file_size;
  if (!metafile) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file != nullptr) {
      image_pixel_size(file, file_size);
      std::fclose(file);
    }
  }
  DisplayBox box;
  bool sized = picture_display_box(geometry, metafile, file_size.width, file_size.height, box);
  std::string shown_path = path;
  bool own_size = sized && !metafile && box.image_width == file_size.width &&
                  box.image_height == file_size.height;
  const bool convertible = format == PictureFormat::wmf || format == PictureFormat::emf;
  if (convertible) {
    std::string svg_path = write_svg(cv, path, format, geometry, box, sized);
    if (!svg_path.empty()) {
      shown_path = svg_path;
      own_size = true;  // the SVG is written at the displayed size
    }
  }
  bool shown = output_shows(cv, extension_of(shown_path));
  if (!shown && extension_of(shown_path) == "svg" && output_shows(cv, "pdf")) {
    std::string pdf_path = write_pdf(cv, shown_path);
    if (!pdf_path.empty()) {
      shown_path = pdf_path;
      shown = true;
    }
  }
  write_picture_tags(cv, shown_path, shown, sized, box, own_size);
}

void reset_picture_conversions(Conversion& cv) { S(cv).record = ConversionRecord(); }

FileState* make_state_picture_show() { return new PictureShowState(); }
