#pragma once
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "ui_state/window_model.hpp"

namespace lv {

// Prints what the workers do as it happens, one tab-separated UTF-8 line per event:
//   log        ID, title, seconds, reason          a collection-log row
//   waiting    ID, title, time, content, pictures, state   a collected article
//   state      ID, title, state                    an article's state changed (its submission result)
//   published  ID, title, time, result             a publish-log row
//   author     ID, home, name, state               an author's state changed
//   worker     collector|publisher, running|stopped
//   count      the "当前已发" label
//   status     collector|publisher|error, text       a status-bar text changed
// Every cell stays on its line: tab, line feed, carriage return, NUL and backslash inside a cell are
// written as \t, \n, \r, \0 and \\, any other control character as \xHH (two lowercase hex digits),
// and the Unicode line breaks U+0085, U+2028 and U+2029 as \u0085, \u2028 and \u2029.
class RowPrinter {
 public:
  // Takes over the listeners of the model and of its lists.
  RowPrinter(WindowModel& model, std::FILE* out);
  ~RowPrinter();  // prints what is still queued
  RowPrinter(const RowPrinter&) = delete;
  RowPrinter& operator=(const RowPrinter&) = delete;

  // Queues one line of its own ("message" and the like); cells as core texts.
  void print(const std::string& kind, const std::vector<Text>& cells);
  // Waits until every queued event is printed.
  void flush();

 private:
  struct Item {
    std::string list;  // list name, or empty for a ready line
    ReportList::Event event{};
    std::string line;
  };
  void enqueue(Item item);
  void write_loop();
  std::string line_for(const Item& item) const;
  void print_worker(const char* worker, bool running);

  WindowModel& model_;
  std::FILE* out_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> queue_;
  bool busy_ = false;
  bool done_ = false;
  std::mutex workers_mutex_;
  std::map<std::string, bool> workers_;  // the state last printed of each worker
  std::thread writer_;
};

// A cell as printed: UTF-8 with control characters, line breaks and backslashes escaped as above.
std::string printable_cell(const Text& cell);

}  // namespace lv
