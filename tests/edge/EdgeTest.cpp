// The library through a real front server: nginx with TLS, gzip and
// keep-alive in front of the sandbox. Every certificate case through a
// sign-in, an upload and a package download (what the parent sees, what
// the failure's cause keeps, and that nothing reached the servers when the
// certificate was refused); one connection and one handshake per server for
// a whole sign-in with the answers compressed on the wire; packages never
// redirected from https down to http. Skips when nginx or openssl is
// missing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "base/Settings.h"
#include "content/download/ZQFileDownloader.h"
#include "core/DataInterface.h"
#include "core/Tags.h"
#include "engine/FileUtils.h"
#include "net/Endpoints.h"
#include "store/DBInterface.h"
#include "tests/support/EdgeServer.h"
#include "tests/support/SandboxProcess.h"
#include "tests/support/TestProgramHome.h"

using sandbox_support::EdgeServer;
using sandbox_support::SandboxProcess;
using sandbox_support::TestProgramHome;
using namespace std::chrono_literals;

namespace {

// Owns the sandbox and the folder the tests write to. It is set in the environment's SetUp and
// emptied in its TearDown, so sandbox() may be called only between the two.
std::unique_ptr<TestProgramHome> gProgram;

class EdgeEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // A failed ASSERT leaves SetUp at once, so the store and the facade are not touched when
        // the program home could not be made.
        ASSERT_NO_THROW(gProgram = std::make_unique<TestProgramHome>("edge_tests"));
        DBInterface::getInstance();
        DataInterface::getInstance()->versionSetting(true);
    }
    void TearDown() override { gProgram.reset(); }
};

SandboxProcess& sandbox() { return gProgram->sandbox(); }

// Polls every 5 ms against the steady clock, which a change of the system time does not move. The
// condition is tried once more after the limit, so a result that arrives during the last sleep
// still counts.
bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

// The two texts are kept apart because the tests compare them differently: the error must equal
// the service text, while the cause need only contain part of libcurl's message.
struct Outcome {
    std::string error;  // what the parent sees ("" when it worked)
    std::string cause;  // what the failure keeps behind it
};

// A process of the facade (sign-in, upload) to its end.
Outcome finishProcess() {
    DataInterface* facade = DataInterface::getInstance();
    Outcome o;
    // Ends at the first error text, or when all steps are done. A total of 0 means that no steps
    // are known yet, so 0 of 0 does not count as finished.
    waitUntil([&] {
        int done = 0, total = 0;
        facade->backgroundProcessState(done, total, o.error);
        return !o.error.empty() || (total > 0 && done == total);
    });
    o.cause = facade->getFailureCause();
    // The client is quiet before the next case changes the addresses.
    std::this_thread::sleep_for(200ms);
    return o;
}

// Looks the expected text up through the facade, from key to code and from code to text, so that
// the tests need no copy of the messages.
std::string serviceErrorFor(const std::string& key) {
    DataInterface* facade = DataInterface::getInstance();
    return facade->getErrorMessage(facade->getErrorCode(key));
}

void pointAt(const std::string& procedure, const std::string& api, const std::string& web) {
    settings::setServerUrls(procedure, api, web);
}

Outcome signIn() {
    // finishProcess() stops at any error text, so one left by an earlier case would end the wait
    // before this sign-in had done anything.
    DataInterface::getInstance()->clearErrorMessage();
    DataInterface::getInstance()->startLogin("demo", "demo1234");
    return finishProcess();
}

Outcome upload(const std::string& file) {
    DataInterface* facade = DataInterface::getInstance();
    facade->clearErrorMessage();
    // The child's number comes from the sandbox's own family data and not from the store, so an
    // upload can be tried even when the sign-in before it was refused.
    const int child = sandbox().family()["children"][0]["customer_no"].GetInt();
    facade->fileUpload(child, file);
    return finishProcess();
}

Outcome packageDownload(const std::string& webUrl) {
    DataInterface* facade = DataInterface::getInstance();
    facade->clearErrorMessage();
    ProductInfo p;
    p.product_code = "S1B01";
    p.product_name = "Book S1B01";
    p.product_order = 1;
    p.season_code = 1;
    p.product_url = webUrl + "/content/DRM_PARENT/S1B01.zip";
    p.update_dt = "2026-01-01 00:00:00";
    // The product is stored by hand and read back, so the download does not depend on a sign-in
    // having fetched the product list.
    DBInterface::getInstance()->putProductInfo(p);
    facade->downloadSingleProductResource(DBInterface::getInstance()->getProductInfo("S1B01"));
    Outcome o;
    // Downloads report through fileDownloadState() and not through the background process, hence a
    // wait of their own. It ends on completion or on an error text.
    waitUntil([&] {
        std::string code;
        int progress = 0;
        bool complete = false;
        facade->fileDownloadState(code, progress, o.error, complete);
        return complete || !o.error.empty();
    });
    o.cause = facade->getFailureCause();
    std::this_thread::sleep_for(200ms);
    return o;
}

