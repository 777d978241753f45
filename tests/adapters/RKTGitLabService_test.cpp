#include "KorvoGitService/RKTGitLabService.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "KorvoGitService/KorvoGitServiceErrors.h"
#include "KorvoGitService/RKTException.h"
#include "tests/helpers/Adapters.h"

namespace {

using nlohmann::json;
using testing::Contains;
using testing::ElementsAre;
using testing::IsSupersetOf;
using testing::Key;
using testing::Not;
using testing::Optional;
using testing::Pair;
using testing::ThrowsMessage;

const RKTServiceClass& adapterClass() {
    return *RKTGitLabService::serviceClass();
}

std::shared_ptr<RKTService> serviceAt(const std::optional<std::string>& url,
                                      const char* serviceType = "GitLabSelfHosted") {
    return serviceWith(credentialsFor(serviceType, url, "u", "t"));
}

std::map<std::string, std::string> queryOf(
    const std::shared_ptr<const RKTRepositoriesRequest>& request) {
    return listingQuery(serviceAt("https://gitlab.com"), request);
}

TEST(RKTGitLabServiceClass, ServesBothTypes) {
    for (const char* serviceType : {"GitLab", "GitLabSelfHosted"}) {
        EXPECT_EQ(RKTService::classForServiceType(serviceType), &adapterClass());
        EXPECT_TRUE(isOfClass<RKTGitLabService>(*serviceAt(std::nullopt, serviceType)));
    }
}

TEST(RKTGitLabServiceClass, NamesItsTypesForPeople) {
    EXPECT_THAT(adapterClass().localizedNameForServiceType("GitLab"),
                Optional(std::string("GitLab.com")));
    EXPECT_THAT(adapterClass().localizedNameForServiceType("GitLabSelfHosted"),
                Optional(std::string("GitLab self-hosted")));
    EXPECT_EQ(adapterClass().localizedNameForServiceType("GitHub"), std::nullopt);
}

TEST(RKTGitLabServiceClass, HasADefaultAddressForTheHostedServiceOnly) {
    EXPECT_EQ(text(adapterClass().defaultURLForServiceType("GitLab")), "https://gitlab.com");
    EXPECT_EQ(adapterClass().defaultURLForServiceType("GitLabSelfHosted"), std::nullopt);
    EXPECT_EQ(adapterClass().defaultURLForServiceType("gitlab"), std::nullopt);
}

TEST(RKTGitLabServiceClass, NeedsAnAddressForOwnServersOnly) {
    EXPECT_FALSE(adapterClass().requiresCustomURLForServiceType("GitLab"));
    EXPECT_TRUE(adapterClass().requiresCustomURLForServiceType("GitLabSelfHosted"));
    EXPECT_FALSE(adapterClass().requiresCustomURLForServiceType("other"));
}

TEST(RKTGitLabServiceClass, TakesTokensAndHelpsWithThem) {
    for (const char* serviceType : {"GitLab", "GitLabSelfHosted", "other"}) {
        EXPECT_THAT(adapterClass().supportedCredentialTypesForServiceType(serviceType),
                    ElementsAre("Token"));
        EXPECT_EQ(text(adapterClass().personalAccessTokenHelpURLForServiceType(serviceType)),
                  "https://docs.gitlab.com/user/profile/personal_access_tokens/");
    }
}

TEST(RKTGitLabServiceClass, HasNoEndpointsForSigningIn) {
    const RKTServiceCredentials credentials("GitLab", "OAuth2");
    EXPECT_THAT([&] { adapterClass().OAuth2AuthorizeURLForCredentials(credentials); },
                ThrowsMessage<RKTInvalidArgumentException>(
                    "OAuth2AuthorizeEndpointForCredentials: must be overridden by subclasses."));
    EXPECT_THAT([&] { adapterClass().OAuth2AccessTokenEndpointForCredentials(credentials); },
                ThrowsMessage<RKTInvalidArgumentException>(
                    "OAuth2AccessTokenEndpointForCredentials: must be overridden by subclasses."));
    EXPECT_EQ(adapterClass().OAuth2AuthorizeAdditionalParamtersForCredentials(credentials),
              std::nullopt);
}

TEST(RKTGitLabService, GoesToTheAccountsAddressForBothTypes) {
    for (const char* serviceType : {"GitLab", "GitLabSelfHosted"}) {
        EXPECT_EQ(validationURL(*serviceAt("https://git.example.com", serviceType)),
                  "https://git.example.com/api/v4/user");
        EXPECT_EQ(listingURL(*serviceAt("https://git.example.com", serviceType)),
                  "https://git.example.com/api/v4/projects?min_access_level=10");
    }
}

TEST(RKTGitLabService, KeepsTheAddresssSchemeAndPort) {
    EXPECT_EQ(validationURL(*serviceAt("http://git.example.com:8080")),
              "http://git.example.com:8080/api/v4/user");
}

TEST(RKTGitLabService, GoesByHTTPSWhenTheAddressHasNoScheme) {
    EXPECT_EQ(validationURL(*serviceAt("//git.example.com:8443/x")),
              "https://git.example.com:8443/api/v4/user");
}

TEST(RKTGitLabService, DropsTheRestOfTheAddress) {
    EXPECT_EQ(validationURL(*serviceAt("https://user:secret@git.example.com/sub/path?a=b#c")),
              "https://git.example.com/api/v4/user");
}

TEST(RKTGitLabService, KeepsTheBracketsOfAnIPv6Address) {
    EXPECT_EQ(validationURL(*serviceAt("https://[::1]:8443/x")), "https://[::1]:8443/api/v4/user");
}

// As people write it: "%41" is the interface, no "A".
TEST(RKTGitLabService, TakesAZoneThatIsNotEncoded) {
    EXPECT_EQ(validationURL(*serviceAt("https://[fe80::1%41]/")),
              "https://[fe80::1%2541]/api/v4/user");
}

TEST(RKTGitLabService, HasNoHostToFallBackOn) {
    for (const char* serviceType : {"GitLab", "GitLabSelfHosted"}) {
        EXPECT_EQ(validationURL(*serviceAt(std::nullopt, serviceType)), "https:/api/v4/user");
    }
}

TEST(RKTGitLabService, SortsByWhatTheServiceKnows) {
    const auto orderOf = [](std::uint64_t sortKey) { return queryOf(sortedBy(sortKey)); };
    EXPECT_THAT(orderOf(0), Not(Contains(Key("order_by"))));
    EXPECT_THAT(orderOf(1), Contains(Pair("order_by", "id")));
    EXPECT_THAT(orderOf(2), Contains(Pair("order_by", "name")));
    EXPECT_THAT(orderOf(3), Contains(Pair("order_by", "created_at")));
    EXPECT_THAT(orderOf(4), Contains(Pair("order_by", "updated_at")));
    EXPECT_THAT(orderOf(6), Not(Contains(Key("order_by"))));
    EXPECT_THAT(orderOf(UINT64_MAX), Not(Contains(Key("order_by"))));
}

TEST(RKTGitLabService, SortsByLastActivityWithTheValueThatItAlwaysSent) {
    EXPECT_THAT(queryOf(sortedBy(RKTServiceSortKeyLastActivity)),
                Contains(Pair("order_by", "last_activity_date")));
}

TEST(RKTGitLabService, SendsADirectionWithOrWithoutASortKey) {
    EXPECT_THAT(queryOf(sortedBy(1, 1)),
                IsSupersetOf({Pair("order_by", "id"), Pair("sort", "asc")}));
    EXPECT_THAT(queryOf(sortedBy(0, 2)),
                ElementsAre(Pair("min_access_level", "10"), Pair("sort", "desc")));
    EXPECT_THAT(queryOf(sortedBy(2, 3)), Not(Contains(Key("sort"))));
}

TEST(RKTGitLabService, FiltersArchivedProjectsByState) {
    EXPECT_THAT(queryOf(withState("open")), Contains(Pair("archived", "false")));
    EXPECT_THAT(queryOf(withState("closed")), Contains(Pair("archived", "true")));
    EXPECT_THAT(queryOf(withState("Open")), Not(Contains(Key("archived"))));
    EXPECT_THAT(queryOf(nullptr), Not(Contains(Key("archived"))));
}

TEST(RKTGitLabService, FiltersByKnownVisibilities) {
    for (const char* visibility : {"public", "private", "internal"}) {
        EXPECT_THAT(queryOf(withVisibility(visibility)), Contains(Pair("visibility", visibility)));
    }
    EXPECT_THAT(queryOf(withVisibility("secret")), Not(Contains(Key("visibility"))));
}

TEST(RKTGitLabService, AlwaysAsksForTheLowestAccessLevelAndForNothingElse) {
    EXPECT_THAT(queryOf(nullptr), ElementsAre(Pair("min_access_level", "10")));
    EXPECT_THAT(queryOf(pageOf(3, 50)), ElementsAre(Pair("min_access_level", "10"),
                                                    Pair("page", "3"), Pair("per_page", "50")));
}

class RKTGitLabServiceOnline : public AdapterTest {
protected:
    using AdapterTest::AdapterTest;
    std::shared_ptr<RKTServiceCredentials> credentials() const override {
        return credentialsFor("GitLab", "https://gitlab.com", std::nullopt, "demo-token-octavia");
    }
    json repository(const std::string& body) {
        return propertiesOf(*listed(emulator::jsonAnswer(200, "[" + body + "]"))->results()->at(0));
    }
};

TEST_F(RKTGitLabServiceOnline, AcceptsAGoodToken) {
    EXPECT_EQ(validate(*service()), std::nullopt);
    EXPECT_TRUE(lastRequest().tls);
    EXPECT_EQ(lastRequest().method, "GET");
    EXPECT_EQ(lastRequest().authority, "gitlab.com");
    EXPECT_EQ(lastRequest().target, "/api/v4/user");
    EXPECT_THAT(lastRequest().headers.get("Accept"), Optional(std::string("application/json")));
}

TEST_F(RKTGitLabServiceOnline, ReachesAnOwnServer) {
    const auto own = serviceWith(
        credentialsFor("GitLabSelfHosted", origin.url("/sub"), std::nullopt, "demo-token-octavia"));
    EXPECT_EQ(validate(*own), std::nullopt);
    EXPECT_EQ(lastRequest().authority, origin.authority());
    EXPECT_EQ(list(*own)->error(), std::nullopt);
}

TEST_F(RKTGitLabServiceOnline, SendsEveryCredentialTypeAsABearerToken) {
    for (const char* type : {"Token", "OAuth2", "Basic", "other"}) {
        EXPECT_THAT(authorization(type, "u", "t"), Optional(std::string("Bearer t"))) << type;
    }
}

TEST_F(RKTGitLabServiceOnline, SendsThePlaceholderOfAMissingToken) {
    EXPECT_THAT(authorization("Token", "u", std::nullopt), Optional(std::string("Bearer (null)")));
}

TEST_F(RKTGitLabServiceOnline, FailsWithoutAnAddressAsARequestWithoutHost) {
    const auto error = validate(*serviceAt(std::nullopt, "GitLab"));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain(), RKTError::NSURLErrorDomain);
    EXPECT_EQ(error->code(), RKTError::NSURLErrorBadURL);
    EXPECT_EQ(list(*serviceAt(std::nullopt))->error()->code(), RKTError::NSURLErrorBadURL);
}

