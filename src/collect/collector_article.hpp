#pragma once
#include <vector>

#include "collect/article_store.hpp"
#include "core/text_types.hpp"

// Turning a platform article into the two cells of a waiting row: the body as plain text with a picture
// mark where each inline picture stood, and the picture addresses each followed by the mark.
namespace lv {

struct CollectedArticle {
  Text content;   // "内容"
  Text pictures;  // "图片"
};

// `addresses` are the picture addresses in the platform's order (index k is placeholder k); empty ones
// are left out of the pictures cell.
CollectedArticle build_collected_article(const Text& body, const std::vector<Text>& addresses);

// Removes every markup tag: the tags are collected in order of appearance ("<" to the next ">"), then
// every occurrence of each is removed, ignoring letter case.
Text remove_markup_tags(const Text& body);

}  // namespace lv
