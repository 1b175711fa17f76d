/*
 * Encodes and decodes strings with the base64 bit layout, turning three bytes into four characters
 * from a private 64-character alphabet and padding with "=". Both directions stop at the first
 * NUL. Decoding maps characters back through a position table built at compile time, so a byte
 * outside the alphabet decodes as position 0 instead of failing. Both overloads of DecodeStr and
 * EncodeStr clear Result first, so a reused buffer holds only the new text.
 */
#include "document/strcodec.h"

#include <array>
#include <cstdint>

namespace {

// Fixed for good: every hidden literal of the program is encoded with this order.
constexpr char kAlphabet[] = "+dgThbLPmax3SAkVEZ6q7ptfuR4YOirH1NBeQUsCj8XDwoF205GW/yc9MJvnlKIz";
// 64 characters plus the terminating NUL; the encoder only ever indexes 0..63.
static_assert(sizeof(kAlphabet) == 65);

// Position of each character in the alphabet; a character outside it counts as 0 so that
// stray input can never index past the table.
constexpr std::array<uint8_t, 256> MakePositions() {
  std::array<uint8_t, 256> pos{};
  // Positions not written stay 0 from the value-initialised array.
  for (int p = 63; p >= 0; --p) pos[static_cast<uint8_t>(kAlphabet[p])] = static_cast<uint8_t>(p);
  return pos;
}
constexpr std::array<uint8_t, 256> kPositions = MakePositions();

// Both directions treat the text as ending at its first NUL, so an embedded NUL cuts it short.
size_t LengthToZero(const std::string& S) {
  size_t n = S.find('\0');
  return n == std::string::npos ? S.size() : n;
}

}  // namespace

void EncodeStr(const std::string& S, std::string& Result) {
  Result.clear();
  const size_t n = LengthToZero(S);
  // Each started group of three bytes yields four characters, e.g. 5 bytes reserve (5+2)/3*4 = 8.
  Result.reserve((n + 2) / 3 * 4);
  auto byte = [&S](size_t i) { return static_cast<uint8_t>(S[i]); };
  size_t i = 0;
  // Each full group's 24 bits split into four 6-bit indices, e.g. bytes 0xFF,0x00,0x00 give
  // indices 63, 48, 0, 0.
  for (; i + 3 <= n; i += 3) {
    const uint8_t b0 = byte(i), b1 = byte(i + 1), b2 = byte(i + 2);
    Result += kAlphabet[b0 >> 2];
    Result += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    Result += kAlphabet[((b1 & 15) << 2) | (b2 >> 6)];
    Result += kAlphabet[b2 & 63];
  }
  // A two-byte tail fills three indices, the last with two zero bits, then one "=".
  if (n - i == 2) {
    const uint8_t b0 = byte(i), b1 = byte(i + 1);
    Result += kAlphabet[b0 >> 2];
    Result += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    Result += kAlphabet[(b1 & 15) << 2];
    Result += '=';
  } else if (n - i == 1) {
    const uint8_t b0 = byte(i);
    Result += kAlphabet[b0 >> 2];
    Result += kAlphabet[(b0 & 3) << 4];
    Result += "==";
  }
}

void DecodeStr(const std::string& S, std::string& Result) {
  Result.clear();
  // Only whole groups of four are read, so trailing characters are dropped, e.g. 10 characters
  // decode as 2 groups.
  const size_t groups = LengthToZero(S) / 4;
  Result.reserve(groups * 3);
  auto pos = [&S](size_t i) { return kPositions[static_cast<uint8_t>(S[i])]; };
  for (size_t g = 0; g < groups; ++g) {
    const size_t i = g * 4;
    const uint8_t p0 = pos(i), p1 = pos(i + 1);
    // The padding in the third and fourth places decides whether a group yields 1, 2 or 3 bytes.
    const bool has2 = S[i + 2] != '=';
    const bool has3 = S[i + 3] != '=';
    const uint8_t p2 = has2 ? pos(i + 2) : 0;
    Result += static_cast<char>((p0 << 2) | (p1 >> 4));
    if (!has2) continue;
    Result += static_cast<char>(((p1 & 15) << 4) | (p2 >> 2));
    if (has3) Result += static_cast<char>(((p2 & 3) << 6) | pos(i + 3));
  }
}

std::string DecodeStr(const std::string& S) {
  std::string result;
  DecodeStr(S, result);
  return result;
}
