// Where credentials go when an answer leads elsewhere.

#include "KorvoGitService/RKTGitHubService.h"
#include "tests/helpers/EveryAdapter.h"
#include "tests/helpers/MainThread.h"
#include "tests/helpers/SignIn.h"
#include "tests/security/Planted.h"

namespace {

using emulator::Answer;
using emulator::Request;
using testing::SizeIs;

Answer redirect(unsigned status, const std::string& location) {
    Answer answer{.status = status};
    answer.headers.add("Location", location);
    return answer;
}

/// The whole of it, as it came.
std::string asText(const Request& request) {
    std::string text = request.method + " " + request.target + "\n";
    for (const auto& [name, value] : request.headers) text += name + ": " + value + "\n";
    return text + "\n" + request.body;
}

/// Of the origin's own, and as its proxy's.
void expectNoCredentialsIn(const Request& request) {
    planted::expectNothingTold(asText(request));
    for (const char* name : {"Authorization", "Cookie", "Proxy-Authorization"}) {
        EXPECT_EQ(request.headers.get(name), std::nullopt) << name;
    }
}

/// The hosts below which one is asked, and a port on which nothing of theirs is.
constexpr const char* askedHosts[] = {"localhost", "api.github.com", "gitlab.com",
                                      "api.bitbucket.org", "github.com"};
constexpr std::uint16_t otherPort = 4444;

emulator::ServerOptions withNamesBelow() {
    emulator::ServerOptions options;
    for (const std::string host : askedHosts) options.extraNames.push_back("below." + host);
    return options;
}

/// Leads all that are elsewhere to the same server, which tells them apart by what is asked for.
void mapElsewhere(const Origin& origin) {
    auto settings = RKTNetworkSettings::shared();
    const auto port = origin.server.httpsPort();
    const auto map = [&](const std::string& host, std::uint16_t hostPort) {
        settings.hostMappings.push_back({host, hostPort, "127.0.0.1", port});
    };
    for (const std::string host : askedHosts) {
        map(host, otherPort);
        map("below." + host, 443);
        map("below." + host, port);
    }
    map("ghe.example.com", 443);
    RKTNetworkSettings::setShared(settings);
}

/// Another host, a host below, another port: each an origin of its own.
std::vector<std::string> elsewhereFrom(const std::string& authority) {
    const auto host = authority.substr(0, authority.find(':'));
    return {"ghe.example.com", "below." + authority, host + ":" + std::to_string(otherPort)};
}

class CredentialsAtRedirects : public EveryAdapter {
protected:
    CredentialsAtRedirects() : EveryAdapter(withNamesBelow()) { mapElsewhere(origin); }

