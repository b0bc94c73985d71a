// The endpoint table (net/), the facade's completion table (core/), the
// error-code asset and the sandbox's routes describe the same endpoints and
// must agree: every endpoint has one row in each table, its tag finds that
// row, the asset lists its tag under the row's error code, and the sandbox
// has a route for it on the row's server with the row's method and body;
// nothing is in the asset or among the sandbox's client routes without a
// row.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/JsonParser.h"
#include "base/Settings.h"
#include "core/CompletionTable.h"
#include "net/EndpointTable.h"
#include "sandbox/Service.h"

using endpoints::Endpoint;
using endpoints::EndpointRow;

namespace {

// The keys of the error-code asset that belong to the content download,
// not to a request of the server client.
const std::set<std::string> kDownloadKeys = {"inapp", "cdn_access"};

std::string nameOf(std::size_t index) {
    for (const EndpointRow& row : endpoints::endpointTable())
        if (static_cast<std::size_t>(row.endpoint) == index) return row.name;
    return "endpoint #" + std::to_string(index);
}

// The tags the asset must list for a row: its template, or for the version
// check its address under both values of ISDEV with the real service's
// procedure server.
std::vector<std::string> failureKeys(const EndpointRow& row) {
    if (row.tag != endpoints::Tag::FormattedUrl) return {row.urlTemplate};
    std::vector<std::string> keys;
    const bool development = ISDEV.load();
    for (bool dev : {true, false}) {
        ISDEV.store(dev);
        keys.push_back(endpoints::tagOf(row));
    }
    ISDEV.store(development);
    return keys;
}

// The sandbox's names for the table's servers, methods and bodies (a
// download is served by the api server).
const std::map<endpoints::Server, sandbox::ServerKind> kServers = {
    {endpoints::Server::Api, sandbox::ServerKind::Api},
    {endpoints::Server::Web, sandbox::ServerKind::Web},
    {endpoints::Server::Procedure, sandbox::ServerKind::Procedure},
    {endpoints::Server::GivenUrl, sandbox::ServerKind::Api}};
const std::map<endpoints::Method, std::string> kMethods = {{endpoints::Method::Get, "GET"},
                                                           {endpoints::Method::Post, "POST"},
                                                           {endpoints::Method::Put, "PUT"},
                                                           {endpoints::Method::PutOrDelete, "PUT|DELETE"}};
const std::map<endpoints::Body, sandbox::Contract::Body> kBodies = {
    {endpoints::Body::None, sandbox::Contract::Body::None},
    {endpoints::Body::BodilessJson, sandbox::Contract::Body::BodilessJson},
    {endpoints::Body::Json, sandbox::Contract::Body::Json},
    {endpoints::Body::Multipart, sandbox::Contract::Body::Multipart}};

}  // namespace

TEST(EndpointTables, EveryEndpointHasOneRowInEachTableAndItsTagFindsIt) {
    std::map<std::size_t, int> netRows, completionRows;
    for (const EndpointRow& row : endpoints::endpointTable()) netRows[static_cast<std::size_t>(row.endpoint)]++;
    for (const completion::Row& row : completion::table())
        completionRows[static_cast<std::size_t>(row.endpoint)]++;
    for (std::size_t i = 0; i < endpoints::kEndpointCount; ++i) {
        EXPECT_EQ(netRows[i], 1) << nameOf(i) << ": rows in the endpoint table";
        EXPECT_EQ(completionRows[i], 1) << nameOf(i) << ": rows in the completion table";
    }
    ASSERT_EQ(endpoints::endpointTable().size(), endpoints::kEndpointCount);
    ASSERT_EQ(completion::table().size(), endpoints::kEndpointCount);
    // In the order of the enumerators (the dispatcher's fuzz corpus picks
    // tags by their place).
    for (std::size_t i = 0; i < endpoints::kEndpointCount; ++i) {
        EXPECT_EQ(static_cast<std::size_t>(endpoints::endpointTable()[i].endpoint), i) << nameOf(i);
        EXPECT_EQ(static_cast<std::size_t>(completion::table()[i].endpoint), i) << nameOf(i);
    }

    for (const EndpointRow& row : endpoints::endpointTable()) {
        EXPECT_EQ(&endpoints::rowOf(row.endpoint), &row) << row.name;
        // Tags are told apart by their whole text: no two rows share one.
        EXPECT_EQ(endpoints::findEndpoint(endpoints::tagOf(row)), &row) << row.name << ": " << row.urlTemplate;
        const completion::Row* done = completion::find(endpoints::tagOf(row));
        ASSERT_NE(done, nullptr) << row.name;
        EXPECT_EQ(done->endpoint, row.endpoint) << row.name;
        // The unformatted template of the version check is no tag.
        if (row.tag == endpoints::Tag::FormattedUrl) {
            EXPECT_EQ(endpoints::findEndpoint(row.urlTemplate), nullptr);
        }
    }
    EXPECT_EQ(endpoints::findEndpoint(""), nullptr);
    EXPECT_EQ(completion::find(""), nullptr);
}

