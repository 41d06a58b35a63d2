#include "json/json_document.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <optional>
#include <string>

#include "core/text.hpp"
#include "json/helper_script.hpp"
#include "json/path_members.hpp"

namespace lv {
namespace {

// A number as the engine's source reads it back exactly.
Text number_source(double number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number > 0 ? "Infinity" : "-Infinity";
  char buf[32];
  const auto result = std::to_chars(buf, buf + sizeof buf, number);
  return Text(buf, result.ptr);
}

int to_int(double number) {
  if (std::isnan(number)) return 0;
  if (number >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (number <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(number);
}

// A text as the body of a single-quoted script literal.
Text escape_for_literal(const Text& text) {
  Text escaped = replace_all(text, "\\", "\\\\");
  escaped = replace_all(escaped, "'", "\\'");
  escaped = replace_all(escaped, "\"", "\\\"");
  escaped = replace_all(escaped, "\r", "\\r");
  return replace_all(escaped, "\n", "\\n");
}

Text quoted(const Text& value, bool value_is_raw) { return value_is_raw ? value : "'" + value + "'"; }

// JSON text of an expression, with stored backslashes given back.
Text json_of(const Text& expression) { return "JSON.stringify(" + expression + R"().replace(str_reg, '\\'))"; }

// A string value, with stored backslashes given back; other values fail.
Text string_of(const Text& expression) { return expression + R"(.replace(str_reg, '\\'))"; }

Text element(const Text& path, int index) { return path + "[" + std::to_string(index) + "]"; }

}  // namespace

// What a document holds: the native tree while it answers, and the engine once it is loaded. The engine
// is loaded from the tree's text, so both hold the same value until a statement changes the engine's.
struct JsonDocument::Content {
  std::optional<NativeJson> native;
  std::shared_ptr<ScriptEngine> engine;
  bool parsed = false;  // the native text came from parse (not the fresh empty object)
};

JsonDocument create_json_document(std::size_t memory_limit) {
  JsonDocument document(memory_limit);
  document.name_ = "da";
  document.init_engine();
  return document;
}

void JsonDocument::destroy() {
  content_.reset();
  name_.clear();
}

JsonDocument JsonDocument::copy() const {
  JsonDocument twin(memory_limit_);
  twin.name_ = name_;
  twin.content_ = content_;
  return twin;
}

std::shared_ptr<ScriptEngine> JsonDocument::new_engine() const {
  auto engine = ScriptEngine::create(memory_limit_);
  if (!engine) return nullptr;
  engine->run(Text(kJsonHelperScript));
  engine->run("var " + name_ + " = {}, str_Code = String.fromCharCode(9216), str_reg = new RegExp(str_Code, 'g')");
  return engine;
}

void JsonDocument::init_engine() {
  content_ = std::make_shared<Content>();
  if (!name_.empty() && NativeJson::answers_for(memory_limit_)) {
    content_->native = NativeJson::empty_object();
    return;
  }
  content_->engine = new_engine();
  if (!content_->engine) content_.reset();
}

bool JsonDocument::parse(const Text& json) {
  if (!content_) return false;
  content_ = std::make_shared<Content>();
  if (!name_.empty()) {
    if (std::optional<NativeJson> native = NativeJson::read(json, memory_limit_)) {
      content_->native = std::move(native);
      content_->parsed = true;
      return content_->native->holds_value();
    }
  }
  content_->engine = new_engine();
  if (!content_->engine) {
    content_.reset();
    return false;
  }
  run("var " + name_ + " = null");
  content_->engine->assign_json(name_, json);
  return eval_bool(name_ + " != null");
}

ScriptEngine* JsonDocument::engine() const {
  if (!content_) return nullptr;
  if (!content_->engine && content_->native) {
    content_->engine = new_engine();
    if (content_->engine && content_->parsed) {
      content_->engine->run("var " + name_ + " = null");
      content_->engine->assign_json(name_, content_->native->text());
    }
  }
  return content_->engine.get();
}

ScriptEngine* JsonDocument::engine_for_change() const {
  ScriptEngine* e = engine();
  if (content_) content_->native.reset();
  return e;
}

const NativeJson* JsonDocument::native() const {
  return content_ && content_->native ? &*content_->native : nullptr;
}

std::shared_ptr<ScriptEngine> JsonDocument::get_engine() const {
  engine_for_change();
  return content_ ? content_->engine : nullptr;
}

bool JsonDocument::clear() { return run(name_ + " = {}"); }

Text JsonDocument::to_text() const {
  if (const NativeJson* n = native())
    if (std::optional<Text> text = n->json_at("", name_)) return *text;
  return eval_text(json_of(name_));
}

bool JsonDocument::set_value(const Text& path, const Text& value, bool value_is_json) {
  Text p = path;
  const bool exists = resolve_path(p);
  if (value_is_json) {
    if (exists) return run(p + " = get__extend(" + p + ", " + (value.empty() ? Text("{}") : value) + ")");
    return run(p + " = eval(" + value + ")");
  }
  return run(p + " = '" + escape_for_literal(value) + R"('.replace(/\\/g, str_Code))");
}

bool JsonDocument::set_expression(const Text& path, const Text& expression) {
  return run(resolved(path) + " = eval(" + expression + ")");
}

bool JsonDocument::resolve_path(Text& path) const {
  // An expression may change what the engine holds: from then on the engine answers every read.
  if (native() && !NativeJson::is_member_path(path, name_)) engine_for_change();
  path = quote_non_ascii_members(path);
  if (path.empty()) {
    path = name_;
  } else if (path.starts_with(name_) && !names_unbound_variable(path) && eval_bool(path + " != null")) {
    // Already a full expression on the document. A path that only begins with the same letters
    // ("data" for "da") names an unknown variable: the test fails and it is prefixed below.
    return true;
  } else if (path.front() == '[') {
    path = name_ + path;
  } else {
    path = name_ + "." + path;
  }
  return eval_bool(path + " != null");
}

int JsonDocument::get_type(const Text& path) const {
  Text p = path;
  // resolve_path's own test is "not null"; a path that cannot be evaluated at all (a missing parent, a
  // document whose parse failed) fails it too and counts as null rather than as some other type.
  if (!resolve_path(p)) return kNull;
  const Text type = eval_text("Object.prototype.toString.call(" + p + ")");
  if (type == "[object String]") return kString;
  if (type == "[object Array]") return kArray;
  if (type == "[object Object]") return kObject;
  if (type == "[object Number]") return kNumber;
  if (type == "[object Boolean]") return kBoolean;
  return kOtherType;
}

Text JsonDocument::get_text(const Text& path, bool as_json) const {
  if (const NativeJson* n = native())
    if (std::optional<Text> text = as_json ? n->json_at(path, name_) : n->string_at(path, name_)) return *text;
  const Text p = resolved(path);
  return eval_text(as_json ? json_of(p) : string_of(p));
}

int JsonDocument::get_member_names(const Text& path, std::vector<Text>& names) const {
  names = split(eval_text("get__name_All(" + resolved(path) + ")"), "\r\n");
  return static_cast<int>(names.size());
}

int JsonDocument::get_count(const Text& path) const {
  if (const NativeJson* n = native())
    if (std::optional<int> count = n->count_at(path, name_)) return *count;
  return to_int(eval_number("get__count(" + resolved(path) + ")"));
}

JsonDocument JsonDocument::get_object(const Text& path) const { return document_from_json(get_json(path)); }

bool JsonDocument::append(const Text& value, const Text& path, bool value_is_raw) {
  const Text p = resolved(path);
  return run("if (Object.prototype.toString.call(" + p + ") != '[object Array]') { " + p + " = new Array() } " + p +
             ".push(" + quoted(value, value_is_raw) + ")");
}

JsonDocument JsonDocument::get_element_object(int index, const Text& path) const {
  return document_from_json(eval_text(json_of(element(resolved(path), index))));
}

Text JsonDocument::get_element_text(int index, const Text& path, bool as_json) const {
  const Text e = element(resolved(path), index);
  return eval_text(as_json ? json_of(e) : string_of(e));
}

bool JsonDocument::set_element(int index, const Text& path, const Text& value, bool value_is_raw) {
  return run(element(resolved(path), index) + " = " + quoted(value, value_is_raw));
}

bool JsonDocument::remove_element(int index, const Text& path) {
  return run(resolved(path) + ".splice(" + std::to_string(index) + ", 1)");
}

bool JsonDocument::remove(const Text& path) {
  const Text p = resolved(path);
  engine_for_change();
  return eval_bool("delete " + p);
}

bool JsonDocument::set_number(const Text& path, double number) {
  return run(resolved(path) + " = " + number_source(number));
}

double JsonDocument::get_number(const Text& path) const { return eval_number(resolved(path)); }

Text JsonDocument::get_json(const Text& path) const {
  if (const NativeJson* n = native())
    if (std::optional<Text> text = n->json_at(path, name_)) return *text;
  return eval_text(json_of(resolved(path)));
}

// Evaluating a path such as "data[0].title" when no variable "data" exists fails at its first name: the
// answer is known without compiling the path and raising the error.
bool JsonDocument::names_unbound_variable(const Text& path) const {
  const std::string_view first = leading_identifier(path);
  ScriptEngine* e = engine();
  return !first.empty() && first != name_ && e && !e->has_global(Text(first));
}

Text JsonDocument::resolved(const Text& path) const {
  Text p = path;
  resolve_path(p);
  return p;
}

JsonDocument JsonDocument::document_from_json(const Text& json) const {
  JsonDocument document = create_json_document(memory_limit_);
  document.parse(json);
  return document;
}

}  // namespace lv
