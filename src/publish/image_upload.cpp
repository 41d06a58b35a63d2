#include "publish/image_upload.hpp"

#include "core/text.hpp"
#include "net/service_config.hpp"
#include "net/web_request.hpp"

namespace lv {

Text image_id_of_reply(const Text& reply) { return text_between(reply, "pgc-image/", "\""); }

Text upload_image(Text& cookie, const Text& address) {
  Text headers;  // only the defaults (the form content type among them)
  WebRequestOptions o;
  o.method = 1;
  o.body = "upfile=" + address + "&version=2";  // the address goes as it is, "&" and "=" included
  o.cookies = &cookie;
  o.headers = &headers;
  const ByteBuffer reply =
      web_request("https://" + service_config().creator_host + "/mp/agw/article_material/photo/catch_picture", o);
  // The reply's ids are ASCII: no code-page conversion.
  return image_id_of_reply(reply);
}

}  // namespace lv
