#pragma once
#include "core/text_types.hpp"
#include "ui_state/message_boxes.hpp"
#include "ui_state/window_model.hpp"
#include "ui_state/control_names.hpp"

// The watched Dayu authors: ctl::超级列表框_大鱼号, filled from the category files under "data" or by hand,
// and the hand-added ids kept in "大鱼号.ini". All of it runs on the GUI thread.
namespace lv {

// Author row columns.
enum AuthorColumn { kAuthorId = 0, kAuthorHome = 1, kAuthorName = 2, kAuthorState = 3 };

// Fills ctl::组合框_大鱼_导航栏 with the category names: the "*.txt" files directly in the data directory,
// each name cut before its first ".txt", in directory order.
void fill_author_categories(WindowModel& model);

// Start-up: selects the first category and loads its authors into a cleared list.
void load_first_category(WindowModel& model);

// Clears the author list and fills it from the file of the category now selected in the drop-down list.
// Lines without an id (no "----", or nothing after it) give no row.
void load_category_authors(WindowModel& model);

// The user picked another category: its authors replace the list, and the waiting articles collected
// so far are discarded.
void on_category_changed(WindowModel& model);

// The author id in a home-page address: the text between "?mid=" and the next "&client"; empty when
// either marker is missing.
Text author_id_from_address(const Text& address);

// "添加" of page "大鱼监控": adds the author of ctl::编辑框_大鱼号 to the list and to "大鱼号.ini", or
// tells the user why not.
void add_author(WindowModel& model, MessageBoxes& boxes);

}  // namespace lv
