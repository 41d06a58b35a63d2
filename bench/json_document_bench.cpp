// What the collector reads from one Dayu author reply (50 articles): through JsonDocument, and through a
// native JSON parser as the baseline. Both start from the reply bytes and end with the GBK texts the
// collector uses; `slowdown` is the JsonDocument time over the native time, measured in the same run.
#include <benchmark/benchmark.h>

#include <time.h>

#include <nlohmann/json.hpp>
#include <string>

#include "core/gbk.hpp"
#include "json/json_document.hpp"

namespace {

constexpr int kArticles = 50;
constexpr int kPictures = 3;

// A paragraph of about 300 bytes of UTF-8 text.
std::string paragraph(int article, int n) {
  return "<p>第" + std::to_string(n) + "段：作者" + std::to_string(article) +
         "在这里写下了今天的见闻，关于城市生活、家庭教育与职场成长的一些思考，"
         "希望对读者有所帮助。Some ASCII words &amp; entities too.</p>";
}

// A reply shaped like the Dayu author content endpoint's: each article has created_at, title, a body
// of about 3 KB with picture placeholders, and three picture addresses.
std::string make_author_reply() {
  nlohmann::json data = nlohmann::json::array();
  for (int j = 0; j < kArticles; ++j) {
    std::string text;
    for (int n = 0; n < 14; ++n) {
      text += paragraph(j, n);
      if (n % 3 == 0 && n / 3 < kPictures) {
        text += "<p class=\"imgbox\"><!--{img:" + std::to_string(n / 3) + "}--></p>";
      }
    }
    nlohmann::json images = nlohmann::json::array();
    for (int k = 0; k < kPictures; ++k) {
      images.push_back({{"url", "https://image.uc.cn/s/wemedia/s/upload/2024/" + std::to_string(j * 10 + k) +
                                    "a1b2c3d4e5f6.jpg"},
                        {"width", 1080},
                        {"height", 720},
                        {"type", "jpg"}});
    }
    data.push_back({{"_id", "a" + std::to_string(1000000 + j)},
                    {"created_at", "2024-05-" + std::to_string(10 + j % 20) + "T08:30:00.000Z"},
                    {"published_at", "2024-05-" + std::to_string(10 + j % 20) + "T09:00:00.000Z"},
                    {"title", "第" + std::to_string(j) + "篇：普通人如何在大城市里过好自己的生活"},
                    {"status", 1},
                    {"body", {{"text", text}, {"inner_imgs", images}, {"word_count", 1500}}},
                    {"stats", {{"read", 1234 + j}, {"like", 56}, {"comment", 7}}}});
  }
  return nlohmann::json{{"data", data}, {"metadata", {{"total", 50}, {"page", 1}}}}.dump();
}

const std::string& author_reply() {
  static const std::string reply = make_author_reply();
  return reply;
}

// The collector's reads through a JsonDocument; returns the bytes read so that nothing is optimised away.
// With engine_only, every read goes through the script engine, as before the native tree (the baseline).
size_t read_with_json_document(lv::JsonDocument& doc, const std::string& reply, bool engine_only = false) {
  size_t bytes = 0;
  doc.parse(lv::from_utf8(reply));
  if (engine_only) doc.get_engine();
  const int m = doc.get_count("data");
  for (int j = 0; j < m; ++j) {
    const std::string a = "data[" + std::to_string(j) + "]";
    bytes += doc.get_text(a + "['created_at']").size();
    bytes += doc.get_text(a + ".title").size();
    bytes += doc.get_text(a + ".body.text").size();
    const int pictures = doc.get_count(a + ".body['inner_imgs']");
    for (int k = 0; k < pictures; ++k) {
      bytes += doc.get_text(a + ".body['inner_imgs'][" + std::to_string(k) + "].url").size();
    }
  }
  return bytes;
}

std::string string_at(const nlohmann::json& value, const char* key) {
  const auto it = value.find(key);
  return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The same reads with the native parser, each text converted to GBK as the collector needs it.
size_t read_natively(const std::string& reply) {
  size_t bytes = 0;
  const nlohmann::json root = nlohmann::json::parse(reply, nullptr, false);
  const auto data = root.is_object() ? root.find("data") : root.end();
  if (data == root.end() || !data->is_array()) return 0;
  for (const nlohmann::json& article : *data) {
    bytes += lv::from_utf8(string_at(article, "created_at")).size();
    bytes += lv::from_utf8(string_at(article, "title")).size();
    const auto body = article.find("body");
    if (body == article.end() || !body->is_object()) continue;
    bytes += lv::from_utf8(string_at(*body, "text")).size();
    const auto images = body->find("inner_imgs");
    if (images == body->end() || !images->is_array()) continue;
    for (const nlohmann::json& image : *images) bytes += lv::from_utf8(string_at(image, "url")).size();
  }
  return bytes;
}

void BM_AuthorReply_JsonDocument(benchmark::State& state) {
  lv::JsonDocument doc = lv::create_json_document();
  for (auto _ : state) benchmark::DoNotOptimize(read_with_json_document(doc, author_reply()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * author_reply().size()));
}
BENCHMARK(BM_AuthorReply_JsonDocument)->Unit(benchmark::kMillisecond);

void BM_AuthorReply_Native(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(read_natively(author_reply()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * author_reply().size()));
}
BENCHMARK(BM_AuthorReply_Native)->Unit(benchmark::kMillisecond);

// CPU time of this thread: on a shared machine, time spent preempted would otherwise count against
// whichever reader happened to be running.
double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Both readers alternate in every iteration, so that the ratio compares runs under the same conditions.
void BM_AuthorReply_Slowdown(benchmark::State& state) {
  lv::JsonDocument doc = lv::create_json_document();
  double document_ms = 0, native_ms = 0, engine_ms = 0;
  size_t document_bytes = 0, native_bytes = 0, engine_bytes = 0;
  for (auto _ : state) {
    const double t0 = thread_cpu_ms();
    document_bytes = read_with_json_document(doc, author_reply());
    const double t1 = thread_cpu_ms();
    native_bytes = read_natively(author_reply());
    const double t2 = thread_cpu_ms();
    engine_bytes = read_with_json_document(doc, author_reply(), true);
    const double t3 = thread_cpu_ms();
    document_ms += t1 - t0;
    native_ms += t2 - t1;
    engine_ms += t3 - t2;
  }
  if (document_bytes != native_bytes || engine_bytes != native_bytes || document_bytes == 0)
    state.SkipWithError("the readers disagree");
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["json_document_ms"] = document_ms / iterations;
  state.counters["native_ms"] = native_ms / iterations;
  state.counters["slowdown"] = document_ms / native_ms;
  // The same reads answered by the script engine alone: the baseline of `slowdown`.
  state.counters["engine_only_slowdown"] = engine_ms / native_ms;
  state.counters["reply_bytes"] = static_cast<double>(author_reply().size());
}
BENCHMARK(BM_AuthorReply_Slowdown)->Unit(benchmark::kMillisecond);

}  // namespace
