#pragma once
// The program's service configuration pointing every role at this sandbox.
#include <filesystem>

namespace lv::sandbox {

// Writes dir/lumvarra-services.ini (replacing it whole) and returns its path.
std::filesystem::path write_services_ini(const std::filesystem::path& dir, int https_port, int http_port,
                                         const std::filesystem::path& ca_file);

}  // namespace lv::sandbox
