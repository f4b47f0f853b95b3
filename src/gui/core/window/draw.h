#pragma once

// Drawing helpers shared by every region of the editor: rectangles in design units, text in the
// "sans-serif" face, rounded rectangles and palette colours. Everything takes a cairo context
// already scaled to design units.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;

namespace plugincore {

struct Rect {
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;

    // Left and top edges inside, right and bottom edges outside.
    bool contains(double px, double py) const {
        return px >= x && px < x + w && py >= y && py < y + h;
    }
    double right() const { return x + w; }
    double bottom() const { return y + h; }
};

// Horizontal placement of a text relative to its x.
enum class Align : int { Left = 0, Centre = 1, Right = 2 };

struct Colour {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

// The window's colours by use; the product chooses them (WindowSpec::palette).
struct Palette {
    Colour backgroundTop;    // the window's gradient, from the top
    Colour backgroundBottom; // to the bottom; also shades, and dark text on lit buttons
    Colour panelFill;        // the panels' ground
    Colour outline;          // frames and grid lines
    Colour recessed;         // wells: knob bodies, menu and value boxes, empty squares
    Colour raised;           // knob tracks, lit and hovered buttons
    Colour accent;           // values, selections, titles
    Colour brightText;       // values, and text under the pointer
    Colour labelText;        // labels
    Colour dimText;          // hints, and what is off or empty
    Colour highlight;        // accented notes, the playing pattern's frame
};

void setColour(cairo_t* cr, const Colour& c, double alpha = 1.0);

// Text metrics are taken unhinted, so a text measures the same in design units at every scale
// and a layout made at one scale holds at all others. Call once on every new context.
void prepareContext(cairo_t* cr);

// Draws text with its baseline at y. Centre moves x left by half the width plus the x bearing,
// Right by the width plus the x bearing.
void drawText(cairo_t* cr, double x, double y, std::string_view text, double size, bool bold,
              Align align = Align::Left);

// The ink width of text (cairo's extents width), as drawText measures it.
double textWidth(cairo_t* cr, std::string_view text, double size, bool bold);
// How far the pen moves over text: the width to use when texts are set side by side.
double textAdvance(cairo_t* cr, std::string_view text, double size, bool bold);

// A new closed sub-path: four quarter arcs of radius r, clockwise from the top right corner.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void roundedRect(cairo_t* cr, const Rect& rect, double r);

// A small filled triangle centred at (cx, cy), w wide and h high, pointing left, right, up or
// down.
enum class Pointing { Left, Right, Up, Down };
void triangle(cairo_t* cr, double cx, double cy, double w, double h, Pointing to);

// Breaks text into at most maxLines lines no wider than maxWidth, words joined by single spaces
// (runs of spaces separate words). When more text follows the last line, that line ends with
// the ellipsis "…", cut back at its last space if the ellipsis would not fit; the rest is
// dropped. A single word wider than maxWidth stands on a line of its own.
std::vector<std::string> wrapText(cairo_t* cr, std::string_view text, double size, bool bold,
                                  double maxWidth, std::size_t maxLines);
// The same with a width of its own for each line: line i is no wider than widths[i], and there
// are at most widths.size() lines. For a text that flows around something beside its lower lines.
std::vector<std::string> wrapText(cairo_t* cr, std::string_view text, double size, bool bold,
                                  const std::vector<double>& widths);

// text as it is when it is no wider than maxWidth, else cut at the end (never inside a UTF-8
// character) and ended with the ellipsis "…" so that it fits.
std::string elideText(cairo_t* cr, std::string_view text, double size, bool bold, double maxWidth);

} // namespace plugincore
