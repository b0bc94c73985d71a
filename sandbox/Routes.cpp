// The route table: every request of the client by server, method and URL
// template (which is also its tag), tied to the handler that answers it and
// to the contract the request must keep (Contract.h; a GET without content
// type and body unless a route says otherwise).
#include "sandbox/Codec.h"
#include "sandbox/Contract.h"
#include "sandbox/Endpoints.h"

namespace sandbox {

namespace {

// The result is still a template: `tail` brings its own leading "&" and its placeholders, and
// base64 has no percent sign, so the encoded name adds none.
std::string procedurePath(const char* path, const char* name, const char* tail) {
  return std::string(path) + "?p_nm=" + base64Encode(name) + tail;
}

}  // namespace

std::vector<Service::Route> endpointRoutes() {
  using namespace endpoints;
  using K = ServerKind;
  std::vector<Service::Route> r;
  // The tag is derived from the pattern: "/study" gets the tag "%s/study". A route that names no
  // contract gets noBody().
  auto add = [&r](K kind, const char* method, const std::string& pattern, Service::Handler h,
                  Contract contract = noBody()) {
    r.push_back({kind, method, pattern, "%s" + pattern, std::move(h), std::move(contract)});
  };
  // For routes whose tag is a fixed name instead of the URL template, so several URLs can share
  // one tag, as the content packages do.
  auto addTagged = [&r](K kind, const char* method, const std::string& pattern, const char* tag,
                        Service::Handler h, Contract contract = noBody()) {
    r.push_back({kind, method, pattern, tag, std::move(h), std::move(contract)});
  };
  // The numbers given to customers() count the placeholders of the URL from 0, and are the same
  // positions the handlers read with c.argInt().
  const Contract child = noBody().customers({0});  // a read whose first value is the child

  // Stored procedures.
  add(K::Procedure, "GET",
      procedurePath("/mc_io/cust/requestData", "ZQMUSER.ZQM_PKG_C_COMMON.SP_L_LOGIN",
                    "&in1=%s&in2=%s&in3=%s&in4=&out1=cursor&out2=int"),
      procedureLogin);
  // Both inputs are fixed in the template, so the handler gets no values from the URL.
  add(K::Procedure, "GET",
      procedurePath("/tulo/cust/requestData", "ZQMUSER.ZQM_PKG_C_COMMON.SP_L_APP_VERSION",
                    "&in1=NBE_PARENT&in2=ANDROID&out1=cursor&out2=int"),
      appVersion);
  // The 5 matches the cursors out1 to out5, and true goes with the string output out6. If the
  // outputs in the template change, these arguments have to follow.
  add(K::Procedure, "GET",
      procedurePath("/mc_io/cust/requestData", "ZQLARKUSER.QTP_PKG_SYNCALL.SP_L_SYNC_INFO",
                    "&in1=%d&in2=&in3=&out1=cursor&out2=cursor&out3=cursor&out4=cursor&out5=cursor&out6=string"
                    "&out7=int"),
      [](Service&, const Call&) { return emptyProcedure(5, true); });
  // One cursor more than the procedure above, hence 6; the string moves to out7.
  add(K::Procedure, "GET",
      procedurePath("/mc_io/cust/requestData", "ZQLARKUSER.QTP_PKG_SYNCALL.SP_L_SYNC_INFO_V2",
                    "&in1=%d&in2=&in3=&out1=cursor&out2=cursor&out3=cursor&out4=cursor&out5=cursor&out6=cursor"
                    "&out7=string&out8=int"),
      [](Service&, const Call&) { return emptyProcedure(6, true); });
  // A single cursor and no string output, hence 1 and false.
  add(K::Procedure, "GET",
      procedurePath("/mc_io/cust/requestData", "ZQLARKUSER.QTP_PKG_SYNC.SP_L_MOSAIC_CUSTOMER_LIST",
                    "&in1=%s&in2=%s&out1=cursor&out2=int"),
      [](Service&, const Call&) { return emptyProcedure(1, false); });
  add(K::Procedure, "GET",
      procedurePath("/mc_io/cust/requestData", "ZQLARKUSER.QTP_PKG_ADMIN.SP_L_ALL_CONTENTS", "&out1=cursor&out2=int"),
      allContents);

  // Sign-in, member data, catalogue.
  add(K::Api, "GET", "/login/authenticate?id=%s&logintype=%s&password=%s", authenticate, signIn("password"));
  add(K::Api, "GET", "/login/getMemberInfo?id=%s&logintype=%s", memberInfo);
  add(K::Api, "GET", "/getBookInfo", bookInfo);
  add(K::Api, "GET", "/study", studyInfo);
  add(K::Api, "GET", "/study/resource", studyResource);

  // Per-child reads.
  add(K::Api, "GET", "/customers/%d/study/result?upload_seq=%d", resultOfChild, child);
  // The order of the placeholders matters: ofChild takes value 0 as the child and value 1 as the
  // cursor.
  add(K::Api, "GET", "/customers/%d/portfolio?upload_seq=%d", portfolioOfChild, child);
  add(K::Api, "GET", "/customers/%d/portfolio/share", sharedPortfolios, child);
  add(K::Api, "GET", "/customers/%d/message/praise?upload_seq=%d", praiseOfChild, child);
  add(K::Api, "GET", "/customers/%d/visit/report?upload_seq=%d", visitOfChild, child);
  // A POST without a body, so the default contract for GETs does not fit; the child is still
  // checked as value 0.
  add(K::Api, "POST", "/customers/%d/wordgame/result", wordGameResult, bodilessPost().customers({0}));

  // Lists asked for with a JSON list of children.
  add(K::Api, "POST", "/customers/study/result/list", resultList, jsonBody(shapes::resultListRequest));
  // The children are named in the body, not in the URL, so there is no placeholder for customers()
  // to point at.
  add(K::Api, "POST", "/customers/portfolio/list", portfolioList, jsonBody(shapes::portfolioListRequest));
  add(K::Api, "POST", "/customers/visit/report/list", visitList, jsonBody(shapes::visitListRequest));
  add(K::Api, "POST", "/customers/study/config/list", configList, jsonBody(shapes::configListRequest));

  // Uploads and changes.
  add(K::Api, "POST", "/customers/study/result", putResults, jsonBody(shapes::resultUpload));
  add(K::Api, "POST", "/customers/portfolio", putPortfolios, jsonBody(shapes::portfolioUpload));
  // Changes one portfolio, so the body is checked against the shape of a single record, not the
  // upload shape of the POST above.
  add(K::Api, "PUT", "/customers/%d/portfolio/%d", modifyPortfolio,
      jsonBody(shapes::portfolio).customers({0}));
  // Names its one portfolio in the URL and sends no body, unlike the list deletion below, which
  // names them in JSON.
  add(K::Api, "POST", "/customers/%d/portfolio/%d/delete", deleteOnePortfolio,
      bodilessPost().customers({0}));
  add(K::Api, "POST", "/customers/portfolio/list/delete", deletePortfolios,
      jsonBody(shapes::portfolioDelete));
  // One route for two methods: sharePortfolio reads the method to choose "Y" or "N", and the flag
  // false makes it set share_yn. Neither method sends a body, so the contract of the reads fits.
  add(K::Api, "PUT|DELETE", "/customers/%d/portfolio/%d/share",
      [](Service& s, const Call& c) { return sharePortfolio(s, c, false); }, child);
  // The flag true makes the same handler set user_share_yn and leave share_yn alone.
  add(K::Api, "PUT|DELETE", "/customers/%d/portfolio/%d/share_to_user",
      [](Service& s, const Call& c) { return sharePortfolio(s, c, true); }, child);
  add(K::Api, "POST", "/customers/%d/message/praise", putPraise, jsonBody(shapes::praiseUpload).customers({0}));
  add(K::Api, "POST", "/customers/%d/message/chat", putChat, jsonBody(shapes::chatUpload).customers({0}));
  add(K::Api, "POST", "/customers/visit/report", putVisits, jsonBody(shapes::visitUpload));
  add(K::Api, "POST", "/customers/study/config", putConfigs, jsonBody(shapes::configUpload));
  add(K::Api, "POST", "/customers/%d/wordgame", putWordGame, jsonBody(shapes::wordGame).customers({0}));
  add(K::Api, "POST", "/push_token", pushToken, jsonBody(checkDeviceToken));
  // upload takes a third argument that a handler's signature has no room for, so a lambda supplies
  // it; "file" here and "profile" below are the only difference between the two routes.
  add(K::Api, "POST", "/customers/%d/upload", [](Service& s, const Call& c) { return upload(s, c, "file"); },
      multipartFile().customers({0}));
  add(K::Api, "POST", "/customers/%d/upload/profile",
      [](Service& s, const Call& c) { return upload(s, c, "profile"); },
      multipartFile().customers({0}));
  addTagged(K::Api, "GET", "/files/%s", "HTTP_FILE_DOWNLOAD", fileDownload);

  // The web service.
  add(K::Web, "GET", "/api/notice_list.do?notice_seq=%d", noticeList);
  add(K::Web, "GET", "/api/notice_view.do?notice_seq=%d", noticeView);
  // The child is the second value here: ?uploadSeq=12&customerNo=7 gives 12 as value 0 and 7 as
  // value 1. With {0} the upload number would be checked as a child.
  add(K::Web, "GET", "/api/toggleHeart.do?uploadSeq=%d&customerNo=%d", toggleHeart, noBody().customers({1}));
  add(K::Web, "GET", "/api/findHeart.do?uploadSeq=%d&customerNo=%d", findHeart, noBody().customers({1}));
  // The child is the only value, so the contract of the per-child reads fits again.
  add(K::Web, "GET", "/api/findHeartList.do?customerNo=%d", heartList, child);
  add(K::Web, "POST", "/api/findHeartMultiList.do", heartMultiList, jsonBody(shapes::heartListRequest));
  add(K::Web, "POST", "/api/saveMystory.do", saveMystory, jsonBody(checkWebShare));
  // The placeholder takes the file name with its ending, such as "3.html", which noticePage
  // compares as a whole.
  addTagged(K::Web, "GET", "/notice/%s", "NOTICE_PAGE", noticePage);

  // Content packages, from the web and the api server alike.
  for (K kind : {K::Web, K::Api}) {
    // Both folders lead to the same handler and tag; what sets them apart is the contract, which
    // marks the second as retired.
    addTagged(kind, "GET", "/content/DRM_PARENT/%s", "CONTENT_PACKAGE", contentPackage);
    // Package addresses reach the client under /content/DRM/ and are
    // rewritten by it; the servers serve only the rewritten folder.
    addTagged(kind, "GET", "/content/DRM/%s", "CONTENT_PACKAGE", contentPackage,
              retired("a content package asked for under /content/DRM/, not under the rewritten "
                      "/content/DRM_PARENT/"));
    addTagged(kind, "GET", "/content/thumb/%s", "CONTENT_THUMB", contentThumb);
  }
  // add and addTagged hold `r` by reference and end with this function. The handler lambdas stored
  // in the table capture nothing, so they stay valid after it returns.
  return r;
}

}  // namespace sandbox
