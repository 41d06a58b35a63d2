#pragma once
#include <duktape.h>

#include <csetjmp>
#include <cstddef>
#include <memory>

#include "core/text_types.hpp"

namespace lv {

inline constexpr std::size_t kDefaultScriptMemoryLimit = std::size_t{64} << 20;

// One private ECMAScript heap (Duktape) that evaluates statements in its global scope.
// - Everything the heap allocates counts against a byte limit, so an oversized input makes the one
//   evaluation fail instead of exhausting the process.
// - Every evaluation runs inside a protected call. A fatal engine error retires the engine (every later
//   call fails) instead of aborting the process. The heap's state is then unknown, so it is never
//   touched again: its blocks are freed directly from the allocator's own list.
// - Engines share nothing: engines on different threads do not interfere. One engine is used by one
//   thread at a time.
// The engine build has no execution time-out (its interrupt counter is compiled out), so a statement
// that loops without allocating cannot be stopped: only the program's own statements are evaluated.
class ScriptEngine {
 public:
  // nullptr when no heap can be set up.
  static std::shared_ptr<ScriptEngine> create(std::size_t memory_limit = kDefaultScriptMemoryLimit);
  ~ScriptEngine();
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  // Sources and results are core texts. Code runs non-strict in the global scope, so "var" declares a
  // global that later statements see.

  // Runs code; true when it ran without error.
  bool run(const Text& code);
  // ToBoolean of the expression's value; false when it fails.
  bool eval_bool(const Text& expression);
  // The value as text; empty for undefined and null and when it fails.
  Text eval_text(const Text& expression);
  // Numbers as they are, booleans as 1 and 0, numeric strings read as numbers; 0 for anything else and
  // when it fails.
  double eval_number(const Text& expression);
  // Whether `name` is bound in the global scope (a property of the global object or its prototypes).
  bool has_global(const Text& name);
  // Global `variable` = the value of `json` read by the engine's JSON parser (never run as script).
  // False when the text is not JSON or does not fit in the memory limit.
  bool assign_json(const Text& variable, const Text& json);

  // Runs `body` in a protected call. The body must leave one value on the value stack (or return 0 for
  // undefined) and must hold no C++ object with a destructor: a fatal error leaves it by a long jump.
  // `take`, when given, reads that value with calls that cannot throw before it is dropped.
  // False when the body threw or the engine is (or became) retired.
  using Body = duk_ret_t (*)(duk_context*, void* data);
  using Take = void (*)(duk_context*, void* data);
  bool call(Body body, void* data, Take take = nullptr);

  bool retired() const { return ctx_ == nullptr; }
  std::size_t memory_used() const { return used_; }
  std::size_t memory_limit() const { return limit_; }

 private:
  // Each block carries its size, so that the byte count stays exact across reallocations, and its
  // place in the list of the heap's blocks, so that a retired heap is freed without being read.
  struct alignas(std::max_align_t) Block {
    Block* prev;
    Block* next;
    std::size_t size;
  };
  static constexpr std::size_t kHeader = sizeof(Block);

  explicit ScriptEngine(std::size_t memory_limit) : limit_(memory_limit) {}
  bool fits(std::size_t more) const { return more <= limit_ - used_; }
  void link(Block* block);
  void unlink(Block* block);
  void free_all_blocks();
  static void* allocate(void* self, duk_size_t size);
  static void* reallocate(void* self, void* ptr, duk_size_t size);
  static void release(void* self, void* ptr);
  [[noreturn]] static void on_fatal(void* self, const char* message);

  duk_context* ctx_ = nullptr;
  const std::size_t limit_;
  std::size_t used_ = 0;     // bytes held by the heap, block headers included
  Block* blocks_ = nullptr;  // every block the heap holds
  bool guarded_ = false;  // fatal_exit_ is armed
  std::jmp_buf fatal_exit_;
};

}  // namespace lv
