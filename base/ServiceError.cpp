/*
 * Joins the formatted error number with the support number currently in the settings.
 */
#include "base/ServiceError.h"

#include "base/IFHelper.h"
#include "base/Settings.h"

std::string serviceErrorMessage(int code) {
    return IFHelper::format("서비스 오류:%d, 고객센터 ", code) + settings::supportPhoneNumber() +
           "로 문의해주세요.";
}
