#pragma once
// The checks of one image after a simulated cut (ImageCheck.cpp).
#include <string>

namespace powerloss {

// Checks the image at `home` (ending with "/") against the clean home
// `reference`, for the journal's items whose call had returned before step
// `cut` (their last step is below it); prints the findings and "summary U L B R". Returns 0.
int checkImage(const std::string& home, const std::string& reference, const std::string& journal,
            unsigned long long cut, const std::string& procedure, const std::string& api, const std::string& web);

}  // namespace powerloss
