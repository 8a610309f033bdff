#include "output/npy_row.h"

namespace groupsynth {

namespace {

// Data begin at a multiple of this many bytes, as numpy itself aligns them.
constexpr std::size_t NpyAlignment = 64;

}  // namespace

std::string FormatNpyHeader(std::int64_t rows, std::int64_t columns) {
  std::string dict = "{'descr': '<f8', 'fortran_order': False, 'shape': (" +
                     std::to_string(rows) + ", " + std::to_string(columns) +
                     "), }";
  // Magic (6), version (2), length (2), the dict, blanks, "\n".
  const std::size_t fixed = 10;
  std::size_t total = fixed + dict.size() + 1;
  total = (total + NpyAlignment - 1) / NpyAlignment * NpyAlignment;
  dict.append(total - fixed - dict.size() - 1, ' ');
  dict += '\n';
  const std::size_t length = dict.size();  // below 2^16: the dict is short
  std::string header("\x93NUMPY\x01\x00", 8);
  header += static_cast<char>(length & 0xFF);
  header += static_cast<char>(length >> 8);
  header += dict;
  return header;
}

}  // namespace groupsynth
