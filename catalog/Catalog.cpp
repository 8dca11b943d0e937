#include "catalog/Catalog.h"

#include "base/Parallel.h"
#include "base/Text.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace ostrel {

struct TNameCollator::TImpl {
  std::unique_ptr<icu::Collator> Collator;
};

TNameCollator::TNameCollator() : FImpl(std::make_unique<TImpl>()) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU maps the C/POSIX locale to en_US_POSIX, whose collation tells letter
  // case apart at primary strength; such a user gets the root collation.
  const icu::Locale& user = icu::Locale::getDefault();
  const bool posix = std::string_view(user.getVariant()) == "POSIX";
  FImpl->Collator.reset(icu::Collator::createInstance(posix ? icu::Locale::getRoot() : user, status));
  if (U_FAILURE(status) || !FImpl->Collator) {
    status = U_ZERO_ERROR;
    FImpl->Collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
  }
  if (U_FAILURE(status) || !FImpl->Collator) throw std::runtime_error("No collation for the user's locale");
  // Secondary strength: accents count, letter case does not.
  FImpl->Collator->setStrength(icu::Collator::SECONDARY);
}

TNameCollator::~TNameCollator() = default;

const TNameCollator& TNameCollator::Instance() {
  static const TNameCollator collator;
  return collator;
}

std::string TNameCollator::Key(std::string_view utf8) const {
  std::string key;
  Key(utf8, key);
  return key;
}

void TNameCollator::Key(std::string_view utf8, std::string& key) const {
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  key.resize(std::max<size_t>(key.capacity(), 64));
  int32_t n = FImpl->Collator->getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
  if (n > static_cast<int32_t>(key.size())) {
    key.resize(static_cast<size_t>(n));
    n = FImpl->Collator->getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), n);
  }
  key.resize(n > 0 ? static_cast<size_t>(n) - 1 : 0); // drop the terminating zero
}

int TNameCollator::Compare(std::string_view a, std::string_view b) const {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = FImpl->Collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                                          icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

std::string ReplaceDashSeparators(std::string_view line) {
  // Copied and replaced in one pass: a large catalog's text is new memory,
  // touched once.
  std::string out;
  out.reserve(line.size());
  size_t from = 0;
  for (size_t hit = line.find(" - "); hit != std::string_view::npos; hit = line.find(" - ", from)) {
    out.append(line, from, hit - from);
    out += '=';
    from = hit + 3;
  }
  out.append(line, from);
  return out;
}

std::string_view CatalogName(std::string_view line) {
  const size_t eq = line.find('=');
  return eq == std::string_view::npos ? std::string_view{} : line.substr(0, eq);
}

void TCatalog::Load(std::string_view bytes) { Load(bytes, ContentCharset()); }

void TCatalog::Load(std::string_view bytes, const std::string& ansiCharset) {
  // " - " never spans a line break: replaced in the whole text at once,
  // straight from the bytes when decoding would not change them.
  if (DecodesUnchanged(bytes)) {
    SetText(ReplaceDashSeparators(bytes));
    return;
  }
  SetText(ReplaceDashSeparators(DecodeText(bytes, ansiCharset).Text));
}

void TCatalog::SetLines(const std::vector<std::string>& lines) {
  std::string text;
  std::vector<TSpan> spans;
  size_t size = 0;
  for (const std::string& line : lines) size += line.size();
  text.reserve(size);
  spans.reserve(lines.size());
  for (const std::string& line : lines) {
    spans.push_back({text.size(), line.size()});
    text += line;
  }
  FText = std::move(text);
  FLines = std::move(spans);
  ForgetIndex();
}

std::vector<std::string> TCatalog::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(FLines.size());
  for (const TSpan& span : FLines) lines.emplace_back(LineAt(span));
  return lines;
}

void TCatalog::SetText(std::string text) {
  FText = std::move(text);
  FLines.clear();
  // Room for the lines at once when they are of a usual length: a table that
  // doubles as it fills touches twice its size in memory new to the process,
  // a page fault per page; room never used is never touched.
  FLines.reserve(FText.size() / 24 + 1);
  ForEachLine(FText, [this](size_t start, size_t length) { FLines.push_back({start, length}); });
  ForgetIndex();
}

void TCatalog::ForgetIndex() {
  FKeyAt.clear();
  FSlots.clear();
  FKeys.clear();
  FOwners.clear();
  FNextLine = 0;
  FIndexed = false;
}

std::string_view TCatalog::Name(int i) const { return CatalogName(Line(i)); }

