#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "core/text_types.hpp"
#include "json/native_json.hpp"
#include "json/script_engine.hpp"

namespace lv {

// One JSON value held in a private script engine under a script variable (`name`, "da"), read and
// written by path expressions such as "data[0].period", "data['data_list']" or "data.user['screen_name']".
// Each operation evaluates a short statement against that variable; a statement that fails gives the
// empty value of the operation's result (false, empty text, 0, an empty document). Operations that
// store answer whether their statement ran, not what value it stored: storing 0 or "" succeeds.
//
// Replies given to `parse` are read as JSON data by the engine's JSON parser and never run as script.
// Stored text values hold each backslash as U+2400 (`str_Code`); every read that returns text turns it
// back into a backslash.
//
// A parsed reply is also read once into a native tree, which answers get_text, get_count, get_json,
// get_object and to_text on plain paths of member names and indexes with the engine's own results. The
// engine is loaded from the same text only when something else is asked; a write or get_engine leaves
// every later read to the engine.
//
// A document belongs to the thread that uses it. Copies made by `copy` share the engine; `get_object`
// and `get_element_object` give documents with engines of their own.
class JsonDocument {
 public:
  // Type codes of get_type.
  static constexpr int kNull = 0;
  static constexpr int kBoolean = 1;
  static constexpr int kNumber = 2;
  static constexpr int kObject = 4;
  static constexpr int kArray = 5;
  static constexpr int kString = 6;
  static constexpr int kOtherType = -1;

  // No name and no engine: nothing evaluates until a name is set and init_engine has run, which
  // create_json_document does.
  explicit JsonDocument(std::size_t memory_limit = kDefaultScriptMemoryLimit) : memory_limit_(memory_limit) {}
  JsonDocument(JsonDocument&&) noexcept = default;
  JsonDocument& operator=(JsonDocument&&) noexcept = default;
  // Sharing the engine is explicit: use copy().
  JsonDocument(const JsonDocument&) = delete;
  JsonDocument& operator=(const JsonDocument&) = delete;

  const Text& name() const { return name_; }
  std::size_t memory_limit() const { return memory_limit_; }

  // Releases the engine and the name (the destructor releases them too).
  void destroy();
  // Same name, same engine.
  JsonDocument copy() const;
  // A new engine holding the helper functions and an empty object under `name`; no engine when the
  // engine cannot be created.
  void init_engine();
  // Replaces the engine and reads `json` into it; true when the document is not null afterwards. A
  // text that is not JSON, or too large for the memory limit, gives false and a null document.
  bool parse(const Text& json);
  bool clear();
  Text to_text() const;
  // value_is_json: merge the JSON value into an existing member, or set a missing one; otherwise
  // store the text as a string.
  bool set_value(const Text& path, const Text& value, bool value_is_json = false);
  bool set_expression(const Text& path, const Text& expression);
  // Rewrites `path` into a full expression on the document; true when it is not null.
  bool resolve_path(Text& path) const;
  // kNull for null, missing members and paths that cannot be evaluated; kOtherType for values that are
  // none of the JSON types (a date, a function).
  int get_type(const Text& path) const;
  // Only string values answer unless as_json.
  Text get_text(const Text& path, bool as_json = false) const;
  // Replaces `names` with the member names of the object at path; returns their number.
  int get_member_names(const Text& path, std::vector<Text>& names) const;
  // The length of the array at path; 0 for anything else.
  int get_count(const Text& path) const;
  JsonDocument get_object(const Text& path) const;
  // Appends to the array at path, replacing a member that is not an array by an empty one first. A
  // value that is not raw is put between single quotes as it is.
  bool append(const Text& value, const Text& path, bool value_is_raw = false);
  JsonDocument get_element_object(int index, const Text& path) const;
  Text get_element_text(int index, const Text& path, bool as_json = false) const;
  bool set_element(int index, const Text& path, const Text& value, bool value_is_raw = false);
  bool remove_element(int index, const Text& path);
  bool remove(const Text& path);
  bool set_number(const Text& path, double number);
  double get_number(const Text& path) const;
  Text get_json(const Text& path) const;
  // Loads the engine if need be; from then on the engine answers every read.
  std::shared_ptr<ScriptEngine> get_engine() const;

 private:
  friend JsonDocument create_json_document(std::size_t memory_limit);

  struct Content;

  Text resolved(const Text& path) const;
  bool names_unbound_variable(const Text& path) const;
  // The engine holding the document, loaded if need be; nullptr when there is none.
  ScriptEngine* engine() const;
  // The same, for a statement that may change the document: the native tree no longer answers.
  ScriptEngine* engine_for_change() const;
  const NativeJson* native() const;
  std::shared_ptr<ScriptEngine> new_engine() const;
  bool run(const Text& statement) const {
    ScriptEngine* e = engine_for_change();
    return e && e->run(statement);
  }
  bool eval_bool(const Text& expression) const {
    ScriptEngine* e = engine();
    return e && e->eval_bool(expression);
  }
  Text eval_text(const Text& expression) const {
    ScriptEngine* e = engine();
    return e ? e->eval_text(expression) : Text();
  }
  double eval_number(const Text& expression) const {
    ScriptEngine* e = engine();
    return e ? e->eval_number(expression) : 0;
  }
  JsonDocument document_from_json(const Text& json) const;

  Text name_;
  // Shared by copies; none when the document has no engine.
  std::shared_ptr<Content> content_;
  std::size_t memory_limit_;
};

// A document named "da" with its engine ready; the engine's heap is bounded by memory_limit bytes.
JsonDocument create_json_document(std::size_t memory_limit = kDefaultScriptMemoryLimit);

}  // namespace lv