TEST_F(RKTGitLabServiceOnline, TakesASuccessWithoutBodyForTheParsersError) {
    for (const unsigned status : {200U, 204U}) {
        const auto error = validated({.status = status, .headers = {}});
        ASSERT_TRUE(error.has_value()) << status;
        EXPECT_EQ(error->domain(), RKTError::NSCocoaErrorDomain);
        EXPECT_EQ(error->code(), RKTError::NSPropertyListReadCorruptError);
    }
}

TEST_F(RKTGitLabServiceOnline, ReportsAnErrorPageByItsStatus) {
    const auto error = validated(emulator::textAnswer(500, "<html>Oops</html>"));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain(), RKTKorvoGitServiceErrorDomain);
    EXPECT_EQ(error->code(), 500);
    EXPECT_EQ(error->localizedDescription(), "Internal Server Error");
    EXPECT_EQ(error->localizedRecoverySuggestion(), std::nullopt);
}

TEST_F(RKTGitLabServiceOnline, PassesTheMessageOfARefusalOn) {
    const auto error = validated(emulator::jsonAnswer(401, R"({"message":"x"})"));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code(), RKTServiceErrorUnauthorized);
    EXPECT_THAT(error->localizedRecoverySuggestion(), Optional(std::string("x")));
}

TEST_F(RKTGitLabServiceOnline, HasNoSuggestionWhenThereIsNoMessageText) {
    for (const char* body : {"[]", R"(["message"])", R"({"message":{"name":["taken"]}})", "",
                             R"({"error":"insufficient_scope"})", R"("message")"}) {
        const auto error = validated(emulator::jsonAnswer(403, body));
        ASSERT_TRUE(error.has_value()) << body;
        EXPECT_EQ(error->code(), 403) << body;
        EXPECT_EQ(error->localizedRecoverySuggestion(), std::nullopt) << body;
    }
}

