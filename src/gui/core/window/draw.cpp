/*
 * Text and shape helpers over cairo. Fonts come from two toy faces made once per process, and text
 * is placed and measured from cairo's text extents. Rounded rectangles are built from four quarter
 * arcs, and triangles are filled at once. Wrapping and elision both measure candidates with
 * textWidth and end text that does not fit with an ellipsis.
 */
#include "gui/core/window/draw.h"

#include <cairo.h>

#include <cmath>
#include <numbers>

namespace plugincore {

namespace {

constexpr const char* kEllipsis = "\u2026";

// Toy faces made once per process and kept for its life: selecting a face by name on every
// text would look it up again each time.
cairo_font_face_t* face(bool bold) {
    static cairo_font_face_t* const normal =
        cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    static cairo_font_face_t* const heavy =
        cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    return bold ? heavy : normal;
}

void useFont(cairo_t* cr, double size, bool bold) {
    cairo_set_font_face(cr, face(bold));
    cairo_set_font_size(cr, size);
}

cairo_text_extents_t extents(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t e{};
    cairo_text_extents(cr, text.c_str(), &e);
    return e;
}

} // namespace

void setColour(cairo_t* cr, const Colour& c, double alpha) {
    // An alpha of 1 or more takes the opaque call.
    if (alpha >= 1.0)
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
    else
        cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void prepareContext(cairo_t* cr) {
    cairo_font_options_t* options = cairo_font_options_create();
    // With metric hinting off, text widths are not rounded to whole device pixels, so a
    // measurement at one scale holds at another.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

void drawText(cairo_t* cr, double x, double y, std::string_view text, double size, bool bold,
              Align align) {
    if (text.empty()) return;
    const std::string s(text);
    useFont(cr, size, bold);
    if (align != Align::Left) {
        const cairo_text_extents_t e = extents(cr, s);
        // The ink box starts x_bearing after the pen, so the pen moves back by that much as well.
        // Width 40 and bearing 2 at x 100 put the pen at 78 when centred and at 58 when
        // right-aligned.
        x -= align == Align::Centre ? e.width / 2.0 + e.x_bearing : e.width + e.x_bearing;
    }
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, s.c_str());
}

double textWidth(cairo_t* cr, std::string_view text, double size, bool bold) {
    if (text.empty()) return 0.0;
    useFont(cr, size, bold);
    return extents(cr, std::string(text)).width;
}

double textAdvance(cairo_t* cr, std::string_view text, double size, bool bold) {
    if (text.empty()) return 0.0;
    useFont(cr, size, bold);
    // Unlike textWidth, which is the inked width, this is how far the pen moves, trailing spacing
    // included: where following text would begin.
    return extents(cr, std::string(text)).x_advance;
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    constexpr double kPi = std::numbers::pi;
    // A new sub-path keeps the first arc from being joined by a line to the current point. The
    // arcs run clockwise from the top-right corner, and close_path adds the left edge.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2.0, 0.0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0.0, kPi / 2.0);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2.0, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3.0 * kPi / 2.0);
    cairo_close_path(cr);
}

void roundedRect(cairo_t* cr, const Rect& rect, double r) {
    roundedRect(cr, rect.x, rect.y, rect.w, rect.h, r);
}

void triangle(cairo_t* cr, double cx, double cy, double w, double h, Pointing to) {
    const double hw = w / 2.0;
    const double hh = h / 2.0;
    // Each case starts at the tip and goes to the two corners of the base. The path is filled,
    // which uses it up.
    switch (to) {
    case Pointing::Left:
        cairo_move_to(cr, cx - hw, cy);
        cairo_line_to(cr, cx + hw, cy - hh);
        cairo_line_to(cr, cx + hw, cy + hh);
        break;
    case Pointing::Right:
        cairo_move_to(cr, cx + hw, cy);
        cairo_line_to(cr, cx - hw, cy - hh);
        cairo_line_to(cr, cx - hw, cy + hh);
        break;
    case Pointing::Up:
        cairo_move_to(cr, cx, cy - hh);
        cairo_line_to(cr, cx + hw, cy + hh);
        cairo_line_to(cr, cx - hw, cy + hh);
        break;
    case Pointing::Down:
        cairo_move_to(cr, cx, cy + hh);
        cairo_line_to(cr, cx + hw, cy - hh);
        cairo_line_to(cr, cx - hw, cy - hh);
        break;
    }
    cairo_close_path(cr);
    cairo_fill(cr);
}

std::vector<std::string> wrapText(cairo_t* cr, std::string_view text, double size, bool bold,
                                  double maxWidth, std::size_t maxLines) {
    // Every one of the maxLines lines gets the same width.
    return wrapText(cr, text, size, bold, std::vector<double>(maxLines, maxWidth));
}

std::vector<std::string> wrapText(cairo_t* cr, std::string_view text, double size, bool bold,
                                  const std::vector<double>& widths) {
    std::vector<std::string> words;
    // Words are split on spaces only: runs of spaces collapse, and leading or trailing spaces give
    // no empty word.
    for (std::size_t i = 0; i < text.size();) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        std::size_t end = i;
        while (end < text.size() && text[end] != ' ')
            ++end;
        if (end > i) words.emplace_back(text.substr(i, end - i));
        i = end;
    }

    std::vector<std::string> lines;
    const std::size_t maxLines = widths.size();
    if (maxLines == 0) return lines;
    std::string line;
    for (const std::string& word : words) {
        // The limit for the line being built is chosen by how many lines are already finished, so
        // widths[0] holds the first line.
        const double maxWidth = widths[lines.size()];
        const std::string joined = line.empty() ? word : line + " " + word;
        // A word that starts a line is always taken, even when it alone is wider than the limit.
        if (line.empty() || textWidth(cr, joined, size, bold) <= maxWidth) {
            line = joined;
            continue;
        }
        // When the word would start a line past the last one, the last line ends in an ellipsis.
        // If "alpha beta…" is too wide, it becomes "alpha…"; a single word that does not fit
        // becomes "…" alone.
        if (lines.size() + 1 == maxLines) {
            // A further line would begin: the last one ends with an ellipsis instead.
            if (textWidth(cr, line + kEllipsis, size, bold) > maxWidth) {
                const std::size_t space = line.rfind(' ');
                line = space == std::string::npos ? std::string() : line.substr(0, space);
            }
            lines.push_back(line + kEllipsis);
            return lines;
        }
        lines.push_back(line);
        line = word;
    }
    // The line still being built is kept, as long as it is not empty.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string elideText(cairo_t* cr, std::string_view text, double size, bool bold, double maxWidth) {
    // Text that fits is returned whole, with no ellipsis.
    if (textWidth(cr, text, size, bold) <= maxWidth) return std::string(text);
    // The longest run of whole characters that fits with the ellipsis, found by halving: a
    // long name is measured a dozen times, not once per character.
    std::vector<std::size_t> ends; // byte offsets after each character
    // A byte of the form 10xxxxxx continues a UTF-8 character, so cuts fall only before other
    // bytes or at the end: "aé" (a, C3, A9) gives ends 1 and 3.
    for (std::size_t i = 1; i <= text.size(); ++i)
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ends.push_back(i);
    std::size_t lo = 0;           // characters known to fit
    std::size_t hi = ends.size(); // characters known not to fit (the whole text)
    // Invariant: lo characters plus the ellipsis fit, and hi do not. The loop stops when the two
    // are adjacent.
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        const std::string candidate = std::string(text.substr(0, ends[mid - 1])) + kEllipsis;
        if (textWidth(cr, candidate, size, bold) <= maxWidth)
            lo = mid;
        else
            hi = mid;
    }
    // When not even one character fits, only the ellipsis is returned.
    return (lo == 0 ? std::string() : std::string(text.substr(0, ends[lo - 1]))) + kEllipsis;
}

} // namespace plugincore
