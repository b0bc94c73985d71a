// File uploads and downloads against the sandbox: the multipart form with its
// one "file" part, the answers 200 (with and without file information) and a
// refusal, a missing file, overlapping uploads, transport failures, and
// downloads that store whatever page the server sends, creating the folder
// first.
#include <strings.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "base/Settings.h"
#include "engine/HttpClient.h"
#include "net/HTTPInterface.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/SandboxProcess.h"

namespace {

using nettest::Completions;
using sandbox_support::SandboxProcess;

constexpr ResponseCallback kDone = &Completions::callback;
const char* kUploadTag = "%s/customers/%d/upload";
const char* kProfileTag = "%s/customers/%d/upload/profile";

// A file that cannot be opened reads as an empty string, the same as an empty file, so a
// comparison proves something only when the expected bytes are not empty.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream closes when the function returns, so the bytes are written out before a transfer
// opens the file. Existing content is replaced, but a missing folder is not created.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A path that does not exist gives false, just like one that is not a folder.
bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(TransferSinks, AppendExactlyTheGivenBytes) {
    UploadAnswerBuffers buffers;
    // The NUL in second place shows that the sinks go by the given length: code that treated the
    // data as a C string would keep only "a".
    char data[] = {'a', '\0', 'b', 'c'};
    EXPECT_EQ(HTTPInterface::post_response_body(data, 1, 4, &buffers), 4u);
    EXPECT_EQ(HTTPInterface::post_response_header(data, 1, 3, &buffers), 3u);
    EXPECT_EQ(buffers.bodyText, std::string(data, 4));
    EXPECT_EQ(buffers.headerText, std::string(data, 3));
    // Without a buffer to write to, the sinks return the largest size_t, which cannot be mistaken
    // for a count of accepted bytes. The size check below shows that the earlier buffer stayed as
    // it was.
    EXPECT_EQ(HTTPInterface::post_response_body(data, 1, 4, nullptr), static_cast<size_t>(-1));
    EXPECT_EQ(HTTPInterface::post_response_header(data, 1, 4, nullptr), static_cast<size_t>(-1));
    EXPECT_EQ(buffers.bodyText.size(), 4u);

    const std::string path = nettest::makeTempDir() + "sink.bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // Two items of 2 bytes put 4 bytes in the file, but the result is 2: it counts items, as
    // fwrite does.
    EXPECT_EQ(HTTPInterface::write_data(data, 2, 2, file), 2u);
    // Closing flushes the buffered bytes; reading the file back before this could find it short.
    std::fclose(file);
    EXPECT_EQ(readFile(path), std::string(data, 4));
}

// One sandbox and one writable folder serve the whole suite, because both are static. Each test
// starts by resetting the sandbox and the completions, but files stay in the folder, so tests use
// different names for them.
class Transfer : public ::testing::Test {
protected:
    // The sandbox has to exist before its addresses can be put in the settings. Tests rely on
    // these base URLs throughout, so one that changes them must put them back.
    static void SetUpTestSuite() {
        dir = nettest::useFreshWritableDir();
        sandbox = new SandboxProcess();
        settings::setBaseUrls(settings::Server::Api, {sandbox->apiUrl(), sandbox->apiUrl()});
        settings::setBaseUrls(settings::Server::Web, {sandbox->webUrl(), sandbox->webUrl()});
        ISDEV = true;
    }
    static void TearDownTestSuite() {
        delete sandbox;
        sandbox = nullptr;
        settings::resetToDefaults();
    }
    void SetUp() override {
        sandbox->reset();
        Completions::instance().clear();
        rapidjson::Document family = sandbox->family();
        // The customer number may arrive as a JSON integer or as text. Calling GetInt on a string
        // would break rapidjson's type precondition, so the type is checked first and text goes
        // through atoi.
        child = family["children"][0]["customer_no"].IsInt()
                    ? family["children"][0]["customer_no"].GetInt()
                    : std::atoi(family["children"][0]["customer_no"].GetString());
    }
    // Byte i is (i * 7 + name length) mod 256, so "a.jpg" starts 5, 12, 19. As 7 is odd, 256 bytes
    // in a row take every value once, NUL included, which would expose any text handling on the
    // way. Names of equal length give the same pattern.
    static std::string photo(const std::string& name, size_t size) {
        std::string bytes;
        for (size_t i = 0; i < size; ++i) bytes += static_cast<char>((i * 7 + name.size()) & 0xFF);
        const std::string path = dir + name;
        writeFile(path, bytes);
        return path;
    }
    static SandboxProcess* sandbox;
    static std::string dir;
    int child = 0;
};
SandboxProcess* Transfer::sandbox = nullptr;
std::string Transfer::dir;

TEST_F(Transfer, UploadSendsOneFilePartAndReadsTheFileInformation) {
    // The name has a space and non-ASCII letters, and 70000 bytes is more than 64 KiB, so neither
    // a plain name nor a small body is assumed.
    const std::string path = photo("사진 1.jpg", 70000);
    HTTPInterface::getInstance()->fileUpload(child, path, kDone);
    ASSERT_EQ(Completions::instance().waitFor(1).size(), 1u);
    // The completion runs on a thread other than the caller's, unlike the one for a missing file,
    // which is made before fileUpload returns.
    EXPECT_NE(Completions::instance().threads()[0], std::this_thread::get_id());
    const ResponseData d = Completions::instance().next();
    EXPECT_TRUE(d.success) << d.error_message;
    EXPECT_EQ(d.tag, kUploadTag);
    EXPECT_EQ(d.error_message, "");
    ASSERT_FALSE(d.upload_file_info.file_name.empty());
    EXPECT_EQ(d.upload_file_info.file_url, sandbox->apiUrl() + "/files/" + d.upload_file_info.file_name);

    const auto records = sandbox->records(kUploadTag);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].method, "POST");
    EXPECT_EQ(records[0].target, "/customers/" + std::to_string(child) + "/upload");
    // Header names are compared without regard to case, as HTTP defines them. The content type is
    // matched by its prefix only, since the boundary parameter follows it. An Expect header must
    // not be sent, as a client that sends one may hold back the body until the server replies.
    bool multipart = false, expect = false;
    for (const auto& h : records[0].headers) {
        if (strcasecmp(h.first.c_str(), "Content-Type") == 0)
            multipart = h.second.rfind("multipart/form-data", 0) == 0;
        if (strcasecmp(h.first.c_str(), "Expect") == 0) expect = true;
    }
    EXPECT_TRUE(multipart);
    EXPECT_FALSE(expect);

    // The stored bytes come back whole from the returned address.
    const std::string back = dir + "back/" + d.upload_file_info.file_name;
    HTTPInterface::getInstance()->fileDownload(d.upload_file_info.file_url, back, kDone);
    const ResponseData got = Completions::instance().next();
    EXPECT_TRUE(got.success) << got.error_message;
    EXPECT_EQ(got.tag, "HTTP_FILE_DOWNLOAD");
    EXPECT_EQ(got.file_path, back);
    // The source is known to hold 70000 bytes, so a download that was never stored, which would
    // read as empty, cannot match it.
    EXPECT_EQ(readFile(back), readFile(path));

    // The profile upload sends the same file but has its own tag, so its request is recorded apart
    // from the one above.
    HTTPInterface::getInstance()->profileUpload(child, path, kDone);
    const ResponseData profile = Completions::instance().next();
    EXPECT_TRUE(profile.success) << profile.error_message;
    EXPECT_EQ(profile.tag, kProfileTag);
    EXPECT_FALSE(profile.upload_file_info.file_url.empty());
    EXPECT_EQ(sandbox->records(kProfileTag).size(), 1u);
}

