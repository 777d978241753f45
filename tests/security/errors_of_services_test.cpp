// What the errors of services say when the account's secrets are planted.

#include <algorithm>

#include "KorvoGitService/KorvoGitServiceErrors.h"
#include "tests/helpers/EveryAdapter.h"
#include "tests/security/Planted.h"

namespace {

namespace faults = emulator::faults;
using emulator::Answer;
using emulator::Request;
using testing::HasSubstr;
using testing::Optional;

class ErrorsOfServices : public EveryAdapter {
protected:
    ErrorsOfServices() {
        auto settings = RKTNetworkSettings::shared();
        settings.timeoutIntervalForRequest = std::chrono::milliseconds(100);
        settings.maximumBodySize = std::size_t{1} << 20;
        RKTNetworkSettings::setShared(settings);
    }

    std::shared_ptr<RKTServiceCredentials> credentials() const override {
        return planted::in(EveryAdapter::credentials());
    }
    /// The same with another address.
    std::shared_ptr<RKTService> serviceAt(const std::string& url) const {
        const auto changed = credentials();
        changed->setURL(RKTURL::URLWithString(url));
        return serviceWith(changed);
    }
    static void changeSettings(const std::function<void(RKTNetworkSettings&)>& change) {
        auto settings = RKTNetworkSettings::shared();
        change(settings);
        RKTNetworkSettings::setShared(settings);
    }

    /// For answers that must be read, however busy the machine is.
    static void takeTheUsualTime() {
        changeSettings([](auto& settings) {
            settings.timeoutIntervalForRequest = RKTNetworkSettings().timeoutIntervalForRequest;
        });
    }

    /// Both operations failed, and tell nothing; they are left to be looked at further.
    static void expectFailedSilently(const Outcome& outcome) {
        for (const auto& error : {outcome.validation, outcome.listing->error()}) {
            ASSERT_TRUE(error.has_value());
            planted::expectNothingTold(*error);
        }
    }
    void expectFailuresSilently() { expectFailedSilently(outcome()); }

