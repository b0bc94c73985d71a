#pragma once
// Reads files of the app package's assets. A relative name is resolved against
// settings::assetDir(); an absolute path is used as it stands. Stateless; safe
// from any thread.
#include <string>

// Where the asset of that name is looked for.
std::string assetPath(const std::string& name);

// The whole content of the asset, or an empty text when it cannot be read.
std::string readAsset(const std::string& name);