TEST_F(Transfer, UploadAnswersWithoutFileInformationOrWithARefusal) {
    const std::string path = photo("a.jpg", 1000);
    // Status 200 alone decides success: an empty body, and the garbage one after it, still succeed
    // and merely leave the file information empty.
    sandbox->faultBody(kUploadTag, "empty");
    HTTPInterface::getInstance()->fileUpload(child, path, kDone);
    ResponseData d = Completions::instance().next();
    EXPECT_TRUE(d.success) << d.error_message;
    EXPECT_EQ(d.upload_file_info.file_name, "");
    EXPECT_EQ(d.upload_file_info.file_url, "");

    sandbox->faultBody(kUploadTag, "garbage");
    HTTPInterface::getInstance()->fileUpload(child, path, kDone);
    d = Completions::instance().next();
    EXPECT_TRUE(d.success);
    EXPECT_EQ(d.upload_file_info.file_name, "");

    // Even 201, a success code in HTTP, counts as a refusal here, and the status goes into the
    // error text.
    sandbox->faultStatus(kUploadTag, 201);
    HTTPInterface::getInstance()->fileUpload(child, path, kDone);
    d = Completions::instance().next();
    EXPECT_FALSE(d.success);
    EXPECT_EQ(d.error_message, "error : 201");
    EXPECT_EQ(d.tag, kUploadTag);

    sandbox->faultStatus(kUploadTag, 500);
    HTTPInterface::getInstance()->fileUpload(child, path, kDone);
    d = Completions::instance().next();
    EXPECT_FALSE(d.success);
    EXPECT_EQ(d.error_message, "error : 500");
}

