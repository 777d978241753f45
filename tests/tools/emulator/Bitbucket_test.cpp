#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Client.h"
#include "tools/korvogit-emulator/Emulator.h"

namespace {

using emulator::Server;
using emulator_test::Client;
using emulator_test::get;
using emulator_test::Response;
using emulator_test::Tls;
using nlohmann::json;
using testing::Each;
using testing::HasSubstr;
using testing::StartsWith;

class EmulatedBitbucket : public testing::Test {
protected:
    explicit EmulatedBitbucket(emulator::ServerOptions options = {})
        : server(std::move(options)),
          client(server.httpsPort(), Tls{server.caFile(), "api.bitbucket.org"}) {}

    Response ask(const std::string& target, const std::string& headers = {}) {
        client.send(get("/2.0" + target, headers, "api.bitbucket.org"));
        return client.receive();
    }
    Response askWith(const std::string& pair, const std::string& target) {
        return ask(target, "Authorization: Basic " + emulator::base64(pair) + "\r\n");
    }
    Response askAs(const std::string& login, const std::string& target) {
        return askWith(login + ":demo-password-" + login, target);
    }
    template <typename T>
    static std::vector<T> valuesOf(const Response& response, const char* member) {
        std::vector<T> values;
        const auto envelope = json::parse(response.body);
        for (const auto& repository : envelope.at("values")) {
            values.push_back(repository.at(member).template get<T>());
        }
        return values;
    }

