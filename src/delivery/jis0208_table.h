#pragma once

#include <cstddef>
#include <cstdint>

namespace delivery {

// One character of JIS X 0208 and its two-byte Shift_JIS code.
struct Jis0208Entry {
    char16_t unicode;
    std::uint16_t sjis;
};

// Sorted by unicode. Besides the 6879 characters of JIS X 0208 it holds the six other
// Unicode spellings that Windows gives some of them (～ U+FF5E for 〜 U+301C, − U+2212 for
// the minus sign, and the like), which land on the same codes.
extern const Jis0208Entry JIS0208_TABLE[];
extern const std::size_t JIS0208_TABLE_SIZE;

// Sorted: the characters Windows' Shift_JIS (code page 932) adds to JIS X 0208 (NEC's
// row 13 such as ① and ㈱, the IBM extensions such as 髙), which other systems cannot read.
extern const char16_t MACHINE_DEPENDENT[];
extern const std::size_t MACHINE_DEPENDENT_SIZE;

}  // namespace delivery
