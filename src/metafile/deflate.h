// Data compressed in the zlib format (RFC 1950 and 1951), as PNG images hold it: LZ77
// matches found through a hash chain of bounded length, coded with Huffman tables made
// for each block. The same bytes always give the same output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Appends the zlib stream of data to out.
void zlib_compress(const unsigned char* data, std::size_t size, std::string& out);

std::uint32_t crc32_update(std::uint32_t crc, const unsigned char* data, std::size_t size);
std::uint32_t adler32(const unsigned char* data, std::size_t size);