namespace {

std::uint32_t HashKey(std::string_view key) {
  std::uint64_t h = 14695981039346656037ull; // FNV-1a
  for (const char c : key) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// A line without "=" until the empty name's line is known.
constexpr std::int32_t NoOwnerYet = -2;
constexpr std::uint32_t NoKey = UINT32_MAX;
// Lines per piece of the work on keys.
constexpr size_t KeyPiece = 2048;

} // namespace

bool TCatalog::LineHasKey(size_t line, std::string_view key) const {
  const TKeyAt& k = FKeyAt[line];
  return k.Length == key.size() && std::string_view(FKeys[line / KeyPiece]).substr(k.Offset, k.Length) == key;
}

TCatalog::TSlot* TCatalog::FindSlot(std::string_view key, std::uint32_t hash) const {
  const size_t mask = FSlots.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    TSlot& slot = FSlots[i];
    if (slot.Line < 0 || (slot.Hash == hash && LineHasKey(static_cast<size_t>(slot.Line), key))) return &slot;
  }
}

void TCatalog::BuildIndex() const {
  const TNameCollator& collator = TNameCollator::Instance();
  const size_t n = FLines.size();
  size_t slots = 16;
  while (slots * 3 < n * 4) slots *= 2; // at most three quarters full
  FSlots.resize(slots);
  FKeyAt.resize(n);
  FOwners.resize(n);
  // The keys first, a piece of the catalog per thread: making them is most
  // of the work, and each line's is its own. Each piece clears its share of
  // the table meanwhile, so that no thread faults in the whole table alone.
  const size_t pieces = (n + KeyPiece - 1) / KeyPiece;
  FKeys.assign(pieces, {});
  ForEachPiece(n, KeyPiece, [&](size_t begin, size_t end) {
    const size_t piece = begin / KeyPiece;
    std::fill(FSlots.begin() + slots * piece / pieces, FSlots.begin() + slots * (piece + 1) / pieces, TSlot{0, -1});
    std::string& keys = FKeys[piece];
    keys.reserve((end - begin) * 24);
    std::string key;
    for (size_t i = begin; i < end; ++i) {
      const std::string_view line = LineAt(FLines[i]);
      const size_t eq = line.find('=');
      if (eq == std::string_view::npos) { // names nothing
        FKeyAt[i] = {0, NoKey, 0};
        continue;
      }
      collator.Key(line.substr(0, eq), key);
      FKeyAt[i] = {static_cast<std::uint32_t>(keys.size()), static_cast<std::uint32_t>(key.size()), HashKey(key)};
      keys += key;
    }
  });
  if (pieces == 0) std::fill(FSlots.begin(), FSlots.end(), TSlot{0, -1});
  FNextLine = 0;
  bool nameless = false;
  // In line order, so that the first line with a name wins; the slot of a
  // line a few ahead is asked for meanwhile, so that it has arrived from
  // memory by the time that line is put in.
  constexpr size_t Ahead = 8;
  for (size_t i = 0; i < n; ++i) {
    if (i + Ahead < n) __builtin_prefetch(&FSlots[FKeyAt[i + Ahead].Hash & (slots - 1)]);
    const TKeyAt& k = FKeyAt[i];
    if (k.Length == NoKey) { // its name, the empty one, may be another line's
      FOwners[i] = NoOwnerYet;
      nameless = true;
      continue;
    }
    TSlot* slot = FindSlot(std::string_view(FKeys[i / KeyPiece]).substr(k.Offset, k.Length), k.Hash);
    if (slot->Line >= 0) {
      FOwners[i] = slot->Line;
      continue;
    }
    FOwners[i] = static_cast<std::int32_t>(i);
    *slot = {k.Hash, static_cast<std::int32_t>(i)};
  }
  if (nameless) {
    std::string key;
    collator.Key({}, key);
    const std::int32_t owner = FindSlot(key, HashKey(key))->Line;
    for (size_t i = 0; i < n; ++i)
      if (FOwners[i] == NoOwnerYet) FOwners[i] = owner;
  }
  FIndexed = true;
}

std::optional<int> TCatalog::IndexOfName(std::string_view name) const {
  if (!FIndexed) BuildIndex();
  thread_local std::string key;
  TNameCollator::Instance().Key(name, key);
  size_t line = FNextLine;
  // Only a name's first line is in the table: a later one would be no answer.
  if (line >= FLines.size() || FOwners[line] != static_cast<std::int32_t>(line) || !LineHasKey(line, key)) {
    const TSlot* slot = FindSlot(key, HashKey(key));
    if (slot->Line < 0) return std::nullopt;
    line = static_cast<size_t>(slot->Line);
  }
  FNextLine = line + 1;
  return static_cast<int>(line);
}

std::string_view TCatalog::NamedValue(int i) const {
  if (!FIndexed) BuildIndex();
  if (i < 0 || static_cast<size_t>(i) >= FLines.size()) throw std::out_of_range("TCatalog::NamedValue: no such line");
  const std::int32_t owner = FOwners[static_cast<size_t>(i)];
  if (owner < 0) return {};
  const std::string_view line = LineAt(FLines[static_cast<size_t>(owner)]);
  return line.substr(line.find('=') + 1);
}

std::string TCatalog::Value(std::string_view name) const {
  const std::optional<int> i = IndexOfName(name);
  if (!i) return {};
  const std::string_view line = LineAt(FLines[static_cast<size_t>(*i)]);
  return std::string(line.substr(line.find('=') + 1));
}

} // namespace ostrel
