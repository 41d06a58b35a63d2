#include "json/json_document.hpp"

#include <charconv>
#include <climits>
#include <cmath>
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

JsonDocument create_json_document(std::size_t memory_limit) {
  JsonDocument document(memory_limit);
  document.name_ = "da";
  document.init_engine();
  return document;
}

void JsonDocument::destroy() {
  engine_.reset();
  name_.clear();
}

JsonDocument JsonDocument::copy() const {
  JsonDocument twin(memory_limit_);
  twin.name_ = name_;
  twin.engine_ = engine_;
  return twin;
}

void JsonDocument::init_engine() {
  engine_ = ScriptEngine::create(memory_limit_);
  if (!engine_) return;
  engine_->run(Text(kJsonHelperScript));
  engine_->run("var " + name_ + " = {}, str_Code = String.fromCharCode(9216), str_reg = new RegExp(str_Code, 'g')");
}

bool JsonDocument::parse(const Text& json) {
  if (engine_) init_engine();
  if (!engine_) return false;
  run("var " + name_ + " = null");
  engine_->assign_json(name_, json);
  return eval_bool(name_ + " != null");
}

bool JsonDocument::clear() { return run(name_ + " = {}"); }

Text JsonDocument::to_text() const { return eval_text(json_of(name_)); }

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
  const Text p = resolved(path);
  return eval_text(as_json ? json_of(p) : string_of(p));
}

int JsonDocument::get_member_names(const Text& path, std::vector<Text>& names) const {
  names = split(eval_text("get__name_All(" + resolved(path) + ")"), "\r\n");
  return static_cast<int>(names.size());
}

int JsonDocument::get_count(const Text& path) const {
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

bool JsonDocument::remove(const Text& path) { return eval_bool("delete " + resolved(path)); }

bool JsonDocument::set_number(const Text& path, double number) {
  return run(resolved(path) + " = " + number_source(number));
}

double JsonDocument::get_number(const Text& path) const { return eval_number(resolved(path)); }

Text JsonDocument::get_json(const Text& path) const { return eval_text(json_of(resolved(path))); }

// Evaluating a path such as "data[0].title" when no variable "data" exists fails at its first name: the
// answer is known without compiling the path and raising the error.
bool JsonDocument::names_unbound_variable(const Text& path) const {
  const std::string_view first = leading_identifier(path);
  return !first.empty() && first != name_ && engine_ && !engine_->has_global(Text(first));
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
