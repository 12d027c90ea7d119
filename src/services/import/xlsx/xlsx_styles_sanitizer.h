#pragma once
// Some exports write custom number formats that workbook readers choke on. This takes
// out of xl/styles.xml every <numFmts ...>...</numFmts> whose start and end tags lie on
// one line (the shortest such match each time) and writes the container again; a
// cell style naming a removed format then reads as a plain number.
#include <string>
#include <string_view>

namespace vp {

// The repaired container, or the input bytes when nothing changed or anything fails
// (not a ZIP, malformed UTF-8 in the styles, a failing entry, an empty result). A
// container past the workbook limits throws its XlsxLimitError, and a failed
// allocation its std::bad_alloc.
std::string sanitizeXlsxStyles(std::string_view bytes);

// The removal on the styles text alone; the text unchanged when nothing matches.
std::string removeOneLineNumFmts(std::string_view styles);

}  // namespace vp
