#include "collect/author_list.hpp"

#include "collect/article_store.hpp"
#include "core/files.hpp"
#include "core/gbk.hpp"
#include "core/ini_store.hpp"
#include "core/program_dir.hpp"
#include "core/text.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

constexpr const char* kAuthorList = ctl::超级列表框_大鱼号;
constexpr const char* kCategoryCombo = ctl::组合框_大鱼_导航栏;

// Prefixes every hand-added id in the value of "大鱼号.ini".
Text id_separator() { return G("！~@！"); }

// An id is pasted by the user and ends up in an INI line and in a request path: a control character
// would break both.
bool has_control_character(const Text& id) {
  for (const char c : id)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

}  // namespace

void fill_author_categories(WindowModel& model) {
  const Text suffix = ".txt";
  for (const Text& name : list_files(program_path("/data/"), suffix)) {
    const size_t at = find_text(name, suffix);
    model.combo_add(kCategoryCombo, name.substr(0, at));
  }
}

void load_first_category(WindowModel& model) {
  model.combo_select(kCategoryCombo, 0);
  load_category_authors(model);
}

void load_category_authors(WindowModel& model) {
  ReportList& list = model.list(kAuthorList);
  list.clear();
  const Text path = program_path("/data/") + model.combo_text(kCategoryCombo) + ".txt";
  const auto bytes = read_file(path);
  if (!bytes) return;
  for (const Text& line : split(text_of(*bytes), "\r\n")) {
    const auto fields = split(line, "----");
    if (fields.size() < 2 || fields[1].empty()) continue;
    list.append_numbered({fields[1], fields[0], Text()});  // 作者主页, 作者名称, 状态
  }
}

void on_category_changed(WindowModel& model) {
  load_category_authors(model);
  clear_articles(model);
}

Text author_id_from_address(const Text& address) { return text_between(address, "?mid=", "&client"); }

void add_author(WindowModel& model, MessageBoxes& boxes) {
  const Text id = author_id_from_address(model.text(ctl::编辑框_大鱼号));
  if (id.empty() || has_control_character(id)) {
    boxes.inform(G("作者参数有误，请核对再重新添加！"));
    return;
  }
  ReportList& list = model.list(kAuthorList);
  if (list.find(kAuthorHome, id) >= 0) {
    boxes.inform(G("该作者已存在，不能重复添加！"));
    return;
  }
  list.append_numbered({id, Text(), Text()});

  // Read whole: a value past the INI read limit must keep every id stored so far.
  const Text file = program_path("/大鱼号.ini");
  const Text section = G("大鱼号"), key = G("作者主页");
  ini_write(file, section, key, ini_read_whole(file, section, key) + id_separator() + id);
}

}  // namespace lv
