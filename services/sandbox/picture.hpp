#pragma once
// Pictures the sandbox serves in place of the source sites' and the image
// hosts' files: small PNGs whose colours follow from their names.
#include <string>
#include <string_view>

namespace lv::sandbox {

std::string picture_png(std::string_view name);

}  // namespace lv::sandbox
