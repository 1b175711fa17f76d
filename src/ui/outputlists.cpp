#include "ui/outputlists.h"

std::string AsciiLower(std::string_view Text) {
  std::string r(Text);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

bool SameTextAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    char a = A[i], b = B[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

std::string TrimBlanks(std::string_view Text) {
  size_t b = 0, e = Text.size();
  while (b < e && static_cast<unsigned char>(Text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(Text[e - 1]) <= ' ') --e;
  return std::string(Text.substr(b, e - b));
}

std::string NumberedName(const std::string& Name, uint64_t N) {
  if (N == 0) return Name;
  return Name + " (" + std::to_string(N) + ")";
}

void TNameIndex::Clear() {
  taken_.clear();
  next_.clear();
  size_ = 0;
}

void TNameIndex::Add(std::string_view Name) {
  ++taken_[AsciiLower(Name)];
  ++size_;
}

namespace {

// Splits "base (n)" (n written as the rule writes it: decimal, no leading zero, n >= 1).
bool SplitNumbered(const std::string& Name, std::string& Base, uint64_t& N) {
  if (Name.size() < 4 || Name.back() != ')') return false;
  size_t open = Name.rfind(" (");
  if (open == std::string::npos) return false;
  const size_t first = open + 2, last = Name.size() - 1;  // digits in [first, last)
  if (first >= last || last - first > 19 || Name[first] == '0') return false;
  uint64_t n = 0;
  for (size_t i = first; i < last; ++i) {
    if (Name[i] < '0' || Name[i] > '9') return false;
    n = n * 10 + static_cast<uint64_t>(Name[i] - '0');
  }
  Base = Name.substr(0, open);
  N = n;
  return true;
}

}  // namespace

void TNameIndex::Remove(std::string_view Name) {
  const std::string key = AsciiLower(Name);
  auto it = taken_.find(key);
  if (it == taken_.end()) return;
  --size_;
  if (--it->second > 0) return;
  taken_.erase(it);
  // A freed name may be the first free one again for its own base and for the base it numbers.
  next_.erase(key);
  std::string base;
  uint64_t n;
  if (SplitNumbered(key, base, n)) {
    auto b = next_.find(base);
    if (b != next_.end() && b->second > n) b->second = n;
  }
}

bool TNameIndex::Contains(std::string_view Name) const { return taken_.count(AsciiLower(Name)) != 0; }

std::string TNameIndex::Unique(const std::string& Name) { return Numbered(Name, false); }

std::string TNameIndex::Take(const std::string& Name) { return Numbered(Name, true); }

std::string TNameIndex::Numbered(const std::string& Name, bool Add) {
  const std::string base = AsciiLower(Name);
  auto hint = next_.find(base);
  uint64_t n = hint == next_.end() ? 0 : hint->second;
  for (;; ++n) {
    std::string key = NumberedName(base, n);
    if (!Add) {
      if (taken_.count(key) == 0) break;
    } else if (taken_.try_emplace(std::move(key), 1).second) {  // free: taken in the same step
      ++size_;
      break;
    }
  }
  // Names that are free at once need no entry; a number just taken is known to be taken.
  const uint64_t known = Add ? n + 1 : n;
  if (hint != next_.end())
    hint->second = known;
  else if (n > 0)
    next_.emplace(base, known);
  return NumberedName(Name, n);
}
