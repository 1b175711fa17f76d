// Locale-independent number text: "." is always the decimal separator and the process
// locale is never consulted or changed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Fixed notation with exactly Decimals digits after "." ("%0.5f"); rounds like printf.
std::string FormatFixed(long double Value, int Decimals);
// The general number form: shortest text with at most 15 significant digits, no trailing
// zeros, exponent form ("1E-5", "1E15", "-1.5E20") below 0.0001 and from 1E15 up.
std::string FormatGeneral(long double Value);
// The same digits, never in exponent form: "0.00001", "1000000000000000", "-0.0000299999992421363".
std::string FormatDecimal(long double Value);
// For a decimal written without exponent or blanks (an optional sign, digits with an optional
// "." fraction: "5", "-0.5", "+5.", ".5"), its number of digits, the leading zeros of its whole
// part not counted; nullopt for any other text.
std::optional<size_t> PlainDecimalDigits(std::string_view Text);
// Whether Text reads as a finite number (TryStrToFloat for double succeeds).
bool IsFiniteNumberText(std::string_view Text);
std::string FormatInt(int64_t Value);

// Reads a whole text as a floating-point number: optional blanks around it, optional sign,
// digits with an optional "." fraction, optional exponent. False when anything else is left.
bool TryStrToFloat(std::string_view Text, double& Value);
bool TryStrToFloat(std::string_view Text, long double& Value);
bool TryStrToFloat(std::string_view Text, float& Value);
// Reads a whole text as a signed decimal integer (optional blanks and sign).
bool TryStrToInt(std::string_view Text, int64_t& Value);
bool TryStrToInt(std::string_view Text, int32_t& Value);

// Nearest integer, halves to the even neighbour (0.5 -> 0, 1.5 -> 2, 2.5 -> 2).
int64_t RoundHalfEven(long double Value);

// Removes leading and trailing characters whose code is 32 or less.
std::string Trim(std::string_view Text);
std::string TrimLeft(std::string_view Text);
std::string TrimRight(std::string_view Text);
// ASCII-only case folding.
std::string LowerAscii(std::string_view Text);
std::string UpperAscii(std::string_view Text);
// Equal but for the case of A-Z.
bool SameTextAscii(std::string_view A, std::string_view B);
