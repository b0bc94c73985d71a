// The route table: every request of the client by server, method and URL
// template (which is also its tag), tied to the handler that answers it.
#include "sandbox/Codec.h"
#include "sandbox/Endpoints.h"

namespace sandbox {

namespace {

std::string procedurePath(const char* path, const char* name, const char* tail) {
  return std::string(path) + "?p_nm=" + base64Encode(name) + tail;
}

}  // namespace

std::vector<Service::Route> endpointRoutes() {
  using namespace endpoints;
  using K = ServerKind;
  std::vector<Service::Route> r;
  auto add = [&r](K kind, const char* method, const std::string& pattern, Service::Handler h) {
    r.push_back({kind, method, pattern, "%s" + pattern, std::move(h)});
  };
  auto addTagged = [&r](K kind, const char* method, const std::string& pattern, const char* tag,
                        Service::Handler h) { r.push_back({kind, method, pattern, tag, std::move(h)}); };

  // Stored procedures.
  add(K::Procedure, "GET",
      procedurePath("/mc_io/cust/requestData", "ZQMUSER.ZQM_PKG_C_COMMON.SP_L_LOGIN",
                    "&in1=%s&in2=%s&in3=%s&in4=&out1=cursor&out2=int"),
      procedureLogin);
  add(K::Procedure, "GET",
      procedurePath("/tulo/cust/requestData", "ZQMUSER.ZQM_PKG_C_COMMON.SP_L_APP_VERSION",
                    "&in1=NBE_PARENT&in2=ANDROID&out1=cursor&out2=int"),
      appVersion);
  add(K::Procedure, "GET",
      procedurePath("/mc_io/cust/requestData", "ZQLARKUSER.QTP_PKG_SYNCALL.SP_L_SYNC_INFO",
                    "&in1=%d&in2=&in3=&out1=cursor&out2=cursor&out3=cursor&out4=cursor&out5=cursor&out6=string"
                    "&out7=int"),
      [](Service&, const Call&) { return emptyProcedure(5, true); });
  add(K::Procedure, "GET",
      procedurePath("/mc_io/cust/requestData", "ZQLARKUSER.QTP_PKG_SYNCALL.SP_L_SYNC_INFO_V2",
                    "&in1=%d&in2=&in3=&out1=cursor&out2=cursor&out3=cursor&out4=cursor&out5=cursor&out6=cursor"
                    "&out7=string&out8=int"),
      [](Service&, const Call&) { return emptyProcedure(6, true); });
  add(K::Procedure, "GET",
      procedurePath("/mc_io/cust/requestData", "ZQLARKUSER.QTP_PKG_SYNC.SP_L_MOSAIC_CUSTOMER_LIST",
                    "&in1=%s&in2=%s&out1=cursor&out2=int"),
      [](Service&, const Call&) { return emptyProcedure(1, false); });
  add(K::Procedure, "GET",
      procedurePath("/mc_io/cust/requestData", "ZQLARKUSER.QTP_PKG_ADMIN.SP_L_ALL_CONTENTS", "&out1=cursor&out2=int"),
      allContents);

  // Sign-in, member data, catalogue.
  add(K::Api, "GET", "/login/authenticate?id=%s&logintype=%s&password=%s", authenticate);
  add(K::Api, "GET", "/login/getMemberInfo?id=%s&logintype=%s", memberInfo);
  add(K::Api, "GET", "/getBookInfo", bookInfo);
  add(K::Api, "GET", "/study", studyInfo);
  add(K::Api, "GET", "/study/resource", studyResource);

  // Per-child reads.
  add(K::Api, "GET", "/customers/%d/study/result?upload_seq=%d", resultOfChild);
  add(K::Api, "GET", "/customers/%d/portfolio?upload_seq=%d", portfolioOfChild);
  add(K::Api, "GET", "/customers/%d/portfolio/share", sharedPortfolios);
  add(K::Api, "GET", "/customers/%d/message/praise?upload_seq=%d", praiseOfChild);
  add(K::Api, "GET", "/customers/%d/visit/report?upload_seq=%d", visitOfChild);
  add(K::Api, "POST", "/customers/%d/wordgame/result", wordGameResult);

  // Lists asked for with a JSON list of children.
  add(K::Api, "POST", "/customers/study/result/list", resultList);
  add(K::Api, "POST", "/customers/portfolio/list", portfolioList);
  add(K::Api, "POST", "/customers/visit/report/list", visitList);
  add(K::Api, "POST", "/customers/study/config/list", configList);

  // Uploads and changes.
  add(K::Api, "POST", "/customers/study/result", putResults);
  add(K::Api, "POST", "/customers/portfolio", putPortfolios);
  add(K::Api, "PUT", "/customers/%d/portfolio/%d", modifyPortfolio);
  add(K::Api, "POST", "/customers/%d/portfolio/%d/delete", deleteOnePortfolio);
  add(K::Api, "POST", "/customers/portfolio/list/delete", deletePortfolios);
  add(K::Api, "PUT|DELETE", "/customers/%d/portfolio/%d/share",
      [](Service& s, const Call& c) { return sharePortfolio(s, c, false); });
  add(K::Api, "PUT|DELETE", "/customers/%d/portfolio/%d/share_to_user",
      [](Service& s, const Call& c) { return sharePortfolio(s, c, true); });
  add(K::Api, "POST", "/customers/%d/message/praise", putPraise);
  add(K::Api, "POST", "/customers/%d/message/chat", putChat);
  add(K::Api, "POST", "/customers/visit/report", putVisits);
  add(K::Api, "POST", "/customers/study/config", putConfigs);
  add(K::Api, "POST", "/customers/%d/wordgame", putWordGame);
  add(K::Api, "POST", "/push_token", pushToken);
  add(K::Api, "POST", "/customers/%d/upload", [](Service& s, const Call& c) { return upload(s, c, "file"); });
  add(K::Api, "POST", "/customers/%d/upload/profile",
      [](Service& s, const Call& c) { return upload(s, c, "profile"); });
  addTagged(K::Api, "GET", "/files/%s", "HTTP_FILE_DOWNLOAD", fileDownload);

  // The web service.
  add(K::Web, "GET", "/api/notice_list.do?notice_seq=%d", noticeList);
  add(K::Web, "GET", "/api/notice_view.do?notice_seq=%d", noticeView);
  add(K::Web, "GET", "/api/toggleHeart.do?uploadSeq=%d&customerNo=%d", toggleHeart);
  add(K::Web, "GET", "/api/findHeart.do?uploadSeq=%d&customerNo=%d", findHeart);
  add(K::Web, "GET", "/api/findHeartList.do?customerNo=%d", heartList);
  add(K::Web, "POST", "/api/findHeartMultiList.do", heartMultiList);
  add(K::Web, "POST", "/api/saveMystory.do", saveMystory);
  addTagged(K::Web, "GET", "/notice/%s", "NOTICE_PAGE", noticePage);

  // Content packages, from the web and the api server alike.
  for (K kind : {K::Web, K::Api}) {
    addTagged(kind, "GET", "/content/DRM_PARENT/%s", "CONTENT_PACKAGE", contentPackage);
    addTagged(kind, "GET", "/content/DRM/%s", "CONTENT_PACKAGE", contentPackage);
    addTagged(kind, "GET", "/content/thumb/%s", "CONTENT_THUMB", contentThumb);
  }
  return r;
}

}  // namespace sandbox
