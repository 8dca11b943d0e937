#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

// Compares names the way the user's locale does with letter case ignored
// (ICU collation, secondary strength). One per process is enough.
class TNameCollator {
public:
  static const TNameCollator& Instance();
  // Equal keys for names that compare equal; keys order like the names.
  std::string Key(std::string_view utf8) const;
  // The same key, written over `key` (whose capacity is reused).
  void Key(std::string_view utf8, std::string& key) const;
  int Compare(std::string_view a, std::string_view b) const;

  TNameCollator();
  ~TNameCollator();
  TNameCollator(const TNameCollator&) = delete;
  TNameCollator& operator=(const TNameCollator&) = delete;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// The catalog list: one "name=value" line per entry.
class TCatalog {
public:
  TCatalog() = default;

  // Reads the catalog response: decodes it, splits it into lines and
  // replaces every " - " by "=".
  void Load(std::string_view bytes);
  void Load(std::string_view bytes, const std::string& ansiCharset);
  void SetLines(const std::vector<std::string>& lines);
  void Clear() { SetLines({}); }

  // Each line as a text of its own.
  std::vector<std::string> Lines() const;
  int Count() const { return static_cast<int>(FLines.size()); }
  std::string_view Line(int i) const { return LineAt(FLines.at(static_cast<size_t>(i))); }

  // Text before the line's first "=", empty when it has none.
  std::string_view Name(int i) const;

  // The first line that has an "=" and whose name equals `name` with letter
  // case ignored; empty when there is none.
  std::optional<int> IndexOfName(std::string_view name) const;
  // Text after that line's first "=", or the empty text.
  std::string Value(std::string_view name) const;
  // What Value(Name(i)) gives, from the index alone: start-up asks it of
  // every line, and a collation key per line is made once already.
  std::string_view NamedValue(int i) const;
  // Builds the index now instead of at the first lookup; NamedValue may
  // then be asked on several threads at once.
  void Index() const {
    if (!FIndexed) BuildIndex();
  }

private:
  struct TSpan {
    std::size_t Start = 0, Length = 0;
  };
  std::string_view LineAt(TSpan span) const { return {FText.data() + span.Start, span.Length}; }
  void SetText(std::string text); // the lines as they are cut from it
  void ForgetIndex();
  void BuildIndex() const;

  // The lines are spans of one text, which a catalog's reading makes with
  // no allocation per line; what lies between them is no line's.
  std::string FText;
  std::vector<TSpan> FLines;
  // Collation key of a name -> first line with that name, built once per
  // order: an open-addressing table of small slots that keep the key's hash
  // beside the line, so that a probe reads one cache line and a key is
  // compared only when the hashes agree; the keys lie in a buffer per piece
  // of lines, in the order they were made. A lookup costs the same for ten
  // entries or a hundred thousand.
  struct TKeyAt { // no initializers: every line's is written on the threads that make the keys
    std::uint32_t Offset, Length; // in the keys of its line's piece; Length NoKey: the line has no "="
    std::uint32_t Hash;
  };
  struct TSlot { // no initializers: cleared on the threads that make the keys
    std::uint32_t Hash;
    std::int32_t Line; // -1: empty
  };
  // For vectors whose new elements of a plain type are left unset, to be
  // written once in full: memory new to the process costs a page fault at
  // its first touch, and filling a large table first would take all its
  // faults on one thread.
  template <class T>
  struct TUnsetAllocator : std::allocator<T> {
    using std::allocator<T>::allocator;
    template <class U>
    void construct(U* p) noexcept {
      ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... TArgs>
    void construct(U* p, TArgs&&... args) {
      ::new (static_cast<void*>(p)) U(std::forward<TArgs>(args)...);
    }
  };
  TSlot* FindSlot(std::string_view key, std::uint32_t hash) const;
  bool LineHasKey(std::size_t line, std::string_view key) const;
  mutable std::vector<TKeyAt, TUnsetAllocator<TKeyAt>> FKeyAt; // per line
  mutable std::vector<TSlot, TUnsetAllocator<TSlot>> FSlots;
  mutable std::vector<std::string> FKeys; // per piece of lines
  // Per line: the line a lookup of its name finds, -1 for none.
  mutable std::vector<std::int32_t, TUnsetAllocator<std::int32_t>> FOwners;
  // Start-up looks the names up in catalog order: the line after the last
  // one found is tried before the table, which a large catalog's lookups
  // would otherwise reach at a cache miss each.
  mutable std::size_t FNextLine = 0;
  mutable bool FIndexed = false;
};

// " - " replaced by "=" left to right, occurrences not overlapping.
std::string ReplaceDashSeparators(std::string_view line);

// The name of a catalog line: the text before its first "=", empty without one.
std::string_view CatalogName(std::string_view line);

} // namespace ostrel
