// What pavacli prints and writes besides the document's own files: the
// info report (text or JSON) and the plain 24-bit BMP of `decode`.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "doc/pava_doc.h"

namespace pava {

// The document's state: size, depth, proposed count, maxColnum, the
// generated palette in order of choice, the working palette with flags and
// useCount; `fileDepth` is the file's own depth in words.
std::string InfoText(const CPavaDoc& doc, const std::string& file, int proposed,
                     const std::string& fileDepth);
std::string InfoJson(const CPavaDoc& doc, const std::string& file, int proposed,
                     const std::string& fileDepth);

// Writes bottom-up blue-green-red rows (24-bit pitch) as an uncompressed
// 24-bit BMP. False after a message on standard error naming `shown`.
bool WriteBgrBmp(const std::string& path, int width, int height, int xPelsPerMeter,
                 int yPelsPerMeter, std::span<const uint8_t> bgr, const std::string& shown);

}  // namespace pava