TEST_F(Transfer, AMissingOrEmptyFileIsAnsweredAtOnceWithAnEmptyTag) {
    const std::string empty = dir + "empty.jpg";
    writeFile(empty, "");
    for (const std::string& path : {dir + "missing.jpg", empty}) {
        // Each round clears the store, so that the count of 1 and the first thread id belong to
        // this path and not to the previous one.
        Completions::instance().clear();
        HTTPInterface::getInstance()->fileUpload(child, path, kDone);
        ASSERT_EQ(Completions::instance().count(), 1u) << "completion before fileUpload returned";
        EXPECT_EQ(Completions::instance().threads()[0], std::this_thread::get_id());
        const ResponseData d = Completions::instance().next();
        EXPECT_FALSE(d.success);
        // This failure carries no tag at all, whereas a refusal by the server keeps the upload
        // tag; a receiver cannot tell from the tag which call it answers.
        EXPECT_EQ(d.tag, "");
        EXPECT_EQ(d.error_message, "error : 해당 경로에 파일이 없습니다.");
    }
    // Neither path led to a request: the file is checked before anything is sent.
    EXPECT_TRUE(sandbox->records(kUploadTag).empty());
}

TEST_F(Transfer, OverlappingUploadsKeepTheirOwnAnswers) {
    const int uploads = 4;
    std::vector<std::string> paths;
    // The sizes run from 200000 to 200003. The names are equally long, so the contents follow one
    // pattern and the files differ only in length and name.
    for (int i = 0; i < uploads; ++i) paths.push_back(photo("overlap" + std::to_string(i) + ".jpg", 200000 + i));
    sandbox->faultDelay(kUploadTag, 300, uploads - 1);
    // The uploads are started one after another without waiting for an answer, so that they can
    // overlap; waitFor then collects all four.
    for (const std::string& p : paths) HTTPInterface::getInstance()->fileUpload(child, p, kDone);
    const std::vector<ResponseData> done = Completions::instance().waitFor(uploads);
    ASSERT_EQ(done.size(), static_cast<size_t>(uploads));
    std::vector<std::string> names;
    for (const ResponseData& d : done) {
        EXPECT_TRUE(d.success) << d.error_message;
        names.push_back(d.upload_file_info.file_name);
    }
    for (int i = 0; i < uploads; ++i) {
        const std::string suffix = "overlap" + std::to_string(i) + ".jpg";
        int found = 0;
        // The stored name ends with the name that was sent, so only the ending is compared. The
        // length check comes first because the unsigned subtraction would wrap for a shorter name
        // and compare would throw.
        for (const std::string& n : names)
            found += n.size() >= suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0;
        // Completions may come in any order, so names are counted, not matched by position. If two
        // uploads got the same answer, one name would be found twice and another not at all.
        EXPECT_EQ(found, 1) << suffix;
    }
}

