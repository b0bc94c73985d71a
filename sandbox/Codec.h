// Small encoders the simulator needs: standard Base64 (procedure names in
// the procedure URLs) and SHA-256 in lower-case hexadecimal (the hashed
// sign-in password). Pure functions, safe from any thread.
#pragma once

#include <string>

namespace sandbox {

std::string base64Encode(const std::string& bytes);
std::string sha256Hex(const std::string& bytes);

}  // namespace sandbox
