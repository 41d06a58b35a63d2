/*
 * Turns model and list events into tab-separated lines written by one writer thread. Listeners and
 * print() only append an Item to the mutex-guarded deque. write_loop pops each item, builds its
 * line outside the lock from the list row as it is at that moment, then writes and flushes it.
 * busy_ marks the item in hand, so flush() also waits for it. The destructor detaches every
 * listener before setting done_, and the writer then drains what is left.
 */
#include "headless/row_printer.hpp"

#include "core/gbk.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

constexpr const char* kCollectionLog = ctl::超级列表框_采集日志;
constexpr const char* kWaiting = ctl::超级列表框_等待发送;
constexpr const char* kPublishLog = ctl::超级列表框_发文日志;
constexpr const char* kAuthors = ctl::超级列表框_大鱼号;
// Column indexes of the state cell in the waiting list and in the authors list; a change is
// printed only for these columns.
constexpr int kWaitingState = 5, kAuthorState = 3;

// The kind, then a tab and the escaped text of each cell, then one line feed: join("count", {"3"})
// gives "count\t3\n".
std::string join(const std::string& kind, const std::vector<Text>& cells) {
  std::string line = kind;
  for (const Text& c : cells) line += "\t" + printable_cell(c);
  return line + "\n";
}

}  // namespace

// Works byte by byte on the UTF-8 text; the multi-byte line breaks are found by comparing the
// bytes from the current position, and every other byte, including the rest of any multi-byte
// character, is copied.
std::string printable_cell(const Text& cell) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string utf8 = to_utf8(cell);
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const std::string_view rest(utf8.data() + i, utf8.size() - i);
    switch (c) {
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\0': out += "\\0"; continue;
      case '\\': out += "\\\\"; continue;
      default: break;
    }
    // Any other C0 control or DEL: byte 0x1B becomes "\x1b".
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (rest.starts_with("\xC2\x85")) {  // next line, taken as a line break by some readers
      out += "\\u0085";
      i += 1;
    } else if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) {  // line and paragraph separators
      // A third byte of A8 means U+2028 and A9 means U+2029; the two extra bytes are skipped.
      out += rest[2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The buttons are set again on every stop, changed or not: a worker's line is printed when its state changes.
void RowPrinter::print_worker(const char* worker, bool running) {
  {
    std::lock_guard lock(workers_mutex_);
    // The first report of a worker always prints; later ones print only when running differs from
    // the state last printed, so a repeated stop is dropped.
    const auto [it, added] = workers_.try_emplace(worker, running);
    if (!added && it->second == running) return;
    it->second = running;
  }
  print("worker", {worker, running ? "running" : "stopped"});
}

RowPrinter::RowPrinter(WindowModel& model, std::FILE* out) : model_(model), out_(out) {
  writer_ = std::thread([this] { write_loop(); });
  for (const char* name : {kCollectionLog, kWaiting, kPublishLog, kAuthors}) {
    // Called under the list's lock: only queue, the writer reads the row later.
    model_.list(name).set_listener([this, name](const ReportList::Event& e) { enqueue({name, e, {}}); });
  }
  model_.set_listener([this](const std::string& control) {
    if (control == ctl::按钮_终止_监控)
      print_worker("collector", model_.enabled(control));
    else if (control == ctl::按钮_终止_发文)
      print_worker("publisher", model_.enabled(control));
    else if (control == ctl::标签_当前已发)
      print("count", {model_.text(control)});
    else if (control == ctl::状态栏_采集)
      print("status", {"collector", model_.text(control)});
    else if (control == ctl::状态栏_发文)
      print("status", {"publisher", model_.text(control)});
    else if (control == ctl::状态栏_错误)
      print("status", {"error", model_.text(control)});
  });
}

RowPrinter::~RowPrinter() {
  // Detached first so that no new events are queued while the writer drains the rest.
  for (const char* name : {kCollectionLog, kWaiting, kPublishLog, kAuthors}) model_.list(name).set_listener({});
  model_.set_listener({});
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  changed_.notify_all();
  writer_.join();
}

void RowPrinter::print(const std::string& kind, const std::vector<Text>& cells) {
  enqueue({{}, {}, join(kind, cells)});
}

void RowPrinter::enqueue(Item item) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(item));
  }
  // All waiters are woken because the writer and flush() wait on the same condition.
  changed_.notify_all();
}

void RowPrinter::flush() {
  std::unique_lock lock(mutex_);
  // An empty queue alone is not enough: the writer may have popped the last item and still be
  // writing it.
  changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

std::string RowPrinter::line_for(const Item& item) const {
  if (item.list.empty()) return item.line;
  const ReportList& list = model_.list(item.list);
  const ReportList::Event& e = item.event;
  const std::vector<Text> row = list.row(e.row);
  if (e.kind == ReportList::Event::Inserted) {
    if (item.list == kCollectionLog) return join("log", row);
    if (item.list == kWaiting) return join("waiting", row);
    if (item.list == kPublishLog) return join("published", row);
  } else if (e.kind == ReportList::Event::CellChanged) {
    if (item.list == kWaiting && e.column == kWaitingState) return join("state", {row[0], row[1], row[kWaitingState]});
    if (item.list == kAuthors && e.column == kAuthorState) return join("author", row);
  }
  // Other events, such as other columns, other event kinds or inserts into the authors list, print
  // nothing; write_loop skips the empty line.
  return {};
}

void RowPrinter::write_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return done_ || !queue_.empty(); });
    // Woken with an empty queue only when done_ is set, so every queued item is written before the
    // thread ends.
    if (queue_.empty()) return;  // done, and nothing left
    Item item = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    // Unlocked while the row is read and written, so producers are not held up by the output.
    lock.unlock();
    const std::string line = line_for(item);
    if (!line.empty()) {
      std::fwrite(line.data(), 1, line.size(), out_);
      std::fflush(out_);
    }
    lock.lock();
    busy_ = false;
    // Wakes flush(), whose condition can only become true here.
    changed_.notify_all();
  }
}

}  // namespace lv
