#pragma once
// Shared pieces of powerloss-host (host.cpp, DeviceWrites.cpp, ImageCheck.cpp).
#include <string>

namespace powerloss {

// Waits, as the screens do, until the facade's running process has counted
// every step or shows an error; returns the error text ("" on success) and
// clears it.
std::string waitForProcess();

// The version check and the sign-in of the sandbox's parent; "" on success.
std::string signIn();

// What `powerloss-host damage` writes over the working database's header.
constexpr const char kPlantedDamage[] = "this page was lost when the power went";

// Points the facade at `home` (made when missing) and the sandbox's servers,
// development rules; false when the folder cannot be made.
bool prepareFacade(const std::string& home, const std::string& procedure, const std::string& api,
                   const std::string& web);

// The steps the preloaded simulator has counted (0 without it).
unsigned long long simulatorSteps();

}  // namespace powerloss
