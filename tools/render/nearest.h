#pragma once

// Names in messages: suggestions for a mistyped name, and lists of choices.

#include <cstddef>
#include <string>
#include <vector>

namespace mirzobaltek::render {

// Lower case, with blanks and hyphens read as underscores, so "Accent Pump" meets accent_pump.
std::string foldedName(const std::string& text);

// Up to count candidates, the nearest first: by edit distance between the folded texts, where a
// candidate that contains the typed text (or is contained in it) counts as one edit away. Ties
// keep the candidates' order.
std::vector<std::string> nearestNames(const std::string& typed,
                                      const std::vector<std::string>& candidates, size_t count);

// "a, b or c".
std::string listedAsChoice(const std::vector<std::string>& words);

} // namespace mirzobaltek::render
