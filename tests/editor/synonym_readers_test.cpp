// The publisher thread and the article window rewrite with the process-wide table at the same time.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/gbk.hpp"
#include "editor/synonyms.hpp"

namespace lv {
namespace {

TEST(SynonymReaders, RewriteConcurrentlyWithTheSameResults) {
  // The last two pairs have words that appear only after earlier replacements: 教授们 comes from 老师们
  // once 老师 becomes 教授, and 本人 is already in the text.
  load_synonym_table(G("自己|本人\r\n老师|教授\r\n就是|便是\r\n本人|自身\r\n教授们|先生们"));
  const Text article = G("自己就是老师，老师们说自己和本人一样。");
  // Both expected results come from the reference walks before any thread starts. Each reader then
  // compares the production walks against them over the shared table.
  const Text plain = reference_substitute(synonym_table(), article);
  const Text highlighted = reference_highlight(synonym_table(), article);

  std::vector<std::thread> readers;
  // One counter per thread, so no two threads write the same int.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      for (int k = 0; k < 200; ++k) {
        if (substitute_synonyms(article) != plain) ++mismatches[t];
        if (highlight_synonyms(article) != highlighted) ++mismatches[t];
      }
    });
  }
  for (auto& r : readers) r.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0) << "reader " << t;
  // Trace: 老师们 becomes 教授们 and then 先生们. The pair 本人|自身 is skipped because the first pair put 本人
  // in.
  EXPECT_EQ(plain, G("本人便是教授，先生们说本人和本人一样。"));
}

}  // namespace
}  // namespace lv
