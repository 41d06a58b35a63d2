#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_types.hpp"

namespace lv {

// A reply read once into a native tree that answers the everyday reads of a document (a string, a
// value as JSON text, an array's length) on plain paths of member names and indexes, with exactly the
// texts the script engine gives for them. It reads the core text as it is: strings without escapes or
// rare characters are answered by copying their bytes.
//
// Whatever it cannot answer with certainty (script expressions, names the engine's prototypes know, a
// string indexed like an array, numbers the engine reads differently), it declines with std::nullopt,
// and the caller asks the engine. A text it declines to read at all (not strict JSON, deep nesting, too
// large for the engine's memory limit, an invalid byte sequence) is likewise left to the engine.
class NativeJson {
 public:
  // nullopt when the text is not certain to read as the engine reads it. `memory_limit` is the engine's:
  // a text that might not fit there is declined, so that the engine decides.
  static std::optional<NativeJson> read(std::string_view gbk, std::size_t memory_limit);
  // Whether documents with this engine memory limit are read natively at all: below it only the engine
  // knows what fits.
  static bool answers_for(std::size_t memory_limit);
  // The empty object a fresh document holds.
  static NativeJson empty_object();

  // Not null: what the document's parse answers.
  bool holds_value() const;
  // The text read ("{}" for the fresh empty object).
  const std::string& text() const { return source_; }

  // `path` as the caller gave it; `name` the document's variable. The reads answer as get_text,
  // get_text as JSON and get_count do; nullopt leaves the read to the engine.
  std::optional<Text> string_at(std::string_view path, std::string_view name) const;
  std::optional<Text> json_at(std::string_view path, std::string_view name) const;
  std::optional<int> count_at(std::string_view path, std::string_view name) const;

  // A path of member names and indexes (on the document's variable or not): evaluating it reads and
  // changes nothing. Other paths are expressions that may change what the engine holds.
  static bool is_member_path(std::string_view path, std::string_view name);

 private:
  enum class Type : std::uint8_t { Null, False, True, Number, String, Array, Object };
  // Strings as they stand in the text: no escapes and only characters that convert both ways
  // unchanged; escapes of ASCII characters only; anything else (\u escapes of other characters,
  // four-byte characters, characters that do not convert back to themselves).
  enum class Kind : std::uint8_t { Plain, Ascii, Other };

  struct Str {
    std::uint32_t off = 0;
    std::uint32_t len = 0;
    Kind kind = Kind::Plain;
  };
  struct Node {
    Type type = Type::Null;
    // This value or one inside it is written as JSON only by the engine (a number it reads its own way).
    bool engine_json = false;
    // An object with member names that are array indexes: the engine lists those first.
    bool index_names = false;
    Str str;                   // String
    std::uint32_t first = 0;   // Array, Object: first member in members_
    std::uint32_t count = 0;
    double number = 0;
  };
  struct Member {
    Str key;  // objects only
    std::uint32_t node = 0;
  };
  enum class Found { Value, Undefined, Error, Unsure };
  struct Lookup {
    Found found = Found::Unsure;
    std::uint32_t node = 0;
  };

  class Reader;

  Lookup find(std::string_view path, std::string_view name) const;
  Lookup step_name(const Node& from, std::string_view name) const;
  Lookup step_index(const Node& from, std::uint32_t index) const;
  bool key_equals(const Str& key, std::string_view name) const;
  std::u16string units_of(const Str& s) const;
  Text string_text(const Str& s) const;
  void append_json(Text& out, std::uint32_t node) const;
  void append_quoted(Text& out, const Str& s) const;

  std::string source_;
  std::vector<Node> nodes_;
  std::vector<Member> members_;
};

}  // namespace lv