    /// What was sent, in every way in which a service could repeat it.
    static std::string echoOf(const Request& request) {
        const auto authorization = request.headers.get("Authorization").value_or("");
        return "You sent '" + authorization + "', that is " + planted::token + " of " +
               planted::user + ".";
    }
    static bool isStatusError(const RKTError& error) {
        return error.domain() == RKTKorvoGitServiceErrorDomain;
    }
};

TEST_P(ErrorsOfServices, TellNoSecretThatARefusalRepeats) {
    takeTheUsualTime();
    for (const unsigned status : {300U, 401U, 403U, 404U, 407U, 422U, 429U, 500U, 503U}) {
        origin.server.clearScripts();
        origin.server.script({}, [status](const Request& request) -> emulator::Reply {
            return emulator::jsonAnswer(
                status,
                nlohmann::json({{"message", echoOf(request)}, {"error", echoOf(request)}}).dump());
        });
        const auto refused = outcome();
        expectFailedSilently(refused);
        EXPECT_TRUE(isStatusError(*refused.validation));
        EXPECT_THAT(refused.validation->localizedRecoverySuggestion(),
                    Optional(HasSubstr("that is *** of octavia.")));
    }
}

TEST_P(ErrorsOfServices, TellNoSecretOfABodyThatCannotBeRead) {
    for (const char* before : {"", "{\"message\": \"", "<html><body>", "[\"", "\""}) {
        for (const unsigned status : {200U, 401U, 500U}) {
            origin.server.clearScripts();
            origin.server.script({}, [=](const Request& request) -> emulator::Reply {
                return emulator::jsonAnswer(status, before + echoOf(request));
            });
            expectFailuresSilently();
        }
    }
}

TEST_P(ErrorsOfServices, TellNoSecretWhenAnAnswerIsSpoilt) {
    // These take long by their nature, or look for a name outside of this machine.
    const std::vector<std::string> leftOut = {"delay-before-headers", "delay-in-body", "gzip-bomb",
                                              "redirect-to-host"};
    std::size_t failures = 0;
    for (const auto& name : faults::names()) {
        if (std::ranges::find(leftOut, name) != leftOut.end()) continue;
        SCOPED_TRACE(name);
        origin.server.clearScripts();
        origin.server.script({}, [](const Request& request) -> emulator::Reply {
            auto answer = emulator::jsonAnswer(500, nlohmann::json(echoOf(request)).dump());
            answer.headers.set("X-Echo", echoOf(request));
            answer.compressible = true;
            return answer;
        });
        const auto spoilt = outcomeOf(faults::named(name).value());
        expectFailedSilently(spoilt);
        if (!isStatusError(*spoilt.validation)) ++failures;
    }
    EXPECT_GT(failures, 20U);
}

TEST_P(ErrorsOfServices, TellNoSecretOfATooLargeBody) {
    origin.server.script({}, [](const Request& request) -> emulator::Reply {
        std::string body;
        while (body.size() <= std::size_t{1} << 20) body += echoOf(request);
        return emulator::textAnswer(200, body);
    });
    expectFailuresSilently();
}

TEST_P(ErrorsOfServices, TellNoSecretWithWhichARedirectLeadsOn) {
    const std::string host = GetParam().isSelfHosted ? origin.url("") : "https://github.com";
    const std::vector<std::string> locations = {
        host + "/" + planted::token + "/on",
        host + "/on?token=" + planted::token,
        "https://octavia:" + planted::token + "@github.com/on",
        "https://" + planted::token + ".invalid/",
        "file:///" + planted::token,
        "http://github.com/" + planted::token,
        planted::token + "://octavia",
        "https://" + planted::token + ":x@github.com",
        "https://[" + planted::token,
        "//" + planted::token + ":99999/",
    };
    for (const std::string& location : locations) {
        SCOPED_TRACE(location);
        origin.server.clearScripts();
        Answer redirect{.status = 302};
        redirect.headers.add("Location", location);
        const auto leadsOn = [](const Request& request) {
            return request.target.find("/on") != std::string::npos;
        };
        origin.server.script({.also = leadsOn}, emulator::RawAnswer().reset());
        origin.server.script({}, redirect);
        expectFailuresSilently();
    }
}

TEST_P(ErrorsOfServices, TellNoSecretWhenTheConnectionIsNotSecure) {
    using emulator::Leaf;
    for (const Leaf leaf : {Leaf::Expired, Leaf::NotYetValid, Leaf::WrongName, Leaf::SelfSigned,
                            Leaf::OtherAuthority}) {
        origin.server.presentCertificate(leaf);
        expectFailuresSilently();
    }
    EXPECT_EQ(origin.server.requestCount(), 0U);
}

TEST_P(ErrorsOfServices, TellNoSecretWhenTheServerCannotBeReached) {
    origin.server.stop();
    expectFailuresSilently();
}

TEST_P(ErrorsOfServices, TellNoSecretWhenTheyAreCancelled) {
    const auto service = this->service();
    service->invalidateAndCancel();
    expectFailedSilently({validate(*service), list(*service)});
}

// What all services do alike, once.
class ErrorsThroughAProxy : public ErrorsOfServices {};

TEST_P(ErrorsThroughAProxy, TellNoPasswordOfTheProxy) {
    using Behaviour = emulator::ForwardProxy::Behaviour;
    const std::string account = emulator::ForwardProxy::user() + ":" + planted::password + "@";
    for (const auto behaviour :
         {Behaviour::Forbid, Behaviour::Authenticate, Behaviour::Reset, Behaviour::Silent}) {
        emulator::ForwardProxy proxy(behaviour);
        const std::string place = "127.0.0.1:" + std::to_string(proxy.port());
        for (const std::string& url : {"http://" + account + place, "https://" + account + place,
                                       "socks5h://" + account + place}) {
            changeSettings([&](auto& settings) { settings.proxy = url; });
            expectFailuresSilently();
        }
    }
    for (const std::string& url :
         {"http://" + account + "127.0.0.1:1", "http://" + account + "proxy.invalid:1",
          "http://" + account + "no such host:1", "http://" + account + "[::1:1",
          std::string("http://person:planted-password%40127.0.0.1:1"),
          "nonsense://" + account + "127.0.0.1:1"}) {
        changeSettings([&](auto& settings) { settings.proxy = url; });
        expectFailuresSilently();
    }
    EXPECT_EQ(origin.server.requestCount(), 0U);
}

class ErrorsOfWrongAddresses : public ErrorsOfServices {};

TEST_P(ErrorsOfWrongAddresses, TellNoSecretOfTheAddress) {
    const std::vector<std::string> addresses = {
        "https://me:planted-password@localhost:1/",
        "https://me:planted-password@nowhere.invalid/",
        "https://planted-password@nowhere.invalid/",
        "https://me:planted-password@localhost:99999/",
        "https://me:planted-password@localhost:port/",
        "https://me:planted-password@[::1/",
        "https://me:planted-password",
        // User information with a character that should have been percent-encoded.
        "https://me:planted@password@localhost/",
        "https://me:planted/password@localhost/",
        "https://planted?password@localhost/",
        "https://planted.invalid/password@localhost/",
        "https://planted.invalid?password@localhost/",
        "https://planted.invalid#password@localhost/",
        "https://me:1/planted@localhost/",
        // Or that somebody percent-encoded whole.
        "https://me%3Aplanted-password%40localhost/",
        "https:me:planted-password@localhost/",
        "me:planted-password@localhost",
        "ftp://me:planted-password@localhost/",
        "file:///planted-password@localhost",
    };
    for (const auto& address : addresses) {
        SCOPED_TRACE(address);
        const auto service = serviceAt(address);
        expectFailedSilently({validate(*service), list(*service)});
    }
}

INSTANTIATE_TEST_SUITE_P(, ErrorsOfServices, testing::ValuesIn(adaptersUnderTest), adapterName);
INSTANTIATE_TEST_SUITE_P(, ErrorsThroughAProxy, testing::Values(adaptersUnderTest[0]), adapterName);
INSTANTIATE_TEST_SUITE_P(, ErrorsOfWrongAddresses,
                         testing::Values(adaptersUnderTest[1], adaptersUnderTest[3],
                                         adaptersUnderTest[5]),
                         adapterName);

}  // namespace
