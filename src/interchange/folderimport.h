#pragma once

// Pattern files into the user's presets: one file, or every .pat, .mid and .midi file below a
// folder, each becoming one preset that carries its pattern bank. Files are grouped by the name
// of the folder they lie in, and each group goes into a fresh sub-folder of the user preset
// directory, so an import never mixes with presets already there.

#include <cstddef>
#include <cstdint>
#include <string>

namespace mirzobaltek {

// A pattern file is read up to this many bytes; the rest of a larger file is never loaded.
inline constexpr std::size_t kMaxPatternFileBytes = std::size_t{16} << 20;

// A folder walk stops collecting after this many pattern files.
inline constexpr std::size_t kMaxPatternFiles = 10000;

// Imports source (a file of any extension, or a folder walked recursively without entering
// links to folders) into userDir. Returns the number of presets written; 0 is a failure with
// error set. error may also hold the message of a file that failed when the result is positive.
// folderOut receives the sub-folder of the first written presets unless it already holds text.
// Everything written lands in a sub-folder of userDir, whatever the names found.
std::int32_t importPatternFiles(const std::string& source, const std::string& userDir,
                                std::string& folderOut, std::string& error);

// True for what importPatternFiles is meant for: an existing folder, or a file name ending in
// .pat, .mid or .midi (any case).
bool isPatternImportSource(const std::string& path);

} // namespace mirzobaltek
