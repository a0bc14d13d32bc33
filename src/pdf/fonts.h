#pragma once

#include <QFont>

#include "pdf/sheet_model.h"

namespace pdf {

// The font that draws a spreadsheet font on the page: the named family where the system
// has it, else a font with the same metrics (IPA fonts for the MS Japanese fonts, Carlito
// for Calibri, ...), with Japanese fonts behind it for characters the first one lacks.
// point_size is the printed size, zoom included.
QFont page_font(const FontSpec& spec, double point_size);

// The width of the font's blank in points; an indent level is three of them.
double space_width(const FontSpec& spec);

}  // namespace pdf
