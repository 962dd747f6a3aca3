#pragma once

// The plain numbers of the command line, one grammar for every option that takes one.
// Standard library only.

#include <optional>
#include <string_view>

namespace cli {

// Digits, optionally a point and more digits: "72", "72.5", ".5". No sign, exponent,
// blank, or point without digits after it; std::nullopt for anything else.
std::optional<double> plainDecimal(std::string_view text);

// Digits only, within the range of int: "7", "0042".
std::optional<int> wholeNumber(std::string_view text);

} // namespace cli
