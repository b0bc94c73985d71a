// Runs when the platform loads libparents.so: the settings read the host's
// environment (asset and writable folders, the three server base URLs) now,
// before the first entry point, so a host configures the library by setting
// the variables before it loads the library.
#include "base/Settings.h"

namespace {
struct ReadSettingsAtLoad {
    ReadSettingsAtLoad() { (void)settings::baseUrls(settings::Server::Api); }
} readSettingsAtLoad;
}  // namespace
