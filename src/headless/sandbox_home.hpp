#pragma once
#include <memory>
#include <string>

#include "headless/sandbox_process.hpp"

// Sandbox mode: a program directory of its own, served by lumvarra-sandbox's demo on loopback, so that
// a new user can log in a demo account, collect and republish without touching a real account.
namespace lv {

// $HOME/.local/share/lumvarra-sandbox (or /tmp/lumvarra-sandbox without a home directory).
std::string default_sandbox_home();

// Prepares `home` (the "user" and "data" directories, a demo author category and posting settings,
// each only when missing), starts the sandbox's demo there, makes `home` the program directory, loads
// the configuration the sandbox wrote and makes sure the demo account is logged in (seed_demo_account).
// Window and headless mode both start this way. nullptr (and `error`) when the sandbox did not start.
std::unique_ptr<SandboxProcess> start_sandbox_mode(const std::string& home, std::string* error = nullptr);

// The demo account's user file holds a cookie the running sandbox accepts: a missing file, or one whose
// cookie the sandbox no longer knows, gets the demo's standing session. A login the sandbox still
// honours is kept.
void seed_demo_account();

// The demo account's name in the sandbox.
std::string sandbox_demo_account();

}  // namespace lv
