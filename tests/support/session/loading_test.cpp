// Loading over real sockets: what arrives and what is sent. What each failure is called is tested
// in tests/reliability.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/helpers/Loading.h"
#include "tests/helpers/TemporaryFolder.h"

namespace {

namespace faults = emulator::faults;
using emulator::Answer;
using emulator::RawAnswer;

class Loading : public testing::Test {
protected:
    Origin origin;

    void answerWith(Answer answer) { origin.server.script({.path = "/x"}, std::move(answer)); }
    void spoil(emulator::Fault fault) {
        answerWith(emulator::jsonAnswer(200, R"({"login":")" + std::string(4000, 'o') + R"("})"));
        origin.server.fault({.path = "/x"}, std::move(fault));
    }
    Loaded load() { return origin.load(origin.url("/x")); }
};

TEST_F(Loading, DeliversStatusHeadersAndBody) {
    Answer answer = emulator::textAnswer(404, "nothing here");
    answer.headers.add("X-Twice", "one");
    answer.headers.add("x-twice", "two");
    answerWith(answer);
    const Loaded loaded = load();
    EXPECT_FALSE(loaded.error);
    EXPECT_EQ(loaded.data, "nothing here");
    EXPECT_EQ(loaded.status(), 404);
    EXPECT_EQ(loaded.response->valueForHTTPHeaderField("X-TWICE"), "one, two");
    EXPECT_EQ(loaded.response->URL()->absoluteString(), origin.url("/x"));
}

TEST_F(Loading, DeliversAnEmptyBodyAsEmptyData) {
    answerWith(Answer{.status = 204});
    EXPECT_EQ(load().data, "");
}

TEST_F(Loading, SendsWhatGitHubInsistsOnAndWhatItCanDecode) {
    answerWith(Answer{});
    load();
    const auto request = origin.server.requests().at(0);
    EXPECT_TRUE(request.headers.get("User-Agent").value_or("").starts_with("KorvoGitService/"));
    EXPECT_EQ(request.headers.get("Accept-Encoding"), "gzip, deflate, br");
    EXPECT_FALSE(request.headers.get("Cookie"));
}

TEST_F(Loading, PostsTheBodyWithoutExpectingContinue) {
    answerWith(Answer{});
    auto request = requestTo(origin.url("/x"));
    request.setHTTPMethod("POST");
    request.setHTTPBody(std::string(2'000'000, 'b'));
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    EXPECT_EQ(origin.load(request).status(), 200);
    const auto received = origin.server.requests().at(0);
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.body.size(), 2'000'000U);
    EXPECT_FALSE(received.headers.get("Expect"));
    EXPECT_EQ(received.headers.get("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(Loading, KeepsNoConnectionThatIsNotUsedAgain) {
    answerWith(Answer{});
    auto request = requestTo(origin.url("/x"));
    request.setHTTPMethod("POST");
    for (int count = 0; count < 3; ++count) origin.load(request);
    EXPECT_TRUE(origin.server.waitForOpenConnections(0));
}

TEST_F(Loading, SendsAnEmptyPostWithItsLength) {
    answerWith(Answer{});
    auto request = requestTo(origin.url("/x"));
    request.setHTTPMethod("POST");
    EXPECT_EQ(origin.load(request).status(), 200);
    EXPECT_EQ(origin.server.requests().at(0).headers.get("Content-Length"), "0");
}

TEST_F(Loading, SendsAHeaderWithAnEmptyValue) {
    answerWith(Answer{});
    auto request = requestTo(origin.url("/x"));
    request.setValue("", "X-Empty");
    origin.load(request);
    EXPECT_EQ(origin.server.requests().at(0).headers.get("X-Empty"), "");
}

TEST_F(Loading, KeepsDotSegmentsAndEscapesOfThePath) {
    origin.server.script({}, Answer{});
    origin.load(origin.url("/a/../b/./%41%2f?q=%20#f"));
    EXPECT_EQ(origin.server.requests().at(0).target, "/a/../b/./%41%2f?q=%20");
}

TEST_F(Loading, NeverSendsUserInformationOfTheURL) {
    origin.server.script({}, Answer{});
    const auto port = std::to_string(origin.server.httpsPort());
    EXPECT_EQ(origin.load("https://planted:secret@localhost:" + port + "/x").status(), 200);
    const auto request = origin.server.requests().at(0);
    EXPECT_FALSE(request.headers.get("Authorization"));
    EXPECT_EQ(request.authority, "localhost:" + port);
}

TEST_F(Loading, MapsAHostToAnAddressAndKeepsItsName) {
    origin.server.script({}, Answer{});
    EXPECT_EQ(origin.load("https://api.github.com/x").status(), 200);
    const auto request = origin.server.requests().at(0);
    EXPECT_EQ(request.authority, "api.github.com");
    EXPECT_EQ(request.serverName, "api.github.com");
}

TEST_F(Loading, ReusesAConnectionAcrossSessions) {
    answerWith(Answer{});
    load();
    load();
    const auto requests = origin.server.requests();
    EXPECT_EQ(requests.at(0).connection, requests.at(1).connection);
}

TEST_F(Loading, KeepsCookiesWithinASessionOnly) {
    answerWith(Answer{});
    origin.server.fault({.path = "/x"}, faults::setCookie(), 1);
    const auto session = origin.session();
    for (int i = 0; i < 2; ++i) {
        const auto loaded = std::make_shared<Awaited<Loaded>>();
        Origin::task(*session, requestTo(origin.url("/x")), loaded)->resume();
        loaded->first();
    }
    load();
    const auto requests = origin.server.requests();
    EXPECT_FALSE(requests.at(0).headers.get("Cookie"));
    EXPECT_EQ(requests.at(1).headers.get("Cookie"), "emulator=1");
    EXPECT_FALSE(requests.at(2).headers.get("Cookie"));
}

TEST_F(Loading, ShowsOnlyTheFinalAnswersHeaders) {
    spoil(faults::interimAnswers());
    const Loaded loaded = load();
    EXPECT_EQ(loaded.status(), 200);
    EXPECT_FALSE(loaded.response->valueForHTTPHeaderField("Link"));
}

TEST_F(Loading, ReadsALoneCarriageReturnInAHeaderAsABlank) {
    origin.server.script({.path = "/x"},
                         RawAnswer().send("HTTP/1.1 200 OK\r\nX-Field: a\rX-Other: b\r\n\r\n"));
    const Loaded loaded = load();
    ASSERT_TRUE(loaded.response);
    EXPECT_EQ(loaded.response->valueForHTTPHeaderField("X-Field"), "a X-Other: b");
    EXPECT_FALSE(loaded.response->valueForHTTPHeaderField("X-Other"));
}

TEST_F(Loading, JoinsTheLinesOfAFoldedField) {
    const auto folded =
        RawAnswer().send("HTTP/1.1 200 OK\r\nX-Folded: a\r\n \t b \r\n\tc\r\nX-Next: d\r\n\r\n");
    origin.server.script({.path = "/x"}, folded, 1);
    const Loaded loaded = origin.load(origin.url("/x"));
    ASSERT_EQ(loaded.code(), 0);
    EXPECT_EQ(loaded.response->valueForHTTPHeaderField("X-Folded"), "a b c");
    EXPECT_EQ(loaded.response->valueForHTTPHeaderField("X-Next"), "d");
}

// With nothing to fold it to, not even a field of the answer before.
TEST_F(Loading, RefusesAnAnswerThatBeginsWithAFoldedLine) {
    for (int round = 0; round < 5; ++round) {
        Answer answer;
        answer.headers.add("X-Field", std::string(200, 'v'));
        origin.server.script({.path = "/x"}, answer, 1);
        EXPECT_FALSE(load().error);
        const auto folded = RawAnswer().send("HTTP/1.1 200 OK\r\n folded: x\r\nA: b\r\n\r\n");
        origin.server.script({.path = "/x"}, folded, 1);
        EXPECT_EQ(load().code(), RKTError::NSURLErrorBadServerResponse);
    }
}

// Requests that cannot be sent
// -----------------------------------------------------------------------------------------

struct BadRequest {
    const char* name;
    std::optional<std::string> url;
    std::int64_t code;
};
void PrintTo(const BadRequest& bad, std::ostream* out) {
    *out << bad.name;
}

class RequestThatCannotBeSent : public testing::TestWithParam<BadRequest> {};

TEST_P(RequestThatCannotBeSent, FailsThroughItsHandler) {
    const auto& bad = GetParam();
    const auto session = RKTURLSession::sessionWithConfiguration({});
    const auto loaded = std::make_shared<Awaited<Loaded>>();
    Origin::task(*session, RKTURLRequest(bad.url ? RKTURL::URLWithString(*bad.url) : std::nullopt),
                 loaded)
        ->resume();
    const Loaded result = loaded->first();
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->domain(), RKTError::NSURLErrorDomain);
    EXPECT_EQ(result.code(), bad.code);
    EXPECT_FALSE(result.data);
    EXPECT_FALSE(result.error->localizedDescription().empty());
}

INSTANTIATE_TEST_SUITE_P(
    URLs, RequestThatCannotBeSent,
    testing::Values(
        BadRequest{"NoURL", std::nullopt, RKTError::NSURLErrorUnsupportedURL},
        BadRequest{"EmptyURL", "", RKTError::NSURLErrorUnsupportedURL},
        BadRequest{"NoScheme", "//localhost/x", RKTError::NSURLErrorUnsupportedURL},
        BadRequest{"File", "file:///etc/passwd", RKTError::NSURLErrorUnsupportedURL},
        BadRequest{"UnknownScheme", "gopher://localhost/", RKTError::NSURLErrorUnsupportedURL},
        BadRequest{"NoHost", "https:/api/v4/user", RKTError::NSURLErrorBadURL},
        BadRequest{"EmptyHost", "https:///user", RKTError::NSURLErrorBadURL},
        BadRequest{"TooLong", "https://localhost/" + std::string(48'000, 'x'),
                   RKTError::NSURLErrorBadURL},
        BadRequest{"PortTooLarge", "https://localhost:65536/", RKTError::NSURLErrorBadURL}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(Loading, NeverPutsALineEndOfAHeaderOnTheWire) {
    for (const std::string& value :
         {std::string("a\r\nX-Smuggled: 1"), std::string("a\nb"), std::string("a\0b", 3)}) {
        auto request = requestTo(origin.url("/x"));
        request.setValue("Bearer " + value, "Authorization");
        const Loaded loaded = origin.load(request);
        EXPECT_EQ(loaded.code(), RKTError::NSURLErrorBadURL);
        EXPECT_FALSE(loaded.response);
    }
    EXPECT_EQ(origin.server.requestCount(), 0U);
    EXPECT_EQ(origin.server.acceptedConnections(), 0U);
}

// Encodings
// ------------------------------------------------------------------------------------------------------------

TEST_F(Loading, InflatesGzipDeflateAndBrotli) {
    const std::string body(100'000, 'z');
    Answer answer = emulator::jsonAnswer(200, body);
    answer.compressible = true;
    answerWith(answer);
    EXPECT_EQ(load().data, body);
    origin.server.fault({.path = "/x"}, faults::deflateBody(), 1);
    EXPECT_EQ(load().data, body);
    origin.server.fault({.path = "/x"}, faults::brotliBody(), 1);
    EXPECT_EQ(load().data, body);
}

TEST_F(Loading, RefusesABodyBeyondTheLimitBeforeAndAfterDecoding) {
    origin.settings.maximumBodySize = 1000;
    answerWith(emulator::textAnswer(200, std::string(1000, 'a')));
    EXPECT_EQ(load().data->size(), 1000U);
    origin.server.clearScripts();
    answerWith(emulator::textAnswer(200, std::string(1001, 'a')));
    const Loaded plain = load();
    EXPECT_EQ(plain.code(), RKTError::NSURLErrorDataLengthExceedsMaximum);
    EXPECT_FALSE(plain.data);
    EXPECT_EQ(plain.status(), 200);
    origin.settings.maximumBodySize = 4U << 20;
    spoil(faults::gzipBombBody(64));
    EXPECT_EQ(load().code(), RKTError::NSURLErrorDataLengthExceedsMaximum);
}

using E = RKTError;

// Answers that libcurl itself finds nothing wrong with --------------------------------------------

struct RawHead {
    const char* name;
    const char* bytes;
    std::int64_t code;
};
void PrintTo(const RawHead& head, std::ostream* out) {
    *out << head.name;
}

class OddHead : public testing::TestWithParam<RawHead> {};

TEST_P(OddHead, IsAnErrorOrAnAnswerButNeverNeither) {
    Origin origin;
    origin.server.script({.path = "/x"}, RawAnswer().send(GetParam().bytes).close());
    const Loaded loaded = origin.load(origin.url("/x"));
    EXPECT_EQ(loaded.code(), GetParam().code);
    EXPECT_EQ(loaded.error.has_value(), !loaded.data.has_value());
    if (!loaded.error) {
        EXPECT_EQ(loaded.status(), 200);
        EXPECT_EQ(loaded.data, "abc");
        EXPECT_EQ(loaded.response->valueForHTTPHeaderField("X-Final"), "yes");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Heads, OddHead,
    testing::Values(
        RawHead{"EndsAfterTheStatusLine", "HTTP/1.1 200 OK\r\n",
                E::NSURLErrorNetworkConnectionLost},
        RawHead{"EndsInsideAField", "HTTP/1.1 200 OK\r\nContent-Ty",
                E::NSURLErrorNetworkConnectionLost},
        RawHead{"EndsAfterAField", "HTTP/1.1 200 OK\r\nX-Final: yes\r\n",
                E::NSURLErrorNetworkConnectionLost},
        RawHead{"EndsAfterAnInterimAnswer", "HTTP/1.1 103 Early Hints\r\nLink: <x>\r\n\r\n",
                E::NSURLErrorNetworkConnectionLost},
        RawHead{"EndsInsideTheAnswerAfterAnInterimOne",
                "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n",
                E::NSURLErrorNetworkConnectionLost},
        RawHead{"HasAStatusOfFourDigits", "HTTP/1.1 2000 OK\r\nX-Final: yes\r\n\r\nabc",
                E::NSURLErrorBadServerResponse},
        RawHead{"HasAStatusOfTwoDigits", "HTTP/1.1 99 OK\r\nX-Final: yes\r\n\r\nabc",
                E::NSURLErrorBadServerResponse},
        RawHead{"HasAStatusThatBeginsWithZero", "HTTP/1.1 099 OK\r\nX-Final: yes\r\n\r\nabc",
                E::NSURLErrorBadServerResponse},
        RawHead{"HasAVersionThatIsNone", "HTTP/[1.1 200 OK\r\nX-Final: yes\r\n\r\nabc",
                E::NSURLErrorBadServerResponse},
        RawHead{"HasNoReason", "HTTP/1.1 200\r\nX-Final: yes\r\n\r\nabc", 0},
        RawHead{"SwitchesProtocols", "HTTP/1.1 101 Go\r\nUpgrade: x\r\n\r\nabc",
                E::NSURLErrorBadServerResponse},
        RawHead{"HasATrailerNamedLikeAStatusLine",
                "HTTP/1.1 200 OK\r\nX-Final: yes\r\nTransfer-Encoding: chunked\r\n\r\n"
                "3\r\nabc\r\n0\r\nHTTP/evil: 1\r\nX-Final: no\r\n\r\n",
                0},
        RawHead{"HasAFieldNamedLikeAStatusLine",
                "HTTP/1.1 200 OK\r\nX-Final: yes\r\nHTTP/evil: 1\r\nContent-Length: 3\r\n\r\nabc",
                0},
        RawHead{"FoldsAField",
                "HTTP/1.1 200 OK\r\nX-Folded: a\r\n b\r\nX-Final: yes\r\nContent-Length: "
                "3\r\n\r\nabc",
                0}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(Loading, FindsNoHostThatDoesNotExist) {
    const Loaded loaded = origin.load("https://no-such-host.invalid/x?secret=1");
    EXPECT_EQ(loaded.code(), RKTError::NSURLErrorCannotFindHost);
    EXPECT_EQ(std::get<std::string>(
                  loaded.error->userInfo().find(E::NSURLErrorFailingURLStringErrorKey)->second),
              "https://no-such-host.invalid/x");
    EXPECT_TRUE(loaded.error->userInfo().contains(E::RKTUnderlyingCodeKey));
    EXPECT_TRUE(loaded.error->userInfo().contains(E::RKTUnderlyingTextKey));
}

// Host mappings
// --------------------------------------------------------------------------------------------------------

TEST_F(Loading, AMappingWithoutAHostLeadsNobodyElsewhere) {
    origin.settings.hostMappings = {{"", origin.server.httpPort(), "127.0.0.1", 1}};
    origin.server.script({}, Answer{});
    EXPECT_EQ(origin.load(origin.httpURL("/x")).status(), 200);
}

TEST_F(Loading, AMappingWithoutAnAddressLeadsToAnotherPort) {
    origin.settings.hostMappings = {{"127.0.0.1", 1, "", origin.server.httpPort()}};
    origin.server.script({}, Answer{});
    EXPECT_EQ(origin.load("http://127.0.0.1:1/x").status(), 200);
}

// Proxies
// --------------------------------------------------------------------------------------------------------------

TEST_F(Loading, GoesThroughAProxyByTunnel) {
    emulator::ForwardProxy proxy;
    proxy.route("api.github.com:443", origin.server.httpsPort());
    origin.settings.hostMappings.clear();
    origin.settings.proxy = proxy.url();
    origin.server.script({}, Answer{});
    EXPECT_EQ(origin.load("https://api.github.com/x").status(), 200);
    EXPECT_EQ(proxy.requests().at(0).method, "CONNECT");
    EXPECT_FALSE(proxy.requests().at(0).headers.get("Authorization"));
}

TEST_F(Loading, NeverTellsTheProxysPassword) {
    for (const char* proxy :
         {"http://person:planted@127.0.0.1:1", "nonsense://person:planted@127.0.0.1:1",
          "http://person:planted@no such host:1", "http://person:planted@[::1:99"}) {
        origin.settings.proxy = proxy;
        const Loaded loaded = load();
        ASSERT_TRUE(loaded.error) << proxy;
        for (const auto& [key, value] : loaded.error->userInfo()) {
            const auto* text = std::get_if<std::string>(&value);
            EXPECT_TRUE(!text || text->find("planted") == std::string::npos) << *text;
        }
    }
}

// The greeting's answer and, where that offers a way in, the connection's (RFC 1928 sections 3 and
// 6).
TEST_F(Loading, ASOCKSProxyThatRefusesIsAHostThatCannotBeReached) {
    using namespace std::string_literals;
    for (const auto& refusal : {"\x05\xff"s, "\x05\x00\x05\x05\x00\x01\0\0\0\0\0\0"s,
                                "\x05\x00\x05\x02\x00\x01\0\0\0\0\0\0"s}) {
        emulator::Server proxy;
        proxy.disturb(emulator::ConnectionStage::Accepted, RawAnswer().send(refusal).silence());
        origin.settings.hostMappings.clear();
        for (const auto* const scheme : {"socks5", "socks5h"}) {
            origin.settings.proxy = scheme + "://127.0.0.1:"s + std::to_string(proxy.httpPort());
            EXPECT_EQ(origin.load("https://127.0.0.1:1/x").code(),
                      RKTError::NSURLErrorCannotConnectToHost);
        }
        EXPECT_GE(proxy.acceptedConnections(), 2U);
    }
    EXPECT_EQ(origin.server.requestCount(), 0U);
}

TEST_F(Loading, SendsAHeaderOfBlanksWithoutAValue) {
    answerWith(Answer{});
    auto request = requestTo(origin.url("/x"));
    request.setValue(" \t ", "X-Blank");
    origin.load(request);
    EXPECT_EQ(origin.server.requests().at(0).headers.get("X-Blank"), "");
}

TEST_F(Loading, AMissingFileOfAuthoritiesIsNoSecureConnection) {
    origin.settings.certificateAuthorityFile = "/nonexistent/ca.pem";
    EXPECT_EQ(load().code(), RKTError::NSURLErrorSecureConnectionFailed);
    EXPECT_EQ(origin.server.requestCount(), 0U);
}

// Each request would find a kept connection, if it did not tell the files apart.
TEST_F(Loading, HeedsAFileOfAuthoritiesThatIsReplaced) {
    const rkt::tests::TemporaryFolder folder;
    const auto path = folder.path() / "ca.pem";
    const auto put = [&](const std::filesystem::path& file) {
        std::filesystem::copy_file(file, folder.path() / "new.pem");
        std::filesystem::rename(folder.path() / "new.pem", path);
    };
    const emulator::CertificateAuthority other;
    const auto right = origin.server.caFile();
    answerWith(Answer{});
    origin.settings.certificateAuthorityFile = path.string();
    EXPECT_EQ(load().code(), RKTError::NSURLErrorSecureConnectionFailed);
    for (int i = 0; i < 2; ++i) {
        put(other.file());
        EXPECT_EQ(load().code(), RKTError::NSURLErrorServerCertificateHasUnknownRoot);
        put(right);
        EXPECT_EQ(load().status(), 200);
        EXPECT_EQ(load().status(), 200);
    }
    EXPECT_EQ(origin.server.acceptedConnections(), 5U);
    std::filesystem::remove(path);
    EXPECT_EQ(load().code(), RKTError::NSURLErrorSecureConnectionFailed);
}

TEST_F(Loading, TakesNoProxyFromTheEnvironment) {
    emulator::ForwardProxy proxy(emulator::ForwardProxy::Behaviour::Forbid);
    for (const char* name : {"https_proxy", "http_proxy", "all_proxy"})
        setenv(name, proxy.url().c_str(), 1);
    answerWith(Answer{});
    EXPECT_EQ(load().status(), 200);
    EXPECT_EQ(origin.load(origin.httpURL("/x")).status(), 200);
    for (const char* name : {"https_proxy", "http_proxy", "all_proxy"}) unsetenv(name);
    EXPECT_TRUE(proxy.requests().empty());
}

}  // namespace
