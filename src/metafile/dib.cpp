// Bitmap headers of 12 (core), 40 (info), 52, 56, 64, 108 and 124 bytes; rows bottom-up
// unless the height is negative; colour tables of RGB quads (triples for the core
// header) or of palette indices; BI_RGB, BI_RLE8, BI_RLE4, BI_BITFIELDS, BI_JPEG, BI_PNG.
#include "metafile/dib.h"

#include <cstdint>
#include <cstdlib>

namespace {

enum Compression : std::uint32_t { bi_rgb = 0, bi_rle8 = 1, bi_rle4 = 2, bi_bitfields = 3, bi_jpeg = 4,
                                   bi_png = 5, bi_alphabitfields = 6 };

struct Header {
  std::uint32_t size = 0;
  std::int64_t width = 0, height = 0;
  unsigned bits = 0;
  std::uint32_t compression = bi_rgb;
  std::uint32_t colors_used = 0;
  bool core = false;
  bool top_down = false;
  std::uint32_t masks[4] = {0, 0, 0, 0};
  std::size_t masks_in_table = 0;  // bytes of masks after a 40-byte header
};

// Reads either the 12-byte core layout, with unsigned 16-bit width, height and bit count and no
// compression or colour count, or a layout of 40 to 124 bytes. In the longer layouts the masks sit
// inside the header from 52 bytes on, and they follow a 40-byte header only when the compression
// asks for bit fields. It fails when any read leaves info.ok false, when the size is any other
// value, or when a dimension falls outside 1 to 65536.
bool read_header(Bytes info, Header& h) {
  h.size = info.u32(0);
  if (!info.ok) return false;
  if (h.size == 12) {
    h.core = true;
    h.width = info.u16(4);
    h.height = info.u16(6);
    h.bits = info.u16(10);
  } else if (h.size >= 40 && h.size <= 124) {
    h.width = info.i32(4);
    h.height = info.i32(8);
    h.bits = info.u16(14);
    h.compression = info.u32(16);
    h.colors_used = info.u32(32);
    if (h.size >= 52) {
      for (int k = 0; k < 3; ++k) h.masks[k] = info.u32(40 + 4 * static_cast<std::size_t>(k));
      if (h.size >= 56) h.masks[3] = info.u32(52);
    } else if (h.compression == bi_bitfields || h.compression == bi_alphabitfields) {
      // Three masks (12 bytes) for BI_BITFIELDS and four (16 bytes) for BI_ALPHABITFIELDS.
      // masks_in_table moves the start of the colour table in read_table and is counted by
      // dib_header_size.
      h.masks_in_table = h.compression == bi_bitfields ? 12 : 16;
      for (std::size_t k = 0; k < h.masks_in_table / 4; ++k) h.masks[k] = info.u32(40 + 4 * k);
    }
  } else {
    return false;
  }
  // Only the long layouts can give a negative height, since the core height is read unsigned; the
  // 64-bit field lets any 32-bit height be negated.
  if (h.height < 0) {
    h.top_down = true;
    h.height = -h.height;
  }
  // Example: a height of -300 becomes 300 with top_down set; a width of 0 or 70000 fails.
  return info.ok && h.width > 0 && h.height > 0 && h.width <= 1 << 16 && h.height <= 1 << 16;
}

// Depths 1 to 8 use colors_used, or the full 2^bits when it is 0 or larger than that. For example,
// 4 bits with colors_used 0 or 20 gives 16, and with 5 gives 5. Deeper pixels take no colour from
// a table, but any entries present, up to 256, are still counted so the table can be skipped.
std::size_t table_entries(const Header& h) {
  if (h.bits <= 8 && h.bits > 0) {
    const std::size_t full = std::size_t{1} << h.bits;
    return h.colors_used == 0 || h.colors_used > full ? full : h.colors_used;
  }
  return h.colors_used > 256 ? 256 : h.colors_used;
}

// Entries start after the header and any masks. File entries are stored blue, green, red (in
// quads, or triples for a core header) and are turned into RGB. Reading stops at the first entry
// the data cannot hold, so the table may be shorter than table_entries.
std::vector<Color> read_table(Bytes info, const Header& h, const DibOptions& options) {
  std::vector<Color> table;
  const std::size_t entries = table_entries(h);
  const std::size_t at = h.size + h.masks_in_table;
  for (std::size_t i = 0; i < entries; ++i) {
    if (options.palette_indices) {
      const std::size_t index = info.u16(at + 2 * i);
      if (!info.ok) break;
      if (options.palette != nullptr && index < options.palette->size()) {
        table.push_back((*options.palette)[index]);
      } else {
        // An index with no palette entry becomes a grey step over the table: with 16 entries,
        // index 5 gives 5*255/15 = 85. The guard keeps a one-entry table from dividing by zero.
        const auto grey = static_cast<std::uint8_t>(index * 255 / (entries > 1 ? entries - 1 : 1));
        table.push_back(Color{grey, grey, grey});
      }
      continue;
    }
    const std::size_t step = h.core ? 3 : 4, p = at + step * i;
    if (!info.has(p, 3)) break;
    table.push_back(Color{info.data[p + 2], info.data[p + 1], info.data[p]});
  }
  // A table cut short: the missing entries are black and white, as for a mask.
  if (h.bits == 1 && table.size() < 2) {
    table.resize(2);
    table[1] = Color{255, 255, 255};
  }
  return table;
}

// Writes one RGBA pixel with no bounds check, so x and y must already lie inside p.
void put(Pixels& p, std::size_t x, std::size_t y, Color c, std::uint8_t alpha = 255) {
  std::uint8_t* q = p.rgba.data() + (y * static_cast<std::size_t>(p.width) + x) * 4;
  q[0] = c.r;
  q[1] = c.g;
  q[2] = c.b;
  q[3] = alpha;
}

// An index past the end of a short table gives black.
Color table_color(const std::vector<Color>& table, std::size_t index) {
  return index < table.size() ? table[index] : Color{};
}

// The value of a bit-field mask's bits, scaled to 0-255.
std::uint8_t field(std::uint32_t value, std::uint32_t mask) {
  // A zero mask returns 0 here, which also keeps the shift loop below from running forever.
  // Example: mask 0x7C00 gives shift 10 and top 31; a field of 16 gives (16*255+15)/31 = 132, and
  // 31 gives 255.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  const std::uint32_t top = mask >> shift;
  const std::uint32_t v = (value & mask) >> shift;
  return static_cast<std::uint8_t>(top == 0 ? 0 : (v * 255 + top / 2) / top);
}

// Rows are padded to 4 bytes: a width of 10 at 24 bits gives (240+31)/32*4 = 32 bytes per row.
// Stored row `row` lands on picture row y, which is flipped unless the rows are top-down.
bool decode_rows(Bytes bits, const Header& h, const std::vector<Color>& table, const DibOptions& options,
                 Pixels& p) {
  const auto w = static_cast<std::size_t>(h.width), height = static_cast<std::size_t>(h.height);
  const std::size_t stride = (w * h.bits + 31) / 32 * 4;
  std::uint32_t masks[4] = {h.masks[0], h.masks[1], h.masks[2], h.masks[3]};
  const bool fields = h.compression == bi_bitfields || h.compression == bi_alphabitfields;
  // Without bit fields, 16-bit pixels are read as 5-5-5, and the top bit is ignored.
  if (!fields && h.bits == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  }
  bool any_alpha = false;
  for (std::size_t row = 0; row < height; ++row) {
    const std::size_t y = h.top_down ? row : height - 1 - row;
    const std::size_t at = row * stride;
    if (!bits.has(at, stride)) break;  // rows missing from the data stay transparent
    const unsigned char* s = bits.data + at;
    for (std::size_t x = 0; x < w; ++x) {
      switch (h.bits) {
        // Depths below 8 bits take pixels from the high bits of each byte first.
        case 1: put(p, x, y, table_color(table, (s[x / 8] >> (7 - x % 8)) & 1u)); break;
        case 2: put(p, x, y, table_color(table, (s[x / 4] >> (6 - 2 * (x % 4))) & 3u)); break;
        case 4: put(p, x, y, table_color(table, (s[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15u)); break;
        case 8: put(p, x, y, table_color(table, s[x])); break;
        case 16: {
          const std::uint32_t v = static_cast<std::uint32_t>(s[2 * x] | s[2 * x + 1] << 8);
          put(p, x, y, Color{field(v, masks[0]), field(v, masks[1]), field(v, masks[2])});
          break;
        }
        case 24: put(p, x, y, Color{s[3 * x + 2], s[3 * x + 1], s[3 * x]}); break;
        case 32: {
          const unsigned char* q = s + 4 * x;
          const std::uint32_t v = static_cast<std::uint32_t>(q[0]) | static_cast<std::uint32_t>(q[1]) << 8 |
                                  static_cast<std::uint32_t>(q[2]) << 16 | static_cast<std::uint32_t>(q[3]) << 24;
          // Without bit fields, a 32-bit pixel is the bytes blue, green, red and a fourth byte
          // used only as alpha.
          Color c = fields ? Color{field(v, masks[0]), field(v, masks[1]), field(v, masks[2])}
                           : Color{q[2], q[1], q[0]};
          std::uint8_t alpha = 255;
          if (options.alpha) {
            alpha = fields && masks[3] != 0 ? field(v, masks[3]) : q[3];
            any_alpha = any_alpha || alpha != 0;
            // Example: alpha 128 and a stored red of 64 give 64*255/128 = 127. std::min caps
            // channels that were larger than their alpha.
            if (alpha != 0 && alpha != 255) {  // premultiplied: back to the colour itself
              c.r = static_cast<std::uint8_t>(std::min(255, c.r * 255 / alpha));
              c.g = static_cast<std::uint8_t>(std::min(255, c.g * 255 / alpha));
              c.b = static_cast<std::uint8_t>(std::min(255, c.b * 255 / alpha));
            }
          }
          put(p, x, y, c, alpha);
          break;
        }
        default: return false;
      }
    }
  }
  // Pixels whose alpha is all zero were written by a program that leaves it unset.
  if (options.alpha && h.bits == 32 && !any_alpha)
    for (std::size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = 255;
  return true;
}

// Run-length coded rows (bottom-up); pixels the runs skip stay transparent.
bool decode_rle(Bytes bits, const Header& h, const std::vector<Color>& table, Pixels& p) {
  // Commands are byte pairs. A nonzero count repeats the value; in RLE4 that means two nibbles
  // taken in turn, so count 5 with 0x12 gives 1,2,1,2,1. A zero count is followed by 0 (end of
  // row), 1 (end of bitmap), 2 (a move) or a literal run length.
  const bool four = h.compression == bi_rle4;
  const auto w = static_cast<std::size_t>(h.width), height = static_cast<std::size_t>(h.height);
  std::size_t x = 0, row = 0, at = 0;
  // Plots only inside the picture, but always advances x, so runs past the edge cost nothing.
  auto plot = [&](std::size_t index) {
    if (x < w && row < height) put(p, x, h.top_down ? row : height - 1 - row, table_color(table, index));
    ++x;
  };
  // Stops at the end of the data or once the rows are used up, and always returns true, so cut-off
  // data gives a partial picture.
  while (at + 2 <= bits.size && row < height) {
    const unsigned count = bits.data[at], value = bits.data[at + 1];
    at += 2;
    if (count > 0) {
      for (unsigned k = 0; k < count && x < w; ++k)
        plot(four ? (k % 2 == 0 ? value >> 4 : value & 15u) : value);
      continue;
    }
    if (value == 0) {  // end of the row
      x = 0;
      ++row;
    } else if (value == 1) {  // end of the bitmap
      break;
    } else if (value == 2) {  // move right and up
      // A move needs two more bytes: dx, then dy in rows.
      if (at + 2 > bits.size) break;
      x += bits.data[at];
      row += bits.data[at + 1];
      at += 2;
    } else {  // a run of pixels as they are, padded to a 16-bit boundary
      // Literal data is padded to an even number of bytes: an RLE4 run of 5 uses 3 bytes, and at
      // then advances by 4.
      const std::size_t bytes = four ? (value + 1) / 2 : value;
      if (!bits.has(at, bytes)) break;
      for (unsigned k = 0; k < value; ++k) {
        const unsigned b = bits.data[at + (four ? k / 2 : k)];
        plot(four ? (k % 2 == 0 ? b >> 4 : b & 15u) : b);
      }
      at += (bytes + 1) / 2 * 2;
    }
  }
  return true;
}

}  // namespace

// Gives the bytes before the pixel bits in a packed bitmap: header, masks, then table entries of
// 2, 3 or 4 bytes each. Example: a 40-byte header at 8 bits with colors_used 0 gives 40 + 4*256 =
// 1064.
std::size_t dib_header_size(Bytes info, bool palette_indices) {
  Header h;
  if (!read_header(info, h)) return 0;
  const std::size_t step = palette_indices ? 2 : h.core ? 3 : 4;
  return h.size + h.masks_in_table + step * table_entries(h);
}

// out is reset first, so a failure leaves an empty bitmap. JPEG and PNG bits are kept whole,
// without any depth check. Other data must pass the compression, depth, RLE-depth and pixel-limit
// checks. The RGBA buffer starts as all zeros, so anything not decoded stays transparent.
bool decode_dib(Bytes info, Bytes bits, const DibOptions& options, Bitmap& out) {
  out = Bitmap();
  Header h;
  if (!read_header(info, h)) return false;
  out.width = static_cast<int>(h.width);
  out.height = static_cast<int>(h.height);
  out.bits_per_pixel = static_cast<int>(h.bits);
  out.bottom_up = !h.top_down;
  if (h.compression == bi_jpeg || h.compression == bi_png) {
    if (bits.size == 0) return false;
    out.embedded.assign(reinterpret_cast<const char*>(bits.data), bits.size);
    out.mime = h.compression == bi_jpeg ? "image/jpeg" : "image/png";
    return true;
  }
  const bool rle = h.compression == bi_rle8 || h.compression == bi_rle4;
  // This check comes after the JPEG and PNG branch, so values 4 and 5 never reach it.
  if (h.compression > bi_alphabitfields) return false;
  if (h.bits != 1 && h.bits != 2 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32)
    return false;
  // RLE8 must be 8 bits deep and RLE4 must be 4.
  if (rle && h.bits != (h.compression == bi_rle8 ? 8u : 4u)) return false;
  const auto pixels = static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.height);
  if (pixels > options.pixel_limit) return false;
  // Uncompressed rows must be there; only coded ones may expand.
  if (!rle) {
    const std::size_t stride = (static_cast<std::size_t>(h.width) * h.bits + 31) / 32 * 4;
    // Only one full row is required; decode_rows leaves later missing rows transparent.
    if (bits.size < stride) return false;
  }
  std::vector<Color> table = read_table(info, h, options);
  out.pixels.width = out.width;
  out.pixels.height = out.height;
  out.pixels.rgba.assign(pixels * 4, 0);
  if (rle) return decode_rle(bits, h, table, out.pixels);
  return decode_rows(bits, h, table, options, out.pixels);
}

// Signed 16-bit width, height and bytes per row sit at offsets 2, 4 and 6, with planes and bits at
// 8 and 9; top-down rows follow from byte 10. All stride*h bytes must be present. Pixels start
// opaque. 8-bit pixels are read as grey levels, and 32-bit ones as blue, green, red with the
// fourth byte ignored.
bool decode_device_bitmap(Bytes record, Color zero, Color one, std::size_t pixel_limit, Bitmap& out) {
  out = Bitmap();
  const std::int64_t width = record.i16(2), height = record.i16(4), stride = record.i16(6);
  const unsigned planes = record.u8(8), bits = record.u8(9);
  if (!record.ok || width <= 0 || height <= 0 || stride <= 0 || planes != 1) return false;
  if (bits != 1 && bits != 8 && bits != 24 && bits != 32) return false;
  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  // Each row must hold w*bits bits: a width of 20 at 1 bit passes with a stride of 3 (24 bits) and
  // fails with 2 (16 bits).
  if (w * h > pixel_limit || static_cast<std::size_t>(stride) * 8 < w * bits) return false;
  const std::size_t at = 10;  // after the header (and the unused pointer field is not stored)
  if (!record.has(at, static_cast<std::size_t>(stride) * h)) return false;
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.bits_per_pixel = static_cast<int>(bits);
  out.pixels.width = out.width;
  out.pixels.height = out.height;
  out.pixels.rgba.assign(w * h * 4, 255);
  for (std::size_t y = 0; y < h; ++y) {
    const unsigned char* s = record.data + at + y * static_cast<std::size_t>(stride);
    for (std::size_t x = 0; x < w; ++x) {
      Color c;
      if (bits == 1) c = ((s[x / 8] >> (7 - x % 8)) & 1u) ? one : zero;
      else if (bits == 8) c = Color{s[x], s[x], s[x]};
      else if (bits == 24) c = Color{s[3 * x + 2], s[3 * x + 1], s[3 * x]};
      else c = Color{s[4 * x + 2], s[4 * x + 1], s[4 * x]};
      put(out.pixels, x, y, c);
    }
  }
  return true;
}