    Server server;
    Client client;
};

TEST_F(EmulatedBitbucket, TellsWhoIsSignedIn) {
    const auto user = json::parse(askAs("octavia", "/user").body);
    EXPECT_EQ(user["username"], "octavia");
    EXPECT_THAT(user["uuid"].get<std::string>(), StartsWith("{"));
    EXPECT_TRUE(user.contains("account_id"));
}

TEST_F(EmulatedBitbucket, TakesPasswordsAndTokens) {
    EXPECT_EQ(askWith("octavia:demo-password-octavia", "/user").status, 200U);
    EXPECT_EQ(askWith("octavia:demo-token-octavia", "/user").status, 200U);
    EXPECT_EQ(ask("/user", "Authorization: Bearer demo-token-octavia\r\n").status, 200U);
    EXPECT_EQ(askWith("marlow:demo-token-octavia", "/user").status, 401U);
    EXPECT_EQ(askWith("nobody:demo-password-octavia", "/user").status, 401U);
    EXPECT_EQ(ask("/user", "Authorization: Bearer demo-password-octavia\r\n").status, 401U);
}

TEST_F(EmulatedBitbucket, RefusesWrongPasswordsInPlainText) {
    const auto response = askWith("octavia:wrong", "/user");
    EXPECT_EQ(response.status, 401U);
    EXPECT_EQ(response.header("Content-Type"), "text/plain");
    EXPECT_EQ(response.header("WWW-Authenticate"), "Basic realm=\"Bitbucket.org HTTP\"");
    EXPECT_FALSE(json::accept(response.body));
}

TEST_F(EmulatedBitbucket, RefusesWrongTokensInJSON) {
    const auto response = ask("/user", "Authorization: Bearer wrong\r\n");
    EXPECT_EQ(response.status, 401U);
    const auto body = json::parse(response.body);
    EXPECT_EQ(body["type"], "error");
    EXPECT_TRUE(body["error"]["message"].is_string());
}

TEST_F(EmulatedBitbucket, RefusesAnonymousRequestsWithoutABody) {
    for (const auto* target : {"/user", "/repositories?role=member"}) {
        const auto response = ask(target);
        EXPECT_EQ(response.status, 401U);
        EXPECT_EQ(response.body, "");
    }
}

TEST_F(EmulatedBitbucket, ListsPublicRepositoriesToEverybody) {
    const auto response = ask("/repositories?pagelen=100");
    EXPECT_EQ(response.status, 200U);
    EXPECT_THAT(valuesOf<bool>(response, "is_private"), Each(false));
}

TEST_F(EmulatedBitbucket, FindsNothingElsewhere) {
    for (const auto* target : {"/nothing", "/repositoriesnothing", "/users"}) {
        const auto response = askAs("octavia", target);
        EXPECT_EQ(response.status, 404U) << target;
        EXPECT_EQ(json::parse(response.body)["type"], "error") << target;
    }
    client.send("POST /2.0/user HTTP/1.1\r\nHost: api.bitbucket.org\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(client.receive().status, 405U);
}

TEST_F(EmulatedBitbucket, TellsPagesInItsEnvelopeAndSendsNoLinks) {
    const auto page = [&](int number) {
        const auto response =
            askAs("octavia", "/repositories?role=member&pagelen=50&page=" + std::to_string(number));
        EXPECT_FALSE(response.header("Link"));
        return json::parse(response.body);
    };
    const auto address = [](int number) {
        return "https://api.bitbucket.org/2.0/repositories?role=member&pagelen=50&page=" +
               std::to_string(number);
    };
    const auto first = page(1);
    EXPECT_EQ(first["values"].size(), 50U);
    EXPECT_EQ(first["size"], 137);
    EXPECT_EQ(first["next"], address(2));
    EXPECT_FALSE(first.contains("previous"));
    const auto last = page(3);
    EXPECT_EQ(last["values"].size(), 37U);
    EXPECT_EQ(last["page"], 3);
    EXPECT_EQ(last["pagelen"], 50);
    EXPECT_EQ(last["previous"], address(2));
    EXPECT_FALSE(last.contains("next"));
}

TEST_F(EmulatedBitbucket, HasTenOnAPageAndAtMostAHundred) {
    const auto count = [&](const std::string& query) {
        return json::parse(askAs("octavia", "/repositories?role=member" + query).body)["values"]
            .size();
    };
    EXPECT_EQ(count(""), 10U);
    EXPECT_EQ(count("&pagelen=1000"), 100U);
}

TEST_F(EmulatedBitbucket, LeavesTheSizeOutOfListsThatAreTooLongToCount) {
    EXPECT_FALSE(
        json::parse(askAs("uncounted", "/repositories?role=member").body).contains("size"));
}

TEST_F(EmulatedBitbucket, ReadsFiltersOfTwoClauses) {
    const auto filtered = [&](const std::string& q) {
        return askAs("octavia", "/repositories?role=member&pagelen=100&q=" + q);
    };
    const auto hidden = filtered("scm%20%3D%20%22git%22%20AND%20is_private%20%3D%20true");
    EXPECT_THAT(valuesOf<bool>(hidden, "is_private"), Each(true));
    EXPECT_FALSE(valuesOf<bool>(hidden, "is_private").empty());
    const auto open = filtered("is_private+%3D+false+and+scm+%3D+%22git%22");
    EXPECT_THAT(valuesOf<bool>(open, "is_private"), Each(false));
    EXPECT_EQ(
        json::parse(hidden.body)["size"].get<int>() + json::parse(open.body)["size"].get<int>(),
        137);
    EXPECT_EQ(json::parse(filtered("scm%20%3D%20%22hg%22").body)["size"], 0);
    EXPECT_EQ(json::parse(filtered("scm%20!%3D%20%22hg%22").body)["size"], 137);
}

TEST_F(EmulatedBitbucket, RefusesFiltersThatItCannotRead) {
    for (const auto* q : {"", "%FF", "scm", "scm%20%3D", "scm%20%3D%20git", "name%20%3D%20%22x%22",
                          "is_private%20%3D%201", "is_private%20%3E%20true",
                          "scm%20%3D%20%22git%22%20AND", "scm%20%3D%20%22git%22%20OR%20a%20%3D%20b",
                          "scm%20%3D%20%22git%22%20is_private%20%3D%20true"}) {
        EXPECT_EQ(askAs("octavia", std::string("/repositories?q=") + q).status, 400U) << q;
    }
}

TEST_F(EmulatedBitbucket, SortsInBothDirections) {
    const auto sorted = [&](const std::string& field) {
        return askAs("octavia", "/repositories?role=member&pagelen=100&sort=" + field);
    };
    for (const auto* date : {"created_on", "updated_on"}) {
        EXPECT_TRUE(std::ranges::is_sorted(valuesOf<std::string>(sorted(date), date)));
        const auto descending = valuesOf<std::string>(sorted(std::string("-") + date), date);
        EXPECT_TRUE(std::ranges::is_sorted(descending, std::greater()));
    }
    EXPECT_TRUE(std::ranges::is_sorted(valuesOf<std::string>(sorted("full_name"), "full_name")));
    EXPECT_TRUE(
        std::ranges::is_sorted(valuesOf<std::string>(sorted("-name"), "slug"), std::greater()));
    EXPECT_EQ(sorted("size").status, 400U);
}

TEST_F(EmulatedBitbucket, ListsByRole) {
    const auto size = [&](const std::string& role) {
        return json::parse(askAs("octavia", "/repositories?role=" + role).body)["size"].get<int>();
    };
    EXPECT_EQ(size("member"), 137);
    EXPECT_LT(size("owner"), 137);
    EXPECT_EQ(askAs("octavia", "/repositories?role=king").status, 400U);
}

TEST_F(EmulatedBitbucket, ListsOneWorkspace) {
    const auto names = valuesOf<std::string>(
        askAs("octavia", "/repositories/octavia-labs?pagelen=100"), "full_name");
    EXPECT_THAT(names, Each(StartsWith("octavia-labs/")));
    EXPECT_FALSE(names.empty());
}

TEST_F(EmulatedBitbucket, WritesTheViewerIntoCloneAddresses) {
    const auto links = json::parse(
        askAs("octavia", "/repositories?role=member&pagelen=1").body)["values"][0]["links"];
    EXPECT_EQ(links["clone"][0]["name"], "https");
    EXPECT_THAT(links["clone"][0]["href"], StartsWith("https://octavia@bitbucket.org/"));
    EXPECT_THAT(links["clone"][1]["href"], StartsWith("git@bitbucket.org:"));
    EXPECT_TRUE(links["html"].contains("href"));
}

TEST_F(EmulatedBitbucket, NamesOwnersByAccountWhenTheyArePeople) {
    const auto values =
        json::parse(askAs("octavia", "/repositories?role=member&pagelen=100").body)["values"];
    for (const auto& repository : values) {
        const auto& owner = repository["owner"];
        EXPECT_EQ(owner.contains("account_id"), owner["type"] == "user");
    }
}

TEST_F(EmulatedBitbucket, LimitsRequestsInPlainTextWithoutSayingHowLong) {
    for (const auto* login : {"limited", "limited429", "hasty"}) {
        const auto response = askAs(login, "/user");
        EXPECT_EQ(response.status, 429U);
        EXPECT_THAT(response.header("Content-Type").value_or(""), StartsWith("text/plain"));
        EXPECT_FALSE(response.header("Retry-After"));
    }
}

class EmulatedBitbucketWithoutCrossWorkspaceLists : public EmulatedBitbucket {
protected:
    EmulatedBitbucketWithoutCrossWorkspaceLists() : EmulatedBitbucket(options()) {}
    static emulator::ServerOptions options() {
        emulator::ServerOptions options;
        options.listsAcrossWorkspaces = false;
        return options;
    }
};

TEST_F(EmulatedBitbucketWithoutCrossWorkspaceLists, SaysThatTheyAreGone) {
    const auto response = askAs("octavia", "/repositories?role=member");
    EXPECT_EQ(response.status, 410U);
    const auto error = json::parse(response.body)["error"];
    EXPECT_TRUE(error["message"].is_string());
    EXPECT_THAT(error["detail"], HasSubstr("workspace"));
    EXPECT_EQ(askAs("octavia", "/repositories/octavia").status, 200U);
    EXPECT_EQ(askAs("octavia", "/user").status, 200U);
}

}  // namespace