TEST_F(RKTGitLabServiceOnline, ReportsLimitsByTheirStatusWhateverTheText) {
    for (const char* account : {"limited", "hasty"}) {
        const auto limited = credentials();
        limited->setToken(std::string("demo-token-") + account);
        const auto error = list(*serviceWith(limited))->error();
        ASSERT_TRUE(error.has_value()) << account;
        EXPECT_EQ(error->code(), 429) << account;
        EXPECT_EQ(error->localizedDescription(), "Too Many Requests") << account;
    }
}

TEST_F(RKTGitLabServiceOnline, ListsTheUsersProjectsPageByPage) {
    const auto service = this->service();
    const auto request = sortedBy(RKTServiceSortKeyIdentifier, 1);
    request->setCountPerPage(50);
    std::set<std::string> identifiers;
    for (int page = 1; page <= 3; ++page) {
        request->setPage(page);
        const auto result = list(*service, request);
        ASSERT_EQ(result->error(), std::nullopt);
        EXPECT_THAT(result->page(), Optional(RKTNumber(page)));
        EXPECT_THAT(result->totalNumberOfPages(), Optional(RKTNumber(3)));
        EXPECT_EQ(result->linkRelations()->contains("next"), page < 3);
        for (const auto& repository : resultsOf(*result)) {
            identifiers.insert(repository->identifier()->description());
        }
    }
    EXPECT_EQ(identifiers.size(),
              origin.server.accounts().withLogin("octavia")->repositories.size());
}

