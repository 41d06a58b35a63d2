#pragma once
#include <functional>
#include <vector>

#include "core/text_types.hpp"

// The texts of one article submission: the body HTML with re-hosted pictures, the cover list, the form,
// the two header blocks and the reading of the platform's reply.
namespace lv {

// Returns the platform's image id for a picture address, empty when the upload failed.
using ImageUploader = std::function<Text(const Text& address)>;

// Ten rounds of turning "*----**----*" into "*----*", then the split at "*----*".
std::vector<Text> split_at_marks(const Text& text);

// One picture of the body / one entry of the cover list; the host is the image delivery host of each.
Text image_block(const Text& image_id, const Text& body_image_host);
Text cover_entry(int ordinal, const Text& image_id, const Text& cover_image_host);

struct ArticleHtml {
  Text body;
  Text covers;  // a JSON array, "[]" with no entry
};

// Paragraph k, then picture k (uploaded; a failed upload leaves no trace), for k up to the longer list.
// Covers: with fewer than 3 pictures one entry from the first picture (none when its upload fails), else
// the first three pictures that upload. Every upload goes through `upload`; empty addresses are skipped.
ArticleHtml build_article_html(const Text& content, const Text& images, const ImageUploader& upload,
                               const Text& body_image_host, const Text& cover_image_host);

// The form posted for a new article; title, body and covers are encoded as UTF-8 percent-escapes.
Text build_article_form(const Text& title, const Text& body, const Text& covers);

// Extra header lines (CR LF between, none at the end).
Text submission_headers(size_t form_length);
Text confirmation_headers();

bool submission_accepted(const Text& reply);
bool confirmation_demanded(const Text& reply);
// "ERROR:" followed by the reply's unescaped message ("ERROR:" alone when there is none).
Text refusal_text(const Text& reply);

}  // namespace lv
