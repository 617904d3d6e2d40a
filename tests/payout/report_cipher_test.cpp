// The report's wire format against published vectors, and the ways a
// report can arrive damaged.
#include "payout/report_cipher.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "payout/base64.h"

namespace clicker::payout {
namespace {

// The braces select the iterator-range constructor, as iterators do not convert to uint8_t.
// Characters above 0x7F keep their byte value.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// RFC 6229, 40-bit key 0x0102030405: the keystream is RC4 of zero bytes.
TEST(Rc4, MatchesRfc6229AtOffsets0And16) {
  const std::vector<uint8_t> key{0x01, 0x02, 0x03, 0x04, 0x05};
  // RC4 combines data and keystream by exclusive or, so 32 zero bytes come out as the keystream
  // itself. The second half also shows that the state carries on past the first 16 bytes.
  const std::vector<uint8_t> stream = Rc4(key, std::vector<uint8_t>(32, 0));
  const std::vector<uint8_t> at0{0xb2, 0x39, 0x63, 0x05, 0xf0, 0x3d, 0xc0, 0x27,
                                 0xcc, 0xc3, 0x52, 0x4a, 0x0a, 0x11, 0x18, 0xa8};
  const std::vector<uint8_t> at16{0x69, 0x82, 0x94, 0x4f, 0x18, 0xfc, 0x82, 0xd5,
                                  0x89, 0xc4, 0x03, 0xa4, 0x7a, 0x0d, 0x09, 0x19};
  EXPECT_EQ(std::vector<uint8_t>(stream.begin(), stream.begin() + 16), at0);
  EXPECT_EQ(std::vector<uint8_t>(stream.begin() + 16, stream.end()), at16);
}

TEST(Rc4, IsItsOwnInverseAndKeepsNoState) {
  const std::vector<uint8_t> key = Bytes("Orv4nel-Tap#Gems");
  std::vector<uint8_t> data(1000);
  // The step of 7 is odd, so the first 256 bytes take each possible value once, and the pattern
  // repeats after that.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  const std::vector<uint8_t> once = Rc4(key, data);
  EXPECT_NE(once, data);
  EXPECT_EQ(Rc4(key, data), once);  // a fresh key schedule every call
  EXPECT_EQ(Rc4(key, once), data);
  // Empty data is a valid input with an empty result. An empty key is refused, since the key
  // schedule has no byte to repeat.
  EXPECT_TRUE(Rc4(key, {}).empty());
  EXPECT_THROW(Rc4({}, data), std::invalid_argument);
}

// RFC 4648, section 10.
struct Base64Vector {
  const char* name;
  const char* bytes;
  const char* text;
};

void PrintTo(const Base64Vector& c, std::ostream* os) { *os << c.name; }

class Base64Rfc4648 : public testing::TestWithParam<Base64Vector> {};

TEST_P(Base64Rfc4648, EncodesAndDecodes) {
  const Base64Vector& v = GetParam();
  EXPECT_EQ(Base64Encode(Bytes(v.bytes)), v.text);
  const Base64Decoded decoded = Base64Decode(v.text);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  EXPECT_EQ(decoded.bytes, Bytes(v.bytes));
}

// The lengths run from 0 to 6 bytes and so meet each padding twice: one byte over a group of three
// gives two signs, two bytes give one, and a full group none. The empty case needs a name of its
// own because GoogleTest accepts no empty test name.
INSTANTIATE_TEST_SUITE_P(Section10, Base64Rfc4648,
                         testing::Values(Base64Vector{"Empty", "", ""}, Base64Vector{"f", "f", "Zg=="},
                                         Base64Vector{"fo", "fo", "Zm8="}, Base64Vector{"foo", "foo", "Zm9v"},
                                         Base64Vector{"foob", "foob", "Zm9vYg=="},
                                         Base64Vector{"fooba", "fooba", "Zm9vYmE="},
                                         Base64Vector{"foobar", "foobar", "Zm9vYmFy"}),
                         [](const testing::TestParamInfo<Base64Vector>& info) { return std::string(info.param.name); });

TEST(Base64, UsesTheStandardAlphabetAllOfIt) {
  std::vector<uint8_t> all(256);
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i);
  const std::string text = Base64Encode(all);
  // Bytes 0 to 5 form two full groups, so these eight characters do not depend on what follows.
  EXPECT_EQ(text.substr(0, 8), "AAECAwQF");
  EXPECT_NE(text.find('+'), std::string::npos);
  EXPECT_NE(text.find('/'), std::string::npos);
  // Rules out the URL-safe characters and any line break added by the encoder, which would
  // otherwise go unnoticed because the decoder skips white space.
  EXPECT_EQ(text.find_first_of("-_\r\n"), std::string::npos);
  EXPECT_EQ(Base64Decode(text).bytes, all);
}

TEST(Base64, SkipsWhiteSpace) {
  for (const char* text : {"Zm9v\nYmFy", " Zm9vYmFy ", "Zm 9v\tYm\r\nFy\n", "Zm9v\vYmFy\f"}) {
    const Base64Decoded decoded = Base64Decode(text);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    EXPECT_EQ(decoded.bytes, Bytes("foobar")) << text;
  }
  // White space may also stand between the last character and its padding.
  EXPECT_EQ(Base64Decode("Zm8\n=").bytes, Bytes("fo"));
}

// Each refusal says what is wrong and where.
struct Refusal {
  const char* name;
  const char* text;
  // Each part must occur somewhere in the error text; their order is not checked.
  std::vector<std::string> says;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class Base64Refuses : public testing::TestWithParam<Refusal> {};

TEST_P(Base64Refuses, WithAClearError) {
  const Refusal& r = GetParam();
  const Base64Decoded decoded = Base64Decode(r.text);
  ASSERT_FALSE(decoded.ok());
  // rfind with a start of 0 can match at the beginning and nowhere else, so this is a prefix test.
  EXPECT_EQ(decoded.error.rfind("not Base64", 0), 0u) << decoded.error;
  for (const std::string& part : r.says) EXPECT_NE(decoded.error.find(part), std::string::npos) << decoded.error;
}

// Positions count from one: in "Zm9v!mFy" the '!' has index 4 and is reported at position 5. Bytes
// that cannot be printed plainly are given in hexadecimal. The last row shows that the decoder
// does not know the end marker, so it has to be cut off before decoding.
INSTANTIATE_TEST_SUITE_P(Base64, Base64Refuses,
                         testing::Values(Refusal{"Punctuation", "Zm9v!mFy", {"'!'", "position 5"}},
                                         Refusal{"UrlSafeAlphabet", "Zm9v-_Fy", {"'-'", "position 5"}},
                                         Refusal{"NonAsciiByte", "Zm9v\xC3\xA9", {"0xC3", "position 5"}},
                                         Refusal{"ControlByte", "Zm\x01v", {"0x01", "position 3"}},
                                         Refusal{"ShortGroup", "Zm9vY", {"5 characters", "four"}},
                                         Refusal{"GroupCutBeforePadding", "Zg=", {"3 characters"}},
                                         Refusal{"PaddingTooEarly", "Z===", {"'='", "position 2"}},
                                         Refusal{"TextAfterPadding", "Zg==Zm9v", {"'Z'", "position 5"}},
                                         Refusal{"PaddingInTheMiddle", "Zg=a", {"'a'", "position 4"}},
                                         Refusal{"EndMarker", "Zm9v<<#>>", {"'<'", "position 5"}}),
                         [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

const std::string kPassword = "Orv4nel-Tap#Gems";

TEST(ReportCipher, EncryptThenDecryptGivesTheReportBack) {
  const std::string report = "10 gems (1.5 USD) EUR EUR\nCoins: 250000000; 50000000\n\n\tPlayer: Lumo Brightwing\n";
  const std::string encoded = EncryptReport(report, kPassword);
  // These two lines fix the layers: the report's bytes go through RC4 and the result through
  // Base64, with no header or length added. A change in either layer would make existing reports
  // unreadable.
  EXPECT_EQ(encoded, Base64Encode(EncipherReport(report, kPassword)));
  EXPECT_EQ(EncipherReport(report, kPassword), Rc4(Bytes(kPassword), Bytes(report)));
  const DecryptedReport back = DecryptReport(encoded, kPassword);
  ASSERT_TRUE(back.ok()) << back.error;
  EXPECT_EQ(back.text, report);
  EXPECT_EQ(back.enciphered, EncipherReport(report, kPassword));
  EXPECT_EQ(back.non_ascii, 0u);

  // An empty report is an empty text in both directions and not an error.
  EXPECT_EQ(EncryptReport("", kPassword), "");
  EXPECT_EQ(DecryptReport("", kPassword).text, "");
}

TEST(ReportCipher, ACharacterOutsideAsciiArrivesAsAQuestionMark) {
  // Two-, three- and four-byte characters, and bytes that are not UTF-8 at all.
  const std::string report = "Name: Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x98\x80|\xFF|\xC3|\xE2\x82|\xC0\xAF\n";
  // A valid character becomes one question mark whatever its length, while broken input costs one
  // for each byte: the cut-off \xE2\x82 and the overlong \xC0\xAF give two each.
  EXPECT_EQ(ToAscii(report), Bytes("Name: Zo? ? ?|?|?|??|??\n"));
  EXPECT_EQ(DecryptReport(EncryptReport(report, kPassword), kPassword).text, "Name: Zo? ? ?|?|?|??|??\n");
  // On the way back, a byte above 0x7F is one question mark.
  EXPECT_EQ(FromAscii(std::vector<uint8_t>{'a', 0x80, 0xFF, 'b', 0x7F}), std::string("a??b\x7F"));
}

TEST(ReportCipher, DecryptingRefusesTextThatIsNotBase64) {
  const std::string encoded = EncryptReport("Coins: 5\n", kPassword);
  // A line break inside the text and one at its end, as pasting can add, do not change the result.
  const DecryptedReport wrapped = DecryptReport(encoded.substr(0, 4) + "\n" + encoded.substr(4) + "\n", kPassword);
  EXPECT_EQ(wrapped.text, "Coins: 5\n");

  const DecryptedReport broken = DecryptReport(encoded + "*", kPassword);
  EXPECT_FALSE(broken.ok());
  EXPECT_NE(broken.error.find("'*'"), std::string::npos) << broken.error;
  // A refused report carries no partial text, although the part before the '*' would decode.
  EXPECT_TRUE(broken.text.empty());

  // An empty password is reported through ok() when decrypting but thrown when encrypting, so
  // callers have to handle the two differently.
  EXPECT_FALSE(DecryptReport(encoded, "").ok());
  EXPECT_THROW(EncryptReport("Coins: 5\n", ""), std::invalid_argument);
  // Another password is not refused: the text is garbage, with bytes no sender makes.
  const std::string report(200, 'x');
  // RC4 has no integrity check, so ok() says nothing about the password. A wrong one leaves bytes
  // spread over the whole range, about half of them above 0x7F, and with 200 bytes non_ascii is
  // the sign to look at.
  const DecryptedReport other = DecryptReport(EncryptReport(report, kPassword), "0123456789abcdef");
  EXPECT_TRUE(other.ok());
  EXPECT_NE(other.text, report);
  EXPECT_GT(other.non_ascii, 0u);
}

// The marker must never occur inside an encoded report, however it was wrapped.
TEST(ReportCipher, TheEndMarkerHasNoBase64CharacterNorWhiteSpace) {
  const std::string& marker = ReportEndMarker();
  ASSERT_EQ(marker.size(), 5u);
  // Holds each character to the rule and not just one of them. The first marker character met in
  // pasted text therefore already lies outside the report, and no wrapping can form a marker by
  // accident.
  for (char c : marker) {
    EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "pasted text keeps ASCII";
    EXPECT_EQ(std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/= \t\r\n\v\f").find(c),
              std::string::npos)
        << c;
  }
}

}  // namespace
}  // namespace clicker::payout
