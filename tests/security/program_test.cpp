// What the program prints when its secrets are planted.

#include <nlohmann/json.hpp>

#include "tests/helpers/OpenedAddress.h"
#include "tests/helpers/Program.h"
#include "tests/security/Planted.h"
#include "tests/tools/emulator/Client.h"

namespace {

using emulator::Answer;
using emulator::Leaf;
using emulator::Request;
using emulator_test::Client;
using nlohmann::json;
using testing::HasSubstr;
using Arguments = std::vector<std::string>;

class ProgramsOutput : public testing::Test {
protected:
    Arguments network() const {
        Arguments arguments = {"--cacert", server.caFile().string(), "--timeout", "0.2"};
        for (const std::string host : {"api.github.com", "github.com"}) {
            arguments.push_back("--connect-to=" + host +
                                ":443:127.0.0.1:" + std::to_string(server.httpsPort()));
        }
        return arguments;
    }
    Launch launch(const Arguments& first, const Arguments& second = {}) const {
        Launch launch{.program = KORVOGIT_PROGRAM, .arguments = first};
        for (const auto& more : {network(), second}) {
            launch.arguments.insert(launch.arguments.end(), more.begin(), more.end());
        }
        launch.environment["KORVOGIT_TOKEN"] = planted::token;
        launch.environment["KORVOGIT_CLIENT_SECRET"] = planted::clientSecret;
        return launch;
    }
    /// Repeats what was sent.
    static emulator::Reply refusal(const Request& request) {
        const std::string echo =
            request.method == "POST"
                ? "You sent " + request.body + " with " + planted::clientSecret + "."
                : "You sent " + request.headers.get("Authorization").value_or("") + ", that is " +
                      planted::token + ".";
        return emulator::jsonAnswer(401, json({{"message", echo},
                                               {"error", "invalid_request"},
                                               {"error_description", echo},
                                               {"error_uri", "https://help/" + planted::code}})
                                             .dump());
    }
    /// Each way in which an answer can fail, by its number. The secret is one that was sent.
    void spoil(std::size_t way, const std::string& secret) {
        namespace faults = emulator::faults;
        server.clearScripts();
        server.presentCertificate(way == 0 ? Leaf::Expired : Leaf::Valid);
        const std::vector<std::function<void()>> spoilings = {
            [] {},
            [&] { server.script({}, refusal); },
            [&] { server.script({}, emulator::textAnswer(502, planted::token)); },
            [&] { server.fault({}, faults::resetAfterRequest()); },
            [&] { server.fault({}, faults::cutOffBody()); },
            [&] { server.fault({}, faults::badGzip()); },
            [&] { server.fault({}, faults::silenceAfterRequest()); },
            [&] { server.fault({}, faults::redirectToHttp()); },
            [&] { server.fault({}, faults::redirectTo(302, "https://" + secret + ".invalid")); },
            [&] { server.fault({}, faults::redirectTo(307, "https://ghe.example.com/")); },
            [&] { server.fault({}, faults::http09()); },
            [&] { server.fault({}, faults::longHeader(1U << 20)); },
        };
        spoilings.at(way)();
    }
    static constexpr std::size_t ways = 12;

    static void expectSilentFailure(const Ended& ended, int status = 1) {
        EXPECT_EQ(ended.status, status) << ended.error;
        EXPECT_FALSE((ended.output + ended.error).empty());
        planted::expectNothingTold(ended.output);
        planted::expectNothingTold(ended.error);
    }
    /// Of a sign-in, whose document has the record as its caller gave it.
    static void expectSilentFailureBesideTheRecord(Ended ended) {
        json document = json::parse(ended.output);
        EXPECT_FALSE(document.at("error").is_null());
        document.erase("credentials");
        ended.output = document.dump();
        expectSilentFailure(ended);
    }

