#include "core/Secrets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using rkt::Secrets;
using testing::Key;

class SecretsInErrors : public testing::Test {
protected:
    SecretsInErrors() : credentials(RKTServiceTypeGitHub, RKTServiceCredentialTypeToken) {
        credentials.setUser("octavia");
        credentials.setToken("the token/1");
        credentials.setRefreshToken("the-refresh-token");
        credentials.setOAuthClientSecret("the-client-secret");
        credentials.setOAuthCode("the-code");
    }

    static RKTError saying(const std::string& suggestion) {
        return RKTError("domain", 5,
                        {{RKTError::NSLocalizedRecoverySuggestionErrorKey, suggestion}});
    }
    std::string left(const std::string& text) const {
        return Secrets(credentials).removedFrom(saying(text)).localizedRecoverySuggestion().value();
    }
    std::optional<std::string> leftOfURL(const std::string& text) const {
        const RKTError error("domain", 5,
                             {{RKTError::NSURLErrorKey, RKTURL::URLWithString(text).value()}});
        const auto url = Secrets(credentials).removedFrom(error).URL();
        return url ? std::optional(url->absoluteString()) : std::nullopt;
    }

    RKTServiceCredentials credentials;
};

TEST_F(SecretsInErrors, AreReplacedWhereverTheyStand) {
    EXPECT_EQ(left("the token/1"), "***");
    EXPECT_EQ(left("a the token/1the token/1 b"), "a ****** b");
    EXPECT_EQ(left("the-refresh-token, the-client-secret, the-code."), "***, ***, ***.");
}

TEST_F(SecretsInErrors, AreFoundPercentEncodedAndAsBasicAuthorization) {
    EXPECT_EQ(left("token=the%20token/1&"), "token=***&");
    EXPECT_EQ(left("token=the%20token%2F1&"), "token=***&");
    EXPECT_EQ(left("Basic b2N0YXZpYTp0aGUgdG9rZW4vMQ=="), "Basic ***");
    credentials.setUser(std::nullopt);
    EXPECT_EQ(left("Basic KG51bGwpOnRoZSB0b2tlbi8x"), "Basic ***");
}

TEST_F(SecretsInErrors, AreReplacedWholeWhereOneBeginsLikeAnother) {
    credentials.setOAuthCode("the-refresh-token-2");
    EXPECT_EQ(left("the-refresh-token-2"), "***");
}

TEST_F(SecretsInErrors, AreNotLookedForWhenTheyAreShort) {
    credentials.setToken("letters");
    EXPECT_EQ(left("Seven letters"), "Seven letters");
    credentials.setToken("lettering");
    EXPECT_EQ(left("Nine lettering"), "Nine ***");
}

TEST_F(SecretsInErrors, MayBeAdded) {
    Secrets secrets(credentials);
    secrets.add("another-one");
    secrets.add(std::nullopt);
    EXPECT_EQ(secrets.removedFrom(saying("another-one")).localizedRecoverySuggestion(), "***");
}

TEST_F(SecretsInErrors, AreThoseOfTheMomentWhenTheyWereTaken) {
    const Secrets secrets(credentials);
    credentials.setToken("a-newer-token");
    EXPECT_EQ(secrets.removedFrom(saying("the token/1")).localizedRecoverySuggestion(), "***");
}

TEST_F(SecretsInErrors, AreReplacedInURLs) {
    EXPECT_EQ(leftOfURL("https://host/the%20token/1?code=the-code#x"),
              "https://host/***?code=***#x");
    EXPECT_EQ(leftOfURL("https://host/the-cod"), "https://host/the-cod");
}

TEST_F(SecretsInErrors, TakeAURLAlongThatIsNoneWithoutThem) {
    credentials.setOAuthCode("20abcdefg");
    EXPECT_EQ(leftOfURL("https://host/%20abcdefg"), std::nullopt);
}

TEST_F(SecretsInErrors, ChangeNothingElse) {
    const auto saying = [](const std::string& text) {
        return RKTError("domain", 5,
                        {{"text", text},
                         {"number", RKTNumber(12345678)},
                         {"url", RKTURL::URLWithString("https://host/").value()}});
    };
    const Secrets secrets(credentials);
    EXPECT_EQ(secrets.removedFrom(saying("nothing")), saying("nothing"));
    EXPECT_EQ(secrets.removedFrom(saying("the-code")), saying("***"));
}

TEST_F(SecretsInErrors, KeepAnAddressFromBeingToldThatMayHoldOne) {
    const RKTError error(
        "domain", 5,
        {{RKTError::NSURLErrorFailingURLStringErrorKey, std::string("https://me/")},
         {RKTError::RKTUnderlyingTextKey, std::string("No host: me")},
         {RKTError::NSLocalizedDescriptionKey, std::string("No server.")}});
    for (const char* url : {"https://me:secret@host/", "https://host/x?token=y"}) {
        credentials.setURL(RKTURL::URLWithString(url));
        EXPECT_EQ(Secrets(credentials).removedFrom(error), error) << url;
    }
    for (const char* url :
         {"https://me?secret@host/", "https://me/secret@host/", "me:secret@host"}) {
        credentials.setURL(RKTURL::URLWithString(url));
        const auto changed = Secrets(credentials).removedFrom(error);
        EXPECT_THAT(changed.userInfo(),
                    testing::ElementsAre(Key(RKTError::NSLocalizedDescriptionKey)))
            << url;
    }
}

}  // namespace