    std::shared_ptr<RKTServiceCredentials> credentials() const override {
        return planted::in(EveryAdapter::credentials());
    }
    /// The host and port that the account's service is asked at.
    std::string authority() const {
        const auto url = RKTURL::URLWithString(validationURL(*service()).value()).value();
        const auto port = url.port();
        return url.host().value() + (port ? ":" + std::to_string(*port) : "");
    }
    /// Asks for both with a redirect to elsewhere; what arrived there.
    std::vector<Request> redirectedTo(const std::string& elsewhere, Answer redirect) {
        origin.server.clearScripts();
        origin.server.forgetRequests();
        origin.server.script({.host = elsewhere}, emulator::jsonAnswer(200, "{}"));
        origin.server.script({}, std::move(redirect));
        const auto redirected = outcome();
        EXPECT_EQ(redirected.validation, std::nullopt);
        EXPECT_EQ(redirected.listing->error(), std::nullopt);
        return origin.server.requests({.host = elsewhere});
    }
};

TEST_P(CredentialsAtRedirects, DoNotGoToAnotherOrigin) {
    for (const auto& elsewhere : elsewhereFrom(authority())) {
        for (const unsigned status : {301U, 302U, 303U, 307U, 308U}) {
            SCOPED_TRACE(std::to_string(status) + " to " + elsewhere);
            const auto arrived =
                redirectedTo(elsewhere, redirect(status, "https://" + elsewhere + "/elsewhere"));
            EXPECT_THAT(arrived, SizeIs(2));
            for (const auto& request : arrived) expectNoCredentialsIn(request);
        }
    }
}

TEST_P(CredentialsAtRedirects, DoNotGoOutOfTLS) {
    for (const unsigned status : {301U, 302U, 303U, 307U, 308U}) {
        origin.server.clearScripts();
        origin.server.script({}, redirect(status, origin.httpURL("/elsewhere")));
        expectTransportError(outcome(), RKTError::NSURLErrorBadServerResponse);
    }
    for (const auto& request : origin.server.requests()) EXPECT_TRUE(request.tls);
}

TEST_P(CredentialsAtRedirects, DoNotComeFromTheRedirectItself) {
    const auto arrived = redirectedTo(
        "ghe.example.com", redirect(302, "https://me:planted-password@ghe.example.com/elsewhere"));
    EXPECT_THAT(arrived, SizeIs(2));
    for (const auto& request : arrived) expectNoCredentialsIn(request);
}

TEST_P(CredentialsAtRedirects, AreFollowedByNoCookieToAnotherHost) {
    const auto all = elsewhereFrom(authority());
    for (const std::string& elsewhere : {all[0], all[1]}) {
        auto answer = redirect(302, "https://" + elsewhere + "/elsewhere");
        answer.headers.add("Set-Cookie", "session=planted-cookie; Path=/");
        const auto arrived = redirectedTo(elsewhere, answer);
        EXPECT_THAT(arrived, SizeIs(2));
        for (const auto& request : arrived) expectNoCredentialsIn(request);
    }
}

// RFC 6265 section 8.5: cookies belong to a host, not to a port of it.
TEST_P(CredentialsAtRedirects, MayBeFollowedByACookieToAnotherPortOfTheHost) {
    const auto elsewhere = elsewhereFrom(authority())[2];
    auto answer = redirect(302, "https://" + elsewhere + "/elsewhere");
    answer.headers.add("Set-Cookie", "session=a-cookie; Path=/");
    const auto arrived = redirectedTo(elsewhere, answer);
    EXPECT_THAT(arrived, SizeIs(2));
    for (const auto& request : arrived) {
        EXPECT_EQ(request.headers.get("Cookie"), "session=a-cookie");
        EXPECT_EQ(request.headers.get("Authorization"), std::nullopt);
    }
}

TEST_P(CredentialsAtRedirects, DoNotGoToAProxy) {
    emulator::ForwardProxy proxy(emulator::ForwardProxy::Behaviour::Authenticate);
    proxy.route(authority().find(':') == std::string::npos ? authority() + ":443" : authority(),
                origin.server.httpsPort());
    auto settings = RKTNetworkSettings::shared();
    settings.hostMappings.clear();
    settings.proxy = "http://" + emulator::ForwardProxy::user() + ":" +
                     emulator::ForwardProxy::password() +
                     "@127.0.0.1:" + std::to_string(proxy.port());
    RKTNetworkSettings::setShared(settings);
    outcome();
    EXPECT_FALSE(proxy.requests().empty());
    for (const auto& request : proxy.requests()) {
        EXPECT_EQ(request.method, "CONNECT");
        EXPECT_EQ(request.headers.get("Authorization"), std::nullopt);
        planted::expectNothingTold(asText(request));
    }
    EXPECT_EQ(origin.server.requestCount(), 2U);
    for (const auto& request : origin.server.requests()) {
        EXPECT_EQ(request.headers.get("Proxy-Authorization"), std::nullopt);
    }
}

class CredentialsOverHTTP : public CredentialsAtRedirects {
protected:
    std::shared_ptr<RKTServiceCredentials> credentials() const override {
        auto account = CredentialsAtRedirects::credentials();
        account->setURL(RKTURL::URLWithString(origin.httpURL("")));
        return account;
    }
};

TEST_P(CredentialsOverHTTP, DoNotGoToAnotherSchemeEither) {
    origin.server.script({.also = [](const Request& request) { return request.tls; }},
                         emulator::jsonAnswer(200, "{}"));
    origin.server.script({}, redirect(302, origin.url("/elsewhere")));
    const auto redirected = outcome();
    EXPECT_EQ(redirected.validation, std::nullopt);
    const auto requests = origin.server.requests();
    ASSERT_THAT(requests, SizeIs(4));
    EXPECT_TRUE(requests[0].headers.get("Authorization").has_value());
    EXPECT_TRUE(requests[1].tls && requests[3].tls);
    expectNoCredentialsIn(requests[1]);
    expectNoCredentialsIn(requests[3]);
}

INSTANTIATE_TEST_SUITE_P(, CredentialsAtRedirects, testing::ValuesIn(adaptersUnderTest),
                         adapterName);
INSTANTIATE_TEST_SUITE_P(, CredentialsOverHTTP,
                         testing::Values(adaptersUnderTest[1], adaptersUnderTest[3],
                                         adaptersUnderTest[5]),
                         adapterName);

class TokenRequestAtRedirects : public testing::Test {
protected:
    TokenRequestAtRedirects() : origin(withNamesBelow()) { mapElsewhere(origin); }
    ~TokenRequestAtRedirects() override { RKTMainQueue::setExecutor({}); }

