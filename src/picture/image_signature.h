// What a picture's first bytes say it is: the signatures of the image and metafile
// formats, so that a file is named by what it holds rather than by the word that
// declared it (a GIF declared as PNG is a .gif).
#pragma once

#include <cstddef>

enum class ImageSignature { unknown, png, jpeg, gif, bmp, tiff, webp, emf, wmf };

// The bytes needed to tell every format apart (an EMF's signature stands at offset 40).
constexpr std::size_t image_signature_bytes = 44;

// The format the first bytes of a file show; unknown when they show none (or too few).
ImageSignature image_signature(const unsigned char* head, std::size_t length);
// The file extension of a format, without the dot; nullptr for unknown.
const char* image_signature_extension(ImageSignature signature);
