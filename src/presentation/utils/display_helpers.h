#pragma once
// Small display rules shared by many screens: option colours, auto-fit widths,
// short platform names and the empty-value mark.
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vp::db {
struct TemplateColumn;
}

namespace vp {

// Shown wherever a value is missing.
inline const QString kEmptyValue = QStringLiteral("\u2014");

// The twelve colours handed out by position (or stable hash) when nothing else applies.
const std::vector<QColor>& optionPalette();

// The part of a template column that chip colours read.
struct ChipColorSource {
  std::optional<std::vector<std::string>> dropdownOptions;
  std::optional<std::map<std::string, std::string>> dropdownOptionColors;
};

// A "#RRGGBB" text (first "#" optional) as an opaque colour; none for anything else.
std::optional<QColor> parseHexColor(const std::string& text);

QColor resolveChipColor(const ChipColorSource& column, const std::string& option);
// Reads the column's stored option list and colour map (JSON); unreadable parts count as absent.
QColor resolveChipColor(const db::TemplateColumn& column, const std::string& option);
QColor resolveOptionDotColor(const std::string& option, const std::vector<std::string>& options,
                             const std::map<std::string, std::string>* colors);

// Width of `text` laid out in one paragraph without a limit; the widest line counts.
double measureText(const QString& text, const QFont& font);
// Column width after a double click on its resize handle: widest of header and cells + 40,
// clamped to 60..500.
int computeAutoFitWidth(const QFont& cellFont, const QStringList& values, const QString& header);

QString shortenPlatformName(const QString& text);

}  // namespace vp