TEST_F(Transfer, DownloadStoresAnErrorPageAndCreatesTheFolder) {
    const std::string target = "/no/such/page.html";
    // The page is fetched directly first, which gives the exact bytes the download must store and
    // confirms that the server really answers 404.
    const SandboxProcess::Reply page = sandbox->get(sandbox->webUrl(), target);
    ASSERT_EQ(page.status, 404);
    ASSERT_FALSE(page.body.empty());

    const std::string path = dir + "deep/er/folder/page.html";
    ASSERT_FALSE(isDirectory(dir + "deep"));
    HTTPInterface::getInstance()->fileDownload(sandbox->webUrl() + target, path, kDone);
    const ResponseData d = Completions::instance().next();
    // Unlike an upload, a download is not judged by the HTTP status: the 404 page is stored and
    // reported as a success.
    EXPECT_TRUE(d.success) << d.error_message;
    EXPECT_EQ(d.tag, "HTTP_FILE_DOWNLOAD");
    EXPECT_EQ(d.file_path, path);
    EXPECT_TRUE(isDirectory(dir + "deep/er/folder"));
    EXPECT_EQ(readFile(path), page.body);
}

TEST_F(Transfer, DownloadFailures) {
    // The first three paths end without a usable file name. The last needs a folder where a
    // regular file already stands, so the folder cannot be created.
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"folder only", dir + "names/"},
        {"dot", dir + "names/."},
        {"dot dot", dir + "names/.."},
        {"folder is a file", dir + "plain-file/x.html"},
    };
    // The array above holds only path strings, so it is enough that this file exists before the
    // loop starts.
    writeFile(dir + "plain-file", "not a folder");
    for (const Case& c : cases) {
        HTTPInterface::getInstance()->fileDownload(sandbox->webUrl() + "/no/such/page.html", c.path, kDone);
        const ResponseData d = Completions::instance().next();
        EXPECT_FALSE(d.success) << c.name;
        EXPECT_EQ(d.tag, "HTTP_FILE_DOWNLOAD") << c.name;
        EXPECT_EQ(d.error_message, "error : 파일이 다운되지 않았습니다.") << c.name;
        EXPECT_EQ(d.file_path, "") << c.name;
    }
}

TEST_F(Transfer, RefusedConnectionsFailWithTheTransportText) {
    // A port that was free a moment ago: nothing listens there.
    const std::string closed = "http://127.0.0.1:1";
    settings::setBaseUrls(settings::Server::Api, {closed, closed});
    // The photo has 10 bytes because an empty file would be refused before a connection is tried.
    HTTPInterface::getInstance()->fileUpload(child, photo("r.jpg", 10), kDone);
    ResponseData d = Completions::instance().next();
    // The address is put back once the completion is in and before the checks. It is otherwise set
    // only once for the suite, so later tests would still aim at the closed port.
    settings::setBaseUrls(settings::Server::Api, {sandbox->apiUrl(), sandbox->apiUrl()});
    EXPECT_FALSE(d.success);
    EXPECT_EQ(d.tag, kUploadTag);
    EXPECT_FALSE(d.error_message.empty());

    HTTPInterface::getInstance()->fileDownload(closed + "/x.jpg", dir + "refused/x.jpg", kDone);
    d = Completions::instance().next();
    EXPECT_FALSE(d.success);
    EXPECT_FALSE(d.error_message.empty());
    // The text must differ from the fixed one given for unusable paths, so that a failed
    // connection can be told from a file that could not be stored.
    EXPECT_NE(d.error_message, "error : 파일이 다운되지 않았습니다.");
}

}  // namespace
