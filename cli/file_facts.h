// What pavacli tells about a picture file from its own bytes: which kind of
// file it is (whatever its name says) and its depth in words.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pava {

enum class FileKind { kUnknown, kBmp, kPng, kGif, kJpeg };

// The kind the first bytes of a file show.
FileKind SniffKind(std::span<const uint8_t> bytes);

// The kind a file name's extension asks for (as the readers are chosen).
FileKind KindOfExtension(std::string ext);

// "BMP", "PNG", "GIF", "JPEG"; empty for kUnknown.
const char* KindName(FileKind kind);

// The file's own depth in words: "RGB 8 bits per sample", "indexed 4 bits
// per pixel", "YCbCr 8 bits per sample, progressive"; empty when the
// header cannot be read.
std::string FileDepthWords(std::span<const uint8_t> bytes);

}  // namespace pava