    emulator::Server server;
};

TEST_F(ProgramsOutput, TellsNoSecretOfAnAccount) {
    const Arguments account = {"--service", "GitHub", "--user", planted::user};
    for (std::size_t way = 0; way < ways; ++way) {
        SCOPED_TRACE(way);
        spoil(way, planted::token);
        for (const char* format : {"table", "json", "jsonl", "csv"}) {
            Arguments arguments = {"repositories", "--format", format};
            expectSilentFailure(run(launch(arguments, account)));
            if (format == std::string("csv") || format == std::string("jsonl")) continue;
            arguments[0] = "validate";
            expectSilentFailure(run(launch(arguments, account)));
        }
    }
}

TEST_F(ProgramsOutput, TellsNoSecretOfAnAccountAtATerminal) {
    spoil(1, planted::token);
    Launch atTerminal = launch({"validate", "--service", "GitHub", "--user", planted::user});
    atTerminal.terminalColumns = 200;
    const Ended ended = run(atTerminal);
    EXPECT_THAT(ended.output, HasSubstr("that is ***"));
    planted::expectNothingTold(ended.output);
}

TEST_F(ProgramsOutput, TellsNoSecretOfAnAddressOrProxy) {
    for (const std::string& option :
         {std::string("--url=https://me:planted-password@localhost:1/"),
          std::string("--url=https://me:planted/password@localhost/"),
          std::string("--url=https://planted.invalid?password@localhost/"),
          std::string("--url=me:planted-password@localhost"),
          std::string("--proxy=http://me:planted-password@127.0.0.1:1"),
          std::string("--proxy=http://me:planted-password%40127.0.0.1:1")}) {
        for (const char* format : {"table", "json"}) {
            SCOPED_TRACE(option);
            Arguments account = {"--service", "BitbucketServer", "--user", planted::user, option};
            if (option.starts_with("--proxy")) account.emplace_back("--url=https://localhost/");
            expectSilentFailure(run(launch({"validate", "--format", format}, account)));
        }
    }
}

TEST_F(ProgramsOutput, TellsNoSecretOfAWrongCommandLine) {
    for (const Arguments& wrong : {Arguments{"validate", "--token", planted::token},
                                   {"validate", planted::token},
                                   {"oauth", "token", "--client-secret", planted::clientSecret},
                                   {"oauth", "verify", "--response-url", "planted url"},
                                   {"oauth", "token", "--code", planted::code, "--code-stdin"},
                                   {"login", "--client-secret=" + planted::clientSecret},
                                   {"repositories", "--format", planted::token},
                                   {"repositories", "--page", planted::token},
                                   {"validate", "--timeout", planted::token},
                                   {"validate", "--connect-to", planted::token},
                                   {"validate", "--credential-type", planted::token},
                                   {planted::token}}) {
        SCOPED_TRACE(testing::PrintToString(wrong));
        expectSilentFailure(run(launch(wrong)), 2);
    }
}

TEST_F(ProgramsOutput, TellsNoSecretOfATokenRequest) {
    const Arguments application = {"--service", "GitHub", "--client-id",
                                   "a-client",  "--code", planted::code};
    for (std::size_t way = 0; way < ways; ++way) {
        SCOPED_TRACE(way);
        spoil(way, planted::code);
        for (const Arguments& flags : {Arguments{}, {"--refresh"}}) {
            Arguments arguments = {"oauth", "token"};
            arguments.insert(arguments.end(), flags.begin(), flags.end());
            expectSilentFailure(run(launch(arguments, application)));
            arguments.insert(arguments.end(), {"--format", "json"});
            expectSilentFailureBesideTheRecord(run(launch(arguments, application)));
        }
    }
}

TEST_F(ProgramsOutput, TellsNoSecretOfARedirectThatIsRefused) {
    for (const std::string& query : {"state=forged&code=" + planted::code,
                                     "state=fresh&error=access_denied&error_description=" +
                                         planted::code + "&code=" + planted::code,
                                     "code=" + planted::code}) {
        Launch verify{.program = KORVOGIT_PROGRAM,
                      .arguments = {"oauth", "verify", "--service", "GitHub", "--state", "fresh",
                                    "--response-url", "http://127.0.0.1/callback?" + query}};
        verify.environment["KORVOGIT_CLIENT_SECRET"] = planted::clientSecret;
        expectSilentFailure(run(verify));
        verify.arguments.insert(verify.arguments.end(), {"--format", "json"});
        expectSilentFailureBesideTheRecord(run(verify));
    }
}

class LoginsOutput : public ProgramsOutput {
protected:
    /// Comes back to the program as a browser does, with this added; what the page then says.
    static std::string comeBack(const std::string& authorizeURL, const std::string& query) {
        std::map<std::string, std::string> sent;
        for (const auto& item :
             emulator::parseQuery(authorizeURL.substr(authorizeURL.find('?') + 1))) {
            sent[item.name] = item.value;
        }
        const std::string host = sent["redirect_uri"].substr(std::string("http://").size());
        const auto port = std::stoul(host.substr(host.find(':') + 1));
        Client client(static_cast<std::uint16_t>(port));
        client.send("GET /callback?state=" + sent["state"] + "&" + query +
                    " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
        const auto response = client.receive();
        return response.head + response.body;
    }

    OpenedAddress opened;
};

TEST_F(LoginsOutput, TellsNoSecretNorDoesItsPage) {
    for (const char* format : {"table", "json"}) {
        for (std::size_t way = 0; way < ways; ++way) {
            SCOPED_TRACE(way);
            spoil(way, planted::code);
            Launch login = launch(
                {"login", "--service", "GitHub", "--client-id", "a-client", "--format", format});
            login.environment["BROWSER"] = opened.command();
            Program program(login);
            const auto page = comeBack(opened.wait(), "code=" + planted::code);
            EXPECT_THAT(page, HasSubstr("Not signed in to GitHub"));
            planted::expectNothingTold(page);
            const Ended ended = program.wait();
            format == std::string("json") ? expectSilentFailureBesideTheRecord(ended)
                                          : expectSilentFailure(ended);
        }
    }
}

TEST_F(LoginsOutput, TellsNoSecretThatTheRedirectRepeats) {
    for (const char* format : {"table", "json"}) {
        Launch login =
            launch({"login", "--service", "GitHub", "--client-id", "a-client", "--format", format});
        login.environment["BROWSER"] = opened.command();
        Program program(login);
        const auto page = comeBack(opened.wait(), "error=access_denied&code=" + planted::code +
                                                      "&error_description=Not%20" + planted::code +
                                                      "&error_uri=https://help/" + planted::code);
        planted::expectNothingTold(page);
        const Ended ended = program.wait();
        format == std::string("json") ? expectSilentFailureBesideTheRecord(ended)
                                      : expectSilentFailure(ended);
    }
}

}  // namespace
