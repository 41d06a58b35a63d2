#include "collect/collector_article.hpp"

#include <string>
#include <unordered_set>

#include "core/text.hpp"

namespace lv {

Text remove_markup_tags(const Text& body) {
  std::vector<Text> tags;
  size_t pos = 0;
  for (;;) {
    const size_t open = find_text(body, "<", pos);
    if (open == npos) break;
    const size_t close = find_text(body, ">", open + 1);
    if (close == npos) break;
    tags.push_back(body.substr(open, close - open + 1));
    pos = open + 1;
  }
  // A tag removed once stays absent until another removal changes the text, so repeated tags (every
  // "<p>" of a long article) are only searched again after such a change.
  Text out = body;
  std::unordered_set<Text> absent;
  for (const Text& tag : tags) {
    if (absent.count(tag)) continue;
    Text next = remove_all(out, tag, true);
    if (next.size() != out.size()) {
      absent.clear();
      out = std::move(next);
      if (contains(out, tag, true)) continue;  // the removal joined a new occurrence
    }
    absent.insert(tag);
  }
  return out;
}

CollectedArticle build_collected_article(const Text& body, const std::vector<Text>& addresses) {
  CollectedArticle a;
  a.content = body;
  for (size_t k = 0; k < addresses.size(); ++k) {
    const std::string K = std::to_string(k);
    if (!addresses[k].empty()) a.pictures += addresses[k] + kImageMark;
    // The marked kind first, so that its comment is a mark before the bare comment form goes.
    a.content = replace_all(a.content, "<p class=\"imgbox\"><!--{img:" + K + "}-->", kImageMark, true);
    a.content = remove_all(a.content, "<p class=\"imgbox text-image\"><!--{img:" + K + "}-->", true);
    a.content = remove_all(a.content, "<p data-name=\"active-node\">", true);
    a.content = remove_all(a.content, "<!--{img:" + K + "}-->", true);
  }
  a.content = remove_markup_tags(a.content);
  return a;
}

}  // namespace lv
