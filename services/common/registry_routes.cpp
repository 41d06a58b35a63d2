/*
 * Decides what a request target asks for, runs that against a TitleStore, and turns the outcome
 * into a fixed status and body. plan_registry_request parses the target without touching the
 * store; run_plan starts the store call and hands reply_for's mapping of the StoreAnswer to a
 * callback, possibly on another thread; reply_text gives the bytes sent. add_registry_routes wires
 * this into an httplib server whose handler blocks on a promise until the store answers. A plan's
 * views point into the target, so run_plan copies them into strings before the store sees them.
 */
#include "registry_routes.hpp"

#include <httplib.h>

#include <future>

#include "raw_query.hpp"

namespace lv::services {

// Exactly 32 characters from 0-9 and a-f; an uppercase digest or one with a trailing newline is
// refused.
bool is_title_key(std::string_view key) {
  if (key.size() != 32) return false;
  for (const char c : key) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<std::pair<std::string_view, std::string_view>> split_feedback_query(std::string_view query) {
  constexpr std::string_view data_key = "data=";
  constexpr std::string_view qq_key = "&qq=";
  // When data= comes first, the contact is what follows the last "&qq=". For "data=a&qq=b&qq=c",
  // rest is "a&qq=b&qq=c", the last "&qq=" is at 6, so data is "a&qq=b" and qq is "c".
  if (query.starts_with(data_key)) {
    const auto rest = query.substr(data_key.size());
    const auto last = rest.rfind(qq_key);
    // A data= query with no "&qq=" after it is not retried through raw_param; it becomes
    // missing_feedback.
    if (last == std::string_view::npos) return std::nullopt;
    return std::pair{rest.substr(0, last), rest.substr(last + qq_key.size())};
  }
  // Keys in another order: each value runs to the next "&".
  const auto data = raw_param(query, "data");
  const auto qq = raw_param(query, "qq");
  if (!data || !qq) return std::nullopt;
  return std::pair{*data, *qq};
}

// The switch has no default, so the fallback after it only answers a value outside the
// enumerators, such as an integer cast to Reply.
ReplyText reply_text(Reply r) {
  switch (r) {
    case Reply::exists: return {200, "存在"};
    case Reply::absent: return {200, "不存在"};
    case Reply::ok: return {200, "ok"};
    case Reply::missing_title: return {400, "missing title"};
    case Reply::bad_title: return {400, "title must be 32 lowercase hexadecimal digits"};
    case Reply::missing_feedback: return {400, "missing data or qq"};
    case Reply::empty_feedback: return {400, "empty feedback"};
    case Reply::feedback_too_long: return {414, "feedback too long"};
    case Reply::target_too_long: return {414, "request target too long"};
    case Reply::not_found: return {404, "not found"};
    case Reply::bad_request: return {400, "bad request"};
    case Reply::method_not_allowed: return {405, "method not allowed"};
    case Reply::body_too_large: return {413, "request body too large"};
    case Reply::headers_too_large: return {431, "request header fields too large"};
    case Reply::unavailable: return {503, "storage unavailable, try again later"};
  }
  return {500, "internal error"};
}

namespace {
RegistryPlan answer_with(Reply r) {
  RegistryPlan plan;
  plan.reply = r;
  return plan;
}
}  // namespace

// The length check comes before any parsing, so an oversized target gets 414 even on an unknown
// path. The path ends at the first '?'; /health ignores the query.
RegistryPlan plan_registry_request(std::string_view target) {
  using Kind = RegistryPlan::Kind;
  if (target.size() > kMaxTargetBytes) return answer_with(Reply::target_too_long);
  const auto path = target.substr(0, target.find('?'));
  const auto query = query_of(target);
  if (path == "/health") return answer_with(Reply::ok);
  if (path == "/get_verification" || path == "/get_article") {
    const auto key = raw_param(query, "title");
    if (!key) return answer_with(Reply::missing_title);
    if (!is_title_key(*key)) return answer_with(Reply::bad_title);
    RegistryPlan plan;
    plan.kind = path == "/get_article" ? Kind::register_title : Kind::check;
    plan.key = *key;
    return plan;
  }
  if (path == "/get_feedback") {
    const auto parts = split_feedback_query(query);
    if (!parts) return answer_with(Reply::missing_feedback);
    const auto [data, qq] = *parts;
    // Only both empty is refused; an empty remark with a contact, or the reverse, is stored.
    if (data.empty() && qq.empty()) return answer_with(Reply::empty_feedback);
    // Each part has its own cap: a 6001-byte remark, or a 257-byte contact, gives 414.
    if (data.size() > kMaxFeedbackBytes || qq.size() > kMaxContactBytes)
      return answer_with(Reply::feedback_too_long);
    RegistryPlan plan;
    plan.kind = Kind::feedback;
    plan.data = data;
    plan.qq = qq;
    return plan;
  }
  return answer_with(Reply::not_found);
}

// An answer plan ignores the outcome; unavailable outranks every store result; only a check tells
// yes from no, so registering a title already stored (no) still answers ok.
Reply reply_for(const RegistryPlan& plan, StoreAnswer outcome) {
  if (plan.kind == RegistryPlan::Kind::answer) return plan.reply;
  if (outcome == StoreAnswer::unavailable) return Reply::unavailable;
  if (plan.kind == RegistryPlan::Kind::check) return outcome == StoreAnswer::yes ? Reply::exists : Reply::absent;
  return Reply::ok;
}

void run_plan(TitleStore& store, const RegistryPlan& plan, std::string_view peer, std::function<void(Reply)> done) {
  using Kind = RegistryPlan::Kind;
  // Captures a copy of the plan, so it outlives the caller's; reply_for reads only kind and reply,
  // never the views.
  auto finish = [plan, done = std::move(done)](StoreAnswer a) { done(reply_for(plan, a)); };
  switch (plan.kind) {
    case Kind::answer: finish(StoreAnswer::yes); return;
    case Kind::check:
      // When check_now has an answer, done runs on this thread before run_plan returns; otherwise
      // the store calls it later.
      if (const auto now = store.check_now(plan.key)) return finish(*now);
      store.check(std::string(plan.key), std::move(finish));
      return;
    case Kind::register_title: store.register_title(std::string(plan.key), std::string(peer), std::move(finish)); return;
    case Kind::feedback:
      store.add_feedback(std::string(plan.data), std::string(plan.qq), std::string(peer), std::move(finish));
      return;
  }
}

void add_registry_routes(httplib::Server& server, TitleStore& store) {
  // The store is captured by reference, so it must outlive the server.
  const auto serve = [&store](const httplib::Request& req, httplib::Response& res) {
    const auto plan = plan_registry_request(req.target);
    Reply reply = plan.reply;
    if (plan.kind != RegistryPlan::Kind::answer) {
      // The httplib worker thread waits here until the store calls done, which may happen on
      // another thread.
      std::promise<Reply> answered;
      run_plan(store, plan, req.remote_addr, [&answered](Reply r) { answered.set_value(r); });
      reply = answered.get_future().get();
    }
    const auto text = reply_text(reply);
    res.status = text.status;
    res.set_content(std::string(text.body), kPlainText);
  };
  // Only GET on these four paths reaches serve.
  for (const char* path : {"/get_verification", "/get_article", "/get_feedback", "/health"}) server.Get(path, serve);
}

}  // namespace lv::services