TEST_F(RKTGitLabServiceOnline, DoesNotListProjectsOfOthersThoughTheyArePublic) {
    const auto nobody = credentials();
    nobody->setToken("demo-token-bare");
    EXPECT_THAT(list(*serviceWith(nobody))->results(), Optional(RKTServiceArrayResult::Results()));
}

TEST_F(RKTGitLabServiceOnline, HasATotalOfZeroWhenTheServiceDoesNotCount) {
    const auto uncounted = credentials();
    uncounted->setToken("demo-token-uncounted");
    const auto result = list(*serviceWith(uncounted));
    EXPECT_TRUE(result->linkRelations()->contains("next"));
    EXPECT_THAT(result->totalNumberOfPages(), Optional(RKTNumber(0)));
    EXPECT_THAT(result->page(), Optional(RKTNumber(1)));
}

TEST_F(RKTGitLabServiceOnline, FiltersAndSortsByLastActivity) {
    const auto request = sortedBy(RKTServiceSortKeyLastActivity, 2);
    request->setState("closed");
    request->setVisibility("private");
    const auto result = list(*service(), request);
    ASSERT_EQ(result->error(), std::nullopt);
    ASSERT_FALSE(result->results()->empty());
    for (const auto& repository : resultsOf(*result)) {
        EXPECT_THAT(repository->state(), Optional(std::string("closed")));
        EXPECT_THAT(repository->visibility(), Optional(std::string("private")));
    }
}

