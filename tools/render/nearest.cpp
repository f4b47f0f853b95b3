/*
 * Helps messages about names: foldedName puts the typed text and each candidate into one form,
 * editDistance scores each pair, nearestNames ranks the scores and keeps the first few, and
 * listedAsChoice joins the result into readable text.
 */
#include "nearest.h"

#include <algorithm>
#include <cctype>
#include <numeric>

namespace mirzobaltek::render {
namespace {

// Levenshtein distance kept in one row: before row[j] is overwritten it holds the cost for the
// previous prefix of a, and diagonal carries that row's entry at j - 1. "kitten" against "sitting"
// gives 3.
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), size_t{0});
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::string foldedName(const std::string& text) {
    std::string folded;
    for (const char c : text)
        folded += (c == ' ' || c == '-')
                      ? '_'
                      : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

std::vector<std::string> nearestNames(const std::string& typed,
                                      const std::vector<std::string>& candidates, size_t count) {
    const std::string t = foldedName(typed);
    std::vector<std::pair<size_t, size_t>> scored; // distance, index
    for (size_t i = 0; i < candidates.size(); ++i) {
        const std::string c = foldedName(candidates[i]);
        size_t d = editDistance(t, c);
        // The containment shortcut needs at least three folded characters, so "pump" against
        // "accent_pump" scores 1, but a typed "a" is not one edit from every name holding an a.
        if (t.size() >= 3 && (c.find(t) != std::string::npos || t.find(c) != std::string::npos))
            d = std::min<size_t>(d, 1);
        scored.emplace_back(d, i);
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> nearest;
    for (size_t i = 0; i < scored.size() && i < count; ++i)
        nearest.push_back(candidates[scored[i].second]);
    return nearest;
}

// An empty list gives an empty string, one word stands alone and two words give "a or b".
std::string listedAsChoice(const std::vector<std::string>& words) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "" : (i + 1 == words.size() ? " or " : ", ")) + words[i];
    return text;
}

} // namespace mirzobaltek::render
