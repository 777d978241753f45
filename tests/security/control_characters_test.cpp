// Control characters in whatever a caller fills in: none reaches the wire as it is.

#include <algorithm>
#include <functional>

#include "KorvoGitService/RKTGitHubService.h"
#include "tests/helpers/EveryAdapter.h"
#include "tests/helpers/MainThread.h"
#include "tests/helpers/SignIn.h"
#include "tests/security/Planted.h"

namespace {

using emulator::Request;
using testing::SizeIs;

/// Each of them in a text that would be a header line of its own, were it sent as it is.
std::vector<std::string> hostileTexts() {
    std::vector<std::string> texts = {"a\r\nX-Planted: 1", "a\r\n\r\nGET /planted HTTP/1.1\r\n\r\n",
                                      "a\nX-Planted: 1", "\r\n", "a\r\n b"};
    for (char c = 0; c < 0x20; ++c) texts.push_back(std::string("a") + c + "X-Planted: 1");
    texts.emplace_back("a\x7fX-Planted: 1");
    return texts;
}

bool isControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

bool isFreeOfControls(const std::string& text) {
    return std::ranges::none_of(text, isControl);
}

void expectIntact(const Request& request) {
    EXPECT_TRUE(isFreeOfControls(request.method + request.target));
    for (const auto& [name, value] : request.headers) {
        EXPECT_TRUE(isFreeOfControls(name)) << name;
        // A tab may stand in a field's value (RFC 9110 section 5.5).
        EXPECT_TRUE(std::ranges::none_of(value, [](char c) { return isControl(c) && c != '\t'; }));
    }
    EXPECT_TRUE(isFreeOfControls(request.body));
    EXPECT_EQ(request.headers.get("X-Planted"), std::nullopt);
    EXPECT_NE(request.path, "/planted");
}

class ControlCharacters : public EveryAdapter {
protected:
    /// Asks with that record; what came of it.
    void ask(const std::shared_ptr<RKTServiceCredentials>& account,
             const std::shared_ptr<const RKTRepositoriesRequest>& request = nullptr) {
        const auto service = serviceWith(account);
        for (const auto& error : {validate(*service), list(*service, request)->error()}) {
            if (!error || error->domain() != RKTError::NSURLErrorDomain) continue;
            EXPECT_EQ(error->code(), RKTError::NSURLErrorBadURL);
            ++refused_;
        }
    }
    void expectIntactRequests(std::size_t asked) const {
        EXPECT_EQ(origin.server.requestCount() + refused_, asked);
        for (const auto& request : origin.server.requests()) expectIntact(request);
    }

private:
    std::size_t refused_ = 0;
};

TEST_P(ControlCharacters, OfUserAndTokenNeverReachTheWire) {
    origin.server.script({}, emulator::jsonAnswer(200, "{}"));
    std::size_t asked = 0;
    for (const char* type : {"Token", "OAuth2", "Basic"}) {
        for (const auto& text : hostileTexts()) {
            const auto account = credentials();
            account->setCredentialType(type);
            account->setUser(text);
            ask(account);
            account->setUser("octavia");
            account->setToken(text);
            ask(account);
            asked += 4;
        }
    }
    expectIntactRequests(asked);
}

TEST_P(ControlCharacters, OfARequestNeverReachTheWire) {
    origin.server.script({}, emulator::jsonAnswer(200, "{}"));
    std::size_t asked = 0;
    for (const auto& text : hostileTexts()) {
        ask(credentials(), withState(text.c_str()));
        ask(credentials(), withVisibility(text.c_str()));
        asked += 4;
    }
    expectIntactRequests(asked);
}

TEST(ControlCharactersOfAnAddress, MakeItNoURL) {
    for (const auto& text : hostileTexts()) {
        EXPECT_EQ(RKTURL::URLWithString("https://localhost/" + text), std::nullopt);
        EXPECT_EQ(RKTURL::URLWithString("https://" + text + "@localhost/"), std::nullopt);
    }
}

TEST_P(ControlCharacters, ThatAreEncodedInAURLStaySo) {
    origin.server.script({}, emulator::jsonAnswer(200, "{}"));
    const std::string port = std::to_string(origin.server.httpsPort());
    for (const std::string& address :
         {"https://localhost:" + port + "/%0D%0AX-Planted:%201?%0D%0AX-Planted:%201#%0D%0A",
          "https://a%0D%0Ab:c%0D%0Ad@localhost:" + port + "/",
          "https://localhost%0D%0AX-Planted:" + port + "/",
          "https://localhost%00.example.com:" + port + "/"}) {
        const auto account = credentials();
        account->setURL(RKTURL::URLWithString(address));
        const auto service = serviceWith(account);
        validate(*service);
        list(*service);
    }
    EXPECT_THAT(origin.server.requests(), testing::Not(testing::IsEmpty()));
    for (const auto& request : origin.server.requests()) {
        expectIntact(request);
        EXPECT_TRUE(request.host() == "localhost" || !GetParam().isSelfHosted ||
                    request.host() == "api.github.com");
    }
}

INSTANTIATE_TEST_SUITE_P(, ControlCharacters, testing::ValuesIn(adaptersUnderTest), adapterName);

class ControlCharactersOfASignIn : public testing::Test {
protected:
    ~ControlCharactersOfASignIn() override { RKTMainQueue::setExecutor({}); }