TEST(EndpointTables, EveryRowHasItsErrorCodeInTheAssetAndTheAssetNoOtherKey) {
    // The real service's base URLs: the version check's keys are its
    // addresses there.
    unsetenv("PARENTS_PROCEDURE_URL");
    settings::setAssetDir(PARENTS_SOURCE_ASSET_DIR);
    JsonParser* parser = JsonParser::getInstance();

    std::set<std::string> rowKeys;
    std::map<int, std::string> codes;
    for (const EndpointRow& row : endpoints::endpointTable()) {
        EXPECT_GT(row.errorCode, 0) << row.name;
        const auto seen = codes.emplace(row.errorCode, row.name);
        EXPECT_TRUE(seen.second) << row.name << " and " << seen.first->second << " share code " << row.errorCode;
        for (const std::string& key : failureKeys(row)) {
            rowKeys.insert(key);
            EXPECT_EQ(parser->getErrorCodeFromJson(key), row.errorCode)
                << row.name << ": the error-code asset lists no code " << row.errorCode << " for \"" << key << "\"";
        }
    }

    const rapidjson::Document asset = parser->getJsonFromResource(JsonParser::ERROR_CODES_ASSET);
    ASSERT_TRUE(asset.IsObject());
    for (auto member = asset.MemberBegin(); member != asset.MemberEnd(); ++member) {
        ASSERT_TRUE(member->value.IsArray()) << member->name.GetString();
        for (const rapidjson::Value& key : member->value.GetArray()) {
            ASSERT_TRUE(key.IsString());
            const std::string text = key.GetString();
            EXPECT_TRUE(rowKeys.count(text) || kDownloadKeys.count(text))
                << "code " << member->name.GetString() << " lists \"" << text << "\", the tag of no endpoint";
        }
    }
}

TEST(EndpointTables, EveryRowHasTheSandboxRouteOfItsServerMethodAndBody) {
    const std::vector<sandbox::Service::Route> routes = sandbox::endpointRoutes();
    std::set<std::string> templates;
    for (const EndpointRow& row : endpoints::endpointTable()) {
        templates.insert(row.urlTemplate);
        std::vector<const sandbox::Service::Route*> found;
        for (const auto& route : routes)
            if (route.tag == row.urlTemplate) found.push_back(&route);
        ASSERT_EQ(found.size(), 1u) << row.name << ": sandbox routes tagged \"" << row.urlTemplate << "\"";
        const sandbox::Service::Route& route = *found.front();
        EXPECT_EQ(route.kind, kServers.at(row.server)) << row.name << ": server";
        EXPECT_EQ(route.method, kMethods.at(row.method)) << row.name << ": method";
        EXPECT_EQ(route.contract.body, kBodies.at(row.body)) << row.name << ": body";
    }
    // The sandbox's routes of the client's requests (their tags are
    // templates) all have a row.
    for (const auto& route : routes) {
        if (route.tag.compare(0, 2, "%s") == 0) {
            EXPECT_TRUE(templates.count(route.tag)) << "sandbox route \"" << route.tag << "\" has no endpoint row";
        }
    }
}
