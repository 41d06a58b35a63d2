#pragma once
#include "core/text_types.hpp"

namespace lv {

// Has the platform fetch a picture from its source address and store it; returns the id it stored the
// picture under (the text after "pgc-image/" in the reply), empty when the upload failed. `cookie` is the
// publishing account's working cookie text, refreshed by the reply.
Text upload_image(Text& cookie, const Text& address);

// The id in an upload reply: after the first "pgc-image/" up to the next double quote.
Text image_id_of_reply(const Text& reply);

}  // namespace lv
