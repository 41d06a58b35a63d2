#pragma once
#include "core/text_types.hpp"

// The collector's two platform requests: an author's newest articles and the search suggestions for a
// title. Hosts come from the service configuration.
namespace lv {

// "https://" + Dayu host + "/contents/author/" + id + the fixed query, ending in "_=" + `thirteen_digits`.
Text author_articles_url(const Text& author_id, const Text& thirteen_digits);

// "https://" + suggestion host + "/2/article/search_sug/?keyword=" + the title as UTF-8 percent-escapes.
Text suggestion_url(const Text& title);

// The keyword test: does any search suggestion equal the title exactly? A failed request finds none.
bool title_is_suggested(const Text& title);

}  // namespace lv