    std::optional<RKTError> update(bool isRefresh) {
        std::optional<std::optional<RKTError>> outcome;
        RKTGitHubService::serviceClass()->updateOAuth2AccessTokenWithCredentials(
            planted::in(filledSignIn()), isRefresh,
            [&](std::optional<RKTError> error) { outcome = std::move(error); });
        EXPECT_TRUE(runMainQueueUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(std::nullopt);
    }
    std::optional<RKTError> updateRedirected(unsigned status, const std::string& elsewhere,
                                             bool isRefresh) {
        origin.server.clearScripts();
        origin.server.forgetRequests();
        origin.server.script({.host = elsewhere}, emulator::jsonAnswer(200, "{}"));
        origin.server.script({}, redirect(status, "https://" + elsewhere + "/elsewhere"));
        return update(isRefresh);
    }

    SharedOrigin origin;
};

TEST_F(TokenRequestAtRedirects, LeavesItsFormBehindWhereItBecomesAGet) {
    for (const auto& elsewhere : elsewhereFrom("github.com")) {
        for (const unsigned status : {301U, 302U, 303U}) {
            EXPECT_EQ(updateRedirected(status, elsewhere, status == 301), std::nullopt);
            const auto arrived = origin.server.requests({.host = elsewhere});
            ASSERT_THAT(arrived, SizeIs(1));
            EXPECT_EQ(arrived[0].method, "GET");
            expectNoCredentialsIn(arrived[0]);
        }
    }
}

TEST_F(TokenRequestAtRedirects, IsNotRepeatedAtAnotherOrigin) {
    for (const auto& elsewhere : elsewhereFrom("github.com")) {
        for (const unsigned status : {307U, 308U}) {
            const auto error = updateRedirected(status, elsewhere, status == 307);
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->domain(), RKTError::NSURLErrorDomain);
            EXPECT_EQ(error->code(), RKTError::NSURLErrorBadServerResponse);
            planted::expectNothingTold(*error);
            EXPECT_EQ(origin.server.requestCount(), 1U);
        }
    }
}

class RequestsOfAnApplication : public testing::Test {
protected:
    RequestsOfAnApplication() : origin(withNamesBelow()) { mapElsewhere(origin); }
    SharedOrigin origin;
};

TEST_F(RequestsOfAnApplication, TakeTheirCookieHeaderToTheSameOriginOnly) {
    for (const auto& elsewhere : elsewhereFrom(origin.authority())) {
        origin.server.clearScripts();
        origin.server.forgetRequests();
        origin.server.script({.path = "/elsewhere"}, Answer{});
        origin.server.script({.path = "/near"},
                             redirect(302, "https://" + elsewhere + "/elsewhere"));
        origin.server.script({}, redirect(302, "/near"));
        auto request = requestTo(origin.url("/"));
        request.setValue("session=planted", "Cookie");
        request.setValue("Bearer planted", "Authorization");
        const auto loaded = std::make_shared<Awaited<Loaded>>();
        Origin::task(*RKTURLSession::sharedSession(), request, loaded)->resume();
        EXPECT_EQ(loaded->first().status(), 200);
        const auto requests = origin.server.requests();
        ASSERT_THAT(requests, SizeIs(3));
        EXPECT_EQ(requests[1].headers.get("Cookie"), "session=planted");
        expectNoCredentialsIn(requests[2]);
    }
}

}  // namespace