    static std::optional<RKTError> update(const std::shared_ptr<RKTServiceCredentials>& credentials,
                                          bool isRefresh) {
        std::optional<std::optional<RKTError>> outcome;
        RKTGitHubService::serviceClass()->updateOAuth2AccessTokenWithCredentials(
            credentials, isRefresh,
            [&](std::optional<RKTError> error) { outcome = std::move(error); });
        EXPECT_TRUE(runMainQueueUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(std::nullopt);
    }

    using Fill = std::function<void(RKTServiceCredentials&, const std::string&)>;
    static std::vector<Fill> fields() {
        return {[](auto& c, auto& text) { c.setOAuthClientID(text); },
                [](auto& c, auto& text) { c.setOAuthClientSecret(text); },
                [](auto& c, auto& text) { c.setOAuthCode(text); },
                [](auto& c, auto& text) { c.setOAuthState(text); },
                [](auto& c, auto& text) { c.setOAuthScopes({{text, text}}); },
                [](auto& c, auto& text) { c.setUser(text); },
                [](auto& c, auto& text) { c.setOAuthRedirectURL(RKTURL::URLWithString(text)); }};
    }

    SharedOrigin origin;
};

TEST_F(ControlCharactersOfASignIn, AreEncodedInTheForm) {
    origin.server.script({}, emulator::jsonAnswer(200, "{}"));
    for (const auto& fill : fields()) {
        for (const auto& text : hostileTexts()) {
            const auto credentials = filledSignIn();
            fill(*credentials, text);
            EXPECT_EQ(update(credentials, false), std::nullopt);
            fill(*credentials, text);
            EXPECT_EQ(update(credentials, true), std::nullopt);
        }
    }
    const auto requests = origin.server.requests();
    EXPECT_THAT(requests, SizeIs(2 * fields().size() * hostileTexts().size()));
    for (const auto& request : requests) expectIntact(request);
}

TEST_F(ControlCharactersOfASignIn, AreEncodedInTheAuthorizeURL) {
    for (const auto& fill : fields()) {
        for (const auto& text : hostileTexts()) {
            const auto credentials = filledSignIn();
            fill(*credentials, text);
            const auto url =
                RKTGitHubService::serviceClass()->OAuth2AuthorizeURLForCredentials(*credentials);
            ASSERT_TRUE(url.has_value());
            EXPECT_TRUE(isFreeOfControls(url->absoluteString()));
        }
    }
}

TEST_F(ControlCharactersOfASignIn, OfACodeThatARedirectBroughtAreEncodedInTheForm) {
    origin.server.script({}, emulator::jsonAnswer(200, "{}"));
    const auto credentials = filledSignIn();
    std::optional<RKTError> error;
    ASSERT_TRUE(RKTGitHubService::serviceClass()->updateCredentials(
        *credentials,
        RKTURL::URLWithString("myapp://oauth/callback?state=a-state&code=a%0D%0AX-Planted:%201")
            .value(),
        &error));
    EXPECT_EQ(credentials->OAuthCode(), "a\r\nX-Planted: 1");
    EXPECT_EQ(update(credentials, false), std::nullopt);
    ASSERT_THAT(origin.server.requests(), SizeIs(1));
    expectIntact(origin.server.requests()[0]);
}

class ControlCharactersOfAnApplication : public testing::Test {
protected:
    Origin origin;
};

TEST_F(ControlCharactersOfAnApplication, MakeARequestUnsendable) {
    origin.server.script({}, emulator::Answer{});
    for (const auto& text : hostileTexts()) {
        if (text.find('\t') != std::string::npos) continue;
        auto request = requestTo(origin.url("/"));
        request.setValue(text, "X-Value");
        EXPECT_EQ(origin.load(request).code(), RKTError::NSURLErrorBadURL);
        request = requestTo(origin.url("/"));
        request.setValue("value", text);
        EXPECT_EQ(origin.load(request).code(), RKTError::NSURLErrorBadURL);
        request = requestTo(origin.url("/"));
        request.setHTTPMethod(text);
        EXPECT_EQ(origin.load(request).code(), RKTError::NSURLErrorBadURL);
    }
    EXPECT_EQ(origin.server.acceptedConnections(), 0U);
}

TEST_F(ControlCharactersOfAnApplication, OfAProxysAccountNeverReachTheProxy) {
    const emulator::ForwardProxy proxy;
    origin.server.script({}, emulator::Answer{});
    const auto loadAs = [&](const std::string& account) {
        origin.settings.proxy = "http://" + account + "@127.0.0.1:" + std::to_string(proxy.port());
        return origin.load(origin.url("/"));
    };
    for (const char* account :
         {"us\r\ner:pass", "user:pass\r\nX-Planted: 1", "us%0D%0AX-Planted:pass", "us%0Aer",
          "user:pass%0D%0AX-Planted:%201", "user:pa%00ss"}) {
        EXPECT_TRUE(loadAs(account).error) << account;
    }
    EXPECT_TRUE(proxy.requests().empty());
    EXPECT_EQ(origin.server.requestCount(), 0U);
    EXPECT_EQ(loadAs("user:pass%20").status(), 200);
    EXPECT_THAT(proxy.requests(), SizeIs(1));
}

}  // namespace
