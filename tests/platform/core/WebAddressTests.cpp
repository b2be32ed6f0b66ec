#include "platform/core/WebAddress.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

struct AddressCase {
    const char* name;
    const char* text;
    const char* expected; // nullptr when the text is refused
};

const AddressCase addressCases[] = {
    {"Https", "https://example.com/v1/hub", "https://example.com/v1/hub"},
    {"HttpWithPort", "http://127.0.0.1:8080/feed.json", "http://127.0.0.1:8080/feed.json"},
    {"UpperCaseScheme", "HTTPS://example.com", "https://example.com"},
    {"TrimsWhitespace", "  https://example.com/a \n", "https://example.com/a"},
    {"KeepsQueryAndFragment", "https://example.com/a?b=c#d", "https://example.com/a?b=c#d"},
    {"Empty", "", nullptr},
    {"OnlyWhitespace", "  \t", nullptr},
    {"OtherScheme", "ftp://example.com/file", nullptr},
    {"FileAddress", "file:///etc/passwd", nullptr},
    {"NoScheme", "example.com/v1", nullptr},
    {"NoHost", "https:///path", nullptr},
    {"UserName", "https://user@example.com", nullptr},
    {"UserAndPassword", "https://user:secret@example.com", nullptr},
    {"PasswordOnly", "https://:secret@example.com", nullptr},
    {"InvalidCharacter", "https://exa mple.com", nullptr},
    {"Garbage", "::::", nullptr},
};

class WebAddressParse : public testing::TestWithParam<AddressCase> {};

TEST_P(WebAddressParse, AcceptsOnlyHttpAddressesWithHostAndNoCredential) {
    const AddressCase& row = GetParam();
    const auto url = WebAddress::parse(QString::fromUtf8(row.text));
    if (!row.expected) {
        EXPECT_FALSE(url.has_value()) << url->toString().toStdString();
        return;
    }
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(*url, QUrl(QString::fromUtf8(row.expected)));
    EXPECT_TRUE(WebAddress::isWebAddress(*url));
}

INSTANTIATE_TEST_SUITE_P(Addresses, WebAddressParse, testing::ValuesIn(addressCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quillmar
