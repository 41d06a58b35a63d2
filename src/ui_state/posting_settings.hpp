#pragma once
#include <string>

#include "ui_state/window_model.hpp"

// The three posting settings of page "发文设置（2）": their edit boxes are the working copy the publisher
// reads, and "软件配置.ini" keeps them across restarts.
namespace lv {

// Names of the three edit boxes, in the order they are loaded.
extern const char* const kPostingSettingBoxes[3];

// Sets each box to the value stored for it; a missing file or key empties the box. Temporary files an
// interrupted write left in the program directory are removed first.
void load_posting_settings(WindowModel& model);

// Stores 30, 100 and 0 for whichever of the three keys the file lacks, in one write; a key already there
// (even empty) is kept. For runs where nobody can type a setting (headless, and the sandbox's own
// directories), where an empty daily limit would stop publishing at once.
void fill_missing_posting_settings();

// Content-changed handler of one of the three boxes: stores the box's whole text, unconverted. A name that
// is not one of the three writes nothing. A failed write is ignored (the box keeps what was typed).
void save_posting_setting(const WindowModel& model, const std::string& box);

}  // namespace lv
