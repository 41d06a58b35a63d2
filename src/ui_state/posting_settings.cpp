/*
 * Keeps three posting settings in step between their edit boxes and the 发文设置 section of the ini
 * file in the program directory. One table pairs each box with its key and the value a prepared
 * directory uses, and loading, filling and saving all walk that table.
 */
#include "ui_state/posting_settings.hpp"

#include "core/files.hpp"
#include "core/gbk.hpp"
#include "core/ini_store.hpp"
#include "core/program_dir.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

struct Setting {
  const char* box;
  const char* key;
  const char* prepared;  // the value of a prepared directory
};
// The order of this table fixes both the order of kPostingSettingBoxes and the order in which
// boxes are loaded.
constexpr Setting kSettings[] = {
    {ctl::编辑框_发文_过高_延迟, "发文频率过高", "30"},
    {ctl::编辑框_发文_上限, "每天发文上限", "100"},
    {ctl::编辑框_发文_处理_延迟, "发文处理已有文章后", "0"},
};

Text settings_file() { return program_path("/软件配置.ini"); }

}  // namespace

// Defined after kSettings in the same file, so the box pointers are ready when this is
// initialised.
const char* const kPostingSettingBoxes[3] = {kSettings[0].box, kSettings[1].box, kSettings[2].box};

void load_posting_settings(WindowModel& model) {
  remove_interrupted_writes(program_dir());
  const Text file = settings_file();
  for (const auto& s : kSettings) model.set_text(s.box, ini_read(file, G("发文设置"), G(s.key)));
}

void fill_missing_posting_settings() {
  std::vector<std::pair<Text, Text>> values;
  for (const auto& s : kSettings) values.emplace_back(G(s.key), s.prepared);
  ini_fill_missing(settings_file(), G("发文设置"), values);
}

void save_posting_setting(const WindowModel& model, const std::string& box) {
  // The box name is compared by content with each entry; at most one matches, so at most one write
  // happens.
  for (const auto& s : kSettings)
    if (box == s.box) ini_write(settings_file(), G("发文设置"), G(s.key), model.text(box));
}

}  // namespace lv
