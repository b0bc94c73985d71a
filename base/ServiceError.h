#pragma once
// The one message shown to the user when a server exchange or a content
// download fails: the error number and the customer centre's telephone number
// (settings::supportPhoneNumber). Safe from any thread.
#include <string>

// "서비스 오류:<code>, 고객센터 <number>로 문의해주세요."
std::string serviceErrorMessage(int code);
