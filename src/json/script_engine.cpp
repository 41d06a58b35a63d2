/*
 * Runs script and JSON on a Duktape heap whose memory comes from this engine's own allocator: each
 * block carries a header, sits in a doubly linked list and counts toward a limit. Each public
 * method converts core text to engine text and packs it into a job on the caller's stack. It then
 * passes a body function to call, which runs it protected, lets a take function copy the one
 * result off the stack, and pops it. A fatal heap error longjmps back to the setjmp in create, the
 * destructor or call; after one the context is dropped, its blocks freed, and later calls return
 * false.
 */
#include "json/script_engine.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "json/engine_text.hpp"
#include "json/reply_json.hpp"

namespace lv {
namespace {

// Borrowed pointer and size into a string the caller keeps alive for the whole call.
struct Source {
  const char* text;
  std::size_t size;
};

// The jobs below run inside protected calls; their data lives in the caller's frame.
struct BoolJob {
  Source source;
  bool result = false;
};
struct TextJob {
  Source source;
  std::string* result;
};
struct NumberJob {
  Source source;
  double result = 0;
};
struct JsonJob {
  Source variable;
  Source json;
};

// Returns no value, so the protected call pads its single result slot with undefined, which call
// then pops.
duk_ret_t run_body(duk_context* ctx, void* data) {
  const auto* src = static_cast<const Source*>(data);
  duk_eval_lstring_noresult(ctx, src->text, src->size);
  return 0;
}

duk_ret_t bool_body(duk_context* ctx, void* data) {
  const auto* job = static_cast<const BoolJob*>(data);
  duk_eval_lstring(ctx, job->source.text, job->source.size);
  duk_to_boolean(ctx, -1);
  return 1;
}
void take_bool(duk_context* ctx, void* data) { static_cast<BoolJob*>(data)->result = duk_get_boolean(ctx, -1); }

// Returning 0 for null or undefined leaves undefined in the slot; take_text then finds no string
// and the result stays empty.
duk_ret_t text_body(duk_context* ctx, void* data) {
  const auto* job = static_cast<const TextJob*>(data);
  duk_eval_lstring(ctx, job->source.text, job->source.size);
  if (duk_is_null_or_undefined(ctx, -1)) return 0;
  duk_to_string(ctx, -1);
  return 1;
}
void take_text(duk_context* ctx, void* data) {
  std::size_t size = 0;
  if (const char* text = duk_get_lstring(ctx, -1, &size)) static_cast<TextJob*>(data)->result->assign(text, size);
}

// Always yields a number: true reads 1, "12" reads 12, "abc" reads 0, and objects, null and
// undefined read 0.
duk_ret_t number_body(duk_context* ctx, void* data) {
  const auto* job = static_cast<const NumberJob*>(data);
  duk_eval_lstring(ctx, job->source.text, job->source.size);
  double value = 0;
  switch (duk_get_type(ctx, -1)) {
    case DUK_TYPE_NUMBER: value = duk_get_number(ctx, -1); break;
    case DUK_TYPE_BOOLEAN: value = duk_get_boolean(ctx, -1) ? 1 : 0; break;
    case DUK_TYPE_STRING:
      value = duk_to_number(ctx, -1);
      if (std::isnan(value)) value = 0;  // a text that is no number reads as 0
      break;
    default: break;
  }
  duk_push_number(ctx, value);
  return 1;
}
void take_number(duk_context* ctx, void* data) { static_cast<NumberJob*>(data)->result = duk_get_number(ctx, -1); }

// duk_json_decode throws on text that is not strict JSON; the throw is caught by the protected
// call and the global is left unchanged.
duk_ret_t json_body(duk_context* ctx, void* data) {
  const auto* job = static_cast<const JsonJob*>(data);
  duk_push_lstring(ctx, job->json.text, job->json.size);
  duk_json_decode(ctx, -1);
  duk_put_global_lstring(ctx, job->variable.text, job->variable.size);
  return 0;
}

// Finds inherited properties of the global object as well as its own.
duk_ret_t has_global_body(duk_context* ctx, void* data) {
  const auto* job = static_cast<const BoolJob*>(data);
  duk_push_global_object(ctx);
  duk_push_boolean(ctx, duk_has_prop_lstring(ctx, -1, job->source.text, job->source.size));
  return 1;
}

Source source_of(const std::string& s) { return {s.data(), s.size()}; }

}  // namespace

// The engine must exist before the heap so the allocator callbacks receive it as `self`; a fatal
// error during setup returns through setjmp with ctx_ still null.
std::shared_ptr<ScriptEngine> ScriptEngine::create(std::size_t memory_limit) {
  std::shared_ptr<ScriptEngine> engine(new ScriptEngine(memory_limit));
  if (setjmp(engine->fatal_exit_) == 0) {
    engine->guarded_ = true;
    engine->ctx_ = duk_create_heap(allocate, reallocate, release, engine.get(), on_fatal);
  }
  engine->guarded_ = false;
  if (engine->ctx_ == nullptr) return nullptr;  // the destructor frees what setting up left
  return engine;
}

ScriptEngine::~ScriptEngine() {
  if (ctx_ != nullptr && setjmp(fatal_exit_) == 0) {
    guarded_ = true;
    duk_destroy_heap(ctx_);
  }
  free_all_blocks();  // nothing is left unless destroying the heap failed
}

// setjmp is armed before guarded_ is set, so on_fatal never jumps to a stale frame. After a fatal
// error the heap cannot be destroyed normally, so its blocks are freed directly. The result slot
// is popped on success and on error alike.
bool ScriptEngine::call(Body body, void* data, Take take) {
  if (ctx_ == nullptr) return false;
  if (setjmp(fatal_exit_) != 0) {
    guarded_ = false;
    ctx_ = nullptr;
    free_all_blocks();
    return false;
  }
  guarded_ = true;
  const bool ok = duk_safe_call(ctx_, body, data, 0, 1) == DUK_EXEC_SUCCESS;
  guarded_ = false;
  if (ok && take != nullptr) take(ctx_, data);
  duk_pop(ctx_);
  return ok;
}

bool ScriptEngine::run(const Text& code) {
  const std::string utf8 = to_engine_text(code);
  Source source = source_of(utf8);
  return call(run_body, &source);
}

// Errors and falsy results both read false.
bool ScriptEngine::eval_bool(const Text& expression) {
  const std::string utf8 = to_engine_text(expression);
  BoolJob job{source_of(utf8)};
  return call(bool_body, &job, take_bool) && job.result;
}

Text ScriptEngine::eval_text(const Text& expression) {
  const std::string utf8 = to_engine_text(expression);
  std::string result;
  TextJob job{source_of(utf8), &result};
  if (!call(text_body, &job, take_text)) return {};
  return from_engine_text(result);
}

// Errors read 0, like a non-numeric result.
double ScriptEngine::eval_number(const Text& expression) {
  const std::string utf8 = to_engine_text(expression);
  NumberJob job{source_of(utf8)};
  return call(number_body, &job, take_number) ? job.result : 0;
}

bool ScriptEngine::has_global(const Text& name) {
  const std::string utf8 = to_engine_text(name);
  BoolJob job{source_of(utf8)};
  return call(has_global_body, &job, take_bool) && job.result;
}

// A limit of 1000 rejects a 1200-unit text at once, without converting it.
bool ScriptEngine::assign_json(const Text& variable, const Text& json) {
  // The engine text is at least as long as the core text: reject what can never fit before converting.
  if (json.size() > limit_) return false;
  const std::string name = to_engine_text(variable);
  const std::string utf8 = escape_controls_in_strings(to_engine_text(json));
  JsonJob job{source_of(name), source_of(utf8)};
  return call(json_body, &job);
}

void ScriptEngine::link(Block* block) {
  block->prev = nullptr;
  block->next = blocks_;
  if (blocks_ != nullptr) blocks_->prev = block;
  blocks_ = block;
}

void ScriptEngine::unlink(Block* block) {
  (block->prev != nullptr ? block->prev->next : blocks_) = block->next;
  if (block->next != nullptr) block->next->prev = block->prev;
}

void ScriptEngine::free_all_blocks() {
  while (blocks_ != nullptr) {
    Block* next = blocks_->next;
    std::free(blocks_);
    blocks_ = next;
  }
  used_ = 0;
}

// The caller gets the address just past the header; used_ counts header and payload together.
void* ScriptEngine::allocate(void* self, duk_size_t size) {
  auto* engine = static_cast<ScriptEngine*>(self);
  if (!engine->fits(kHeader + size)) return nullptr;
  auto* block = static_cast<Block*>(std::malloc(kHeader + size));
  if (block == nullptr) return nullptr;
  block->size = size;
  engine->link(block);
  engine->used_ += kHeader + size;
  return block + 1;
}

// Only growth is checked against the limit: growing 100 to 150 asks fits(50), and used_ rises by
// 50. The block is unlinked before realloc because realloc may move it, and is linked again if
// realloc fails.
void* ScriptEngine::reallocate(void* self, void* ptr, duk_size_t size) {
  if (ptr == nullptr) return allocate(self, size);
  auto* engine = static_cast<ScriptEngine*>(self);
  Block* old_block = static_cast<Block*>(ptr) - 1;
  const std::size_t old_size = old_block->size;
  if (size > old_size && !engine->fits(size - old_size)) return nullptr;
  engine->unlink(old_block);
  auto* block = static_cast<Block*>(std::realloc(old_block, kHeader + size));
  if (block == nullptr) {  // the old block stays valid
    engine->link(old_block);
    return nullptr;
  }
  block->size = size;
  engine->link(block);
  engine->used_ = engine->used_ - old_size + size;
  return block + 1;
}

void ScriptEngine::release(void* self, void* ptr) {
  if (ptr == nullptr) return;
  auto* engine = static_cast<ScriptEngine*>(self);
  Block* block = static_cast<Block*>(ptr) - 1;
  engine->unlink(block);
  engine->used_ -= kHeader + block->size;
  std::free(block);
}

// Duktape's fatal handler must not return, so it leaves through longjmp to the active guard.
void ScriptEngine::on_fatal(void* self, const char* message) {
  auto* engine = static_cast<ScriptEngine*>(self);
  if (engine->guarded_) std::longjmp(engine->fatal_exit_, 1);
  // Every use of the heap is guarded; reaching this line is a defect of this file.
  std::fprintf(stderr, "script engine: unguarded fatal error: %s\n", message ? message : "");
  std::abort();
}

}  // namespace lv