class Edge : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = EdgeServer::unavailable();
        // The skip returns from SetUp at once and the test body does not run. TearDown still does,
        // so it must work without a front server.
        if (!why.empty()) GTEST_SKIP() << "no front server: " << why;
        sandbox().reset();
    }
    void TearDown() override {
        // The reset comes first because it also drops the addresses and the writable folder, which
        // the next lines set again. It clears a CA file set by a test too, so that none carries
        // over to the next one.
        settings::resetToDefaults();
        pointAt(sandbox().procedureUrl(), sandbox().apiUrl(), sandbox().webUrl());
        settings::setWritableDir(gProgram->path());
        DataInterface::getInstance()->clearErrorMessage();
    }
};

TEST_F(Edge, EveryCertificateCaseThroughSignInUploadAndPackageDownload) {
    const std::string photo = gProgram->path() + "photo.jpg";
    // The temporary stream closes at the end of this statement, so all 20000 bytes are in the file
    // before an upload reads it.
    std::ofstream(photo, std::ios::binary) << std::string(20000, 'p');
    // How the client learns of the test CA: not at all, by a call to the settings, or by the
    // environment variable.
    enum class Ca { None, Setting, Environment };
    const struct {
        const char* name;
        EdgeServer::Certificate certificate;
        Ca ca;
        // An empty text also marks the cases that must succeed, so it decides below which set of
        // checks applies.
        const char* cause;  // part of libcurl's text; "" when it works
    } cases[] = {
        {"good, CA file by the setting", EdgeServer::Certificate::Good, Ca::Setting, ""},
        {"good, CA file by PARENTS_CA_FILE", EdgeServer::Certificate::Good, Ca::Environment, ""},
        {"good, system store only", EdgeServer::Certificate::Good, Ca::None, "unable to get local issuer certificate"},
        {"self-signed", EdgeServer::Certificate::SelfSigned, Ca::Setting, "self-signed certificate"},
        {"expired", EdgeServer::Certificate::Expired, Ca::Setting, "certificate has expired"},
        {"wrong host", EdgeServer::Certificate::WrongHost, Ca::Setting,
         "no alternative certificate subject name matches target host name"},
        {"untrusted CA", EdgeServer::Certificate::Untrusted, Ca::Setting, "unable to get local issuer certificate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EdgeServer edge(sandbox(), c.certificate);
        // The variable is read when the settings load, as the base URLs are.
        if (c.ca == Ca::Environment) setenv("PARENTS_CA_FILE", EdgeServer::caFile().c_str(), 1);
        // Loads the settings anew and so picks up the variable if it was set just above. The
        // folder, the CA file and the addresses have to be set after this call, or it would undo
        // them.
        settings::resetToDefaults();
        // Removed as soon as it has been read, so that the next case does not inherit it.
        unsetenv("PARENTS_CA_FILE");
        settings::setWritableDir(gProgram->path());
        if (c.ca == Ca::Setting) settings::setCaFile(EdgeServer::caFile());
        // Checks the set-up itself: without this, a CA file left from the case before could make
        // "system store only" pass or fail for the wrong reason.
        EXPECT_EQ(settings::caFile(), c.ca == Ca::None ? "" : EdgeServer::caFile());
        pointAt(edge.procedureUrl(), edge.apiUrl(), edge.webUrl());
        sandbox().reset();
        // All three run in every case, even after a refused sign-in, because each has to report
        // the refusal with its own text.
        const Outcome s = signIn();
        const Outcome u = upload(photo);
        const Outcome d = packageDownload(edge.webUrl());
        // Prints one table row per case for the reader of the log. The download column shows the
        // error text next to the cause.
        std::printf("| %s | %s | %s | %s |\n", c.name, s.error.empty() ? "signed in" : s.cause.c_str(),
                    u.error.empty() ? "uploaded" : u.cause.c_str(),
                    d.error.empty() ? "downloaded" : (d.error + " / " + d.cause).c_str());
        if (c.cause[0] == '\0') {
            EXPECT_EQ(s.error, "");
            EXPECT_EQ(u.error, "");
            EXPECT_EQ(d.error, "");
            EXPECT_GT(sandbox().records().size(), 10u);
            continue;
        }
        // The same refused certificate shows a different text for each action: that of the
        // sign-in, of the upload and of the package download.
        EXPECT_EQ(s.error, serviceErrorFor(tags::kAuthenticate));
        EXPECT_NE(s.cause.find(c.cause), std::string::npos) << s.cause;
        EXPECT_EQ(u.error, serviceErrorFor(endpoints::kFileUpload));
        EXPECT_NE(u.cause.find(c.cause), std::string::npos) << u.cause;
        EXPECT_EQ(d.error, serviceErrorFor("cdn_access"));
        // The two logs complete each other. The sandbox's records would show a request that went
        // around the front server, the front server's log one that was sent despite the refusal.
        EXPECT_TRUE(sandbox().records().empty()) << "nothing got past a refused certificate, nor around it";
        EXPECT_TRUE(edge.log().empty()) << "no request was sent over the refused connection";
    }
}

// A whole sign-in keeps one connection (so one TLS handshake) to each of
// the three servers, with the JSON answers gzip-compressed on the wire;
// without compression on the server it works the same.
TEST_F(Edge, OneConnectionAndOneHandshakePerServerWithCompressedAnswers) {
    settings::setCaFile(EdgeServer::caFile());
    for (const bool gzip : {true, false}) {
        SCOPED_TRACE(gzip ? "gzip" : "no gzip");
        const EdgeServer edge(sandbox(), EdgeServer::Certificate::Good, gzip);
        pointAt(edge.procedureUrl(), edge.apiUrl(), edge.webUrl());
        DBInterface::getInstance();
        sandbox().reset();
        const Outcome s = signIn();
        // Stops the test here, because the counts below mean nothing unless the sign-in went
        // through.
        ASSERT_EQ(s.error, "") << s.cause;
        const std::vector<EdgeServer::Request> log = edge.log();
        ASSERT_GE(log.size(), 10u);
        // Maps each server's port to the connections seen on it. Ten requests over one kept
        // connection leave a single entry in the set, while a reconnect adds a second.
        std::map<int, std::set<long>> connections;
        long wire = 0, body = 0, compressed = 0;
        for (const EdgeServer::Request& r : log) {
            connections[r.port].insert(r.connection);
            // A resumed TLS session would mean that an earlier connection had already made a
            // handshake. None resumed and one connection per port together give one full handshake
            // per server.
            EXPECT_FALSE(r.sessionReused) << "the one handshake of its connection is a full one";
            wire += r.bytesSent;
            body += r.bodyBytes;
            if (r.gzipRatio > 0) ++compressed;
        }
        // An upper bound, so a sign-in that has no need of one of the servers still passes.
        EXPECT_LE(connections.size(), 3u);
        for (const auto& server : connections) EXPECT_EQ(server.second.size(), 1u) << "port " << server.first;
        std::printf("%s: %zu requests, %zu servers, %ld bytes on the wire (%ld of bodies), %ld compressed\n",
                    gzip ? "gzip" : "no gzip", log.size(), connections.size(), wire, body, compressed);
        if (gzip) {
            EXPECT_GE(compressed, 10) << "the JSON answers came compressed";
        } else {
            EXPECT_EQ(compressed, 0);
        }
    }
}

// A package asked for over https follows a redirection to https, never one
// down to http.
TEST_F(Edge, PackagesAreNeverRedirectedDownToHttp) {
    settings::setCaFile(EdgeServer::caFile());
    const EdgeServer edge(sandbox(), EdgeServer::Certificate::Good);
    // Both cases ask for the same package through the same front server. Only the scheme that the
    // redirection leads to differs.
    const struct {
        const char* path;
        bool arrives;
    } cases[] = {
        {"/__edge/redirect-https/content/DRM_PARENT/S1B01.zip", true},
        {"/__edge/redirect-http/content/DRM_PARENT/S1B01.zip", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string folder = gProgram->path() + "redirect/";
        auto downloader = ZQFileDownloader::create(edge.webUrl() + c.path, folder, true);
        // The callbacks write the result while the test thread polls it, so both sides take the
        // mutex. It is new in each round, so the second case cannot see the first one's result.
        std::mutex mutex;
        std::string end;
        downloader->setSuccessCallback([&] {
            std::lock_guard<std::mutex> lock(mutex);
            end = "success";
        });
        downloader->setErrorCallback([&](ZQFileDownloader::ErrorCode code) {
            std::lock_guard<std::mutex> lock(mutex);
            end = "error " + std::to_string(code);
        });
        downloader->update();
        ASSERT_TRUE(waitUntil([&] {
            std::lock_guard<std::mutex> lock(mutex);
            // The result alone is not enough: the callback may run while the downloader is still
            // busy, and it refers to variables that end with this round.
            return !end.empty() && !downloader->isDownloading();
        }));
        // The refused redirection has to count as a network error and not as a bad package, since
        // no package arrives.
        EXPECT_EQ(end, c.arrives ? "success" : "error " + std::to_string(ZQFileDownloader::NETWORK_ERROR));
        // A package that arrived may have put its folder into the search paths, which the whole
        // process shares, so they are reset before the next round.
        engine::FileUtils::getInstance()->resetSearchPaths();
    }
}

}  // namespace

// A main of its own is needed to register the environment before the tests run. GoogleTest takes
// ownership of the environment object and deletes it, so nothing here may free it.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new EdgeEnvironment);
    return RUN_ALL_TESTS();
}
