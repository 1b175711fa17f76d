// What the output lists need without a window: the rule that keeps the names of a list
// distinct and the trimming of typed texts.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// A copy with A-Z turned into a-z; every other byte (UTF-8 included) stays as it is.
std::string AsciiLower(std::string_view Text);
// Equal when A-Z and a-z are taken as the same letter.
bool SameTextAscii(std::string_view A, std::string_view B);
// Text without leading and trailing blanks and control characters (bytes up to 0x20).
std::string TrimBlanks(std::string_view Text);

// The names of one list, for the naming rule: a name that is taken (in any letter case)
// gets " (1)", " (2)", ... appended, always to the name asked for, and the first of
// Name, "Name (1)", "Name (2)", ... that is free is the result. Looking a name up costs
// O(1) on average: what was learnt about a base name is kept, so numbering a million
// equal names stays linear.
class TNameIndex {
 public:
  void Clear();
  void Add(std::string_view Name);
  void Remove(std::string_view Name);
  bool Contains(std::string_view Name) const;
  size_t Size() const { return size_; }
  // The name the rule gives Name against the names held; the index itself is not changed.
  std::string Unique(const std::string& Name);
  // Unique, and the result added to the index.
  std::string Take(const std::string& Name);
  void Reserve(size_t Count) { taken_.reserve(Count); }

 private:
  std::unordered_map<std::string, uint32_t> taken_;  // lower-cased name -> how many hold it
  // lower-cased base -> every number below it is known to be taken for that base
  std::unordered_map<std::string, uint64_t> next_;
  size_t size_ = 0;
  std::string Numbered(const std::string& Name, bool Add);
};

// " (n)" appended to Name, the form the rule makes (n = 0 gives Name itself).
std::string NumberedName(const std::string& Name, uint64_t N);