class RKTGitLabServiceAtAStrictServer : public RKTGitLabServiceOnline {
protected:
    RKTGitLabServiceAtAStrictServer() : RKTGitLabServiceOnline(options()) {}
    static emulator::ServerOptions options() {
        emulator::ServerOptions options;
        options.strict = true;
        return options;
    }
};

TEST_F(RKTGitLabServiceAtAStrictServer, ReportsThatItCannotSortByLastActivity) {
    const auto result = list(*service(), sortedBy(RKTServiceSortKeyLastActivity));
    ASSERT_TRUE(result->error().has_value());
    EXPECT_EQ(result->error()->code(), 400);
    EXPECT_EQ(result->results(), std::nullopt);
    EXPECT_EQ(list(*service(), sortedBy(RKTServiceSortKeyUpdated))->error(), std::nullopt);
}

TEST_F(RKTGitLabServiceOnline, MapsAProject) {
    EXPECT_EQ(repository(R"({
        "id": 4, "name": "Diaspora Client", "name_with_namespace": "Diaspora / Diaspora Client",
        "description": "About", "path": "diaspora-client",
        "path_with_namespace": "diaspora/diaspora-client", "archived": true,
        "namespace": {"id": 3, "name": "Diaspora", "path": "diaspora", "full_path": "x"},
        "visibility": "internal", "forks_count": 0, "star_count": 7, "default_branch": "main",
        "web_url": "https://gitlab.com/diaspora/diaspora-client",
        "ssh_url_to_repo": "git@gitlab.com:diaspora/diaspora-client.git",
        "http_url_to_repo": "https://gitlab.com/diaspora/diaspora-client.git",
        "avatar_url": "https://gitlab.com/a.png", "forked_from_project": {"id": 1}, "fork": true})"),
              R"({
        "identifier": 4, "name": "Diaspora Client", "fullName": "Diaspora / Diaspora Client",
        "descriptiveText": "About", "path": "diaspora-client",
        "fullPath": "diaspora/diaspora-client", "ownerIdentifier": 3, "ownerName": "Diaspora",
        "state": "closed", "visibility": "internal", "numberOfForks": 0, "numberOfStars": 7,
        "webURL": "https://gitlab.com/diaspora/diaspora-client",
        "SSHRepositoryURL": "ssh://git@gitlab.com/diaspora/diaspora-client.git",
        "HTTPSRepositoryURL": "https://gitlab.com/diaspora/diaspora-client.git",
        "defaultBranchName": "main"})"_json);
}

TEST_F(RKTGitLabServiceOnline, TakesAddressesOfPageAndDownloadAsTheyStand) {
    const auto found =
        repository(R"({"web_url": "group/page", "http_url_to_repo": "git@host:g/p.git"})");
    EXPECT_EQ(found.at("webURL"), "group/page");
    EXPECT_EQ(found.at("HTTPSRepositoryURL"), "git@host:g/p.git");
}

TEST_F(RKTGitLabServiceOnline, KnowsOnlyStateAndVisibilityOfAProjectWithoutMembers) {
    EXPECT_EQ(repository("{}"), R"({"state": "open", "visibility": "private"})"_json);
    EXPECT_EQ(repository(R"({"visibility": "secret", "archived": false})"),
              R"({"state": "open", "visibility": "private"})"_json);
    EXPECT_EQ(repository(R"({"visibility": "public"})").at("visibility"), "public");
}

}  // namespace
