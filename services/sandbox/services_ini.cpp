#include "services_ini.hpp"

#include <fstream>
#include <stdexcept>
#include <string>

namespace lv::sandbox {

std::filesystem::path write_services_ini(const std::filesystem::path& dir, int https_port, int http_port,
                                         const std::filesystem::path& ca_file) {
  const std::string tls = "127.0.0.1:" + std::to_string(https_port);
  const std::string plain = "127.0.0.1:" + std::to_string(http_port);
  const auto path = dir / "lumvarra-services.ini";
  const auto temp = dir / "lumvarra-services.ini.tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    // ca_file is made absolute against the current directory, so the reader need not share that
    // directory.
    out << "; Written by lumvarra-sandbox: every service role on this machine's loopback.\n"
        << "[services]\n"
        << "creator_host=" << tls << "\n"
        << "sso_host=" << tls << "\n"
        << "search_host=" << tls << "\n"
        << "dayu_host=" << tls << "\n"
        << "image_host_body=" << plain << "\n"
        << "image_host_cover=" << tls << "\n"
        << "cookie_domain=127.0.0.1\n"
        << "registry_base=http://" << plain << "\n"
        << "update_url=http://" << plain << "/update-doc\n"
        << "time_url=http://" << plain << "/\n"
        << "tls_verify=1\n"
        << "ca_file=" << std::filesystem::absolute(ca_file).string() << "\n";
    // A failed flush throws before the rename and leaves any existing file in place; a failed
    // rename throws std::filesystem::filesystem_error.
    if (!out.flush()) throw std::runtime_error("cannot write " + temp.string());
  }
  std::filesystem::rename(temp, path);
  return path;
}

}  // namespace lv::sandbox
