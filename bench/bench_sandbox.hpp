#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/program_dir.hpp"
#include "headless/sandbox_process.hpp"
#include "net/service_config.hpp"

// lumvarra-sandbox (beside the benchmark binary) with a given scenario and link latency, a program
// directory of its own, and the service configuration pointing at it, for the life of one benchmark.
namespace lv::bench {

class BenchSandbox {
 public:
  explicit BenchSandbox(const std::string& scenario_json, int latency_ms = 0) {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumvarra-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary directory");
    dir_ = pattern;
    set_program_dir(dir_.string());
    std::ofstream(dir_ / "scenario.json", std::ios::binary) << scenario_json;
    std::string error;
    process_ = SandboxProcess::launch(
        {sandbox_binary_beside_program(), (dir_ / "sandbox").string(), (dir_ / "scenario.json").string(), false,
         latency_ms},
        &error);
    if (!process_) throw std::runtime_error(error);
    set_service_config(read_service_config(process_->services_ini()));
  }
  ~BenchSandbox() {
    process_.reset();
    set_service_config(ServiceConfig{});
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<SandboxProcess> process_;
};

}  // namespace lv::bench
