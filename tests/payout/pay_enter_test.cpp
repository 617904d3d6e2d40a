// The decoder screen's operations on real encoded reports: one report,
// a marked list (up to twenty, the rest as one), markers that come too
// early, clearing, and pasted text that is not Base64.
#include "payout/pay_enter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "engine/engine.h"
#include "engine/ui/input_field.h"
#include "payout/report_cipher.h"

namespace clicker {
namespace {

const std::string kPassword = "Tests-Password16";

class PayEnterTest : public testing::Test {
 protected:
  void SetUp() override {
    GameObject& screen = engine.CreateObject("Decoder");
    input = &engine.CreateObject("Input", &screen).AddComponent<InputField>();
    decoder = &screen.AddComponent<PayEnter>(kPassword);
    decoder->EnterText = input;
  }
  static std::string Encoded(const std::string& report) { return payout::EncryptReport(report, kPassword); }
  static std::string Marked(const std::string& report) { return Encoded(report) + payout::ReportEndMarker(); }
  std::vector<std::string> Reports(int from, int count) const {
    std::vector<std::string> out;
    for (int i = from; i < from + count; ++i)
      out.push_back("Report " + std::to_string(i) + "\nCoins: " + std::to_string(i * 1000));
    return out;
  }

  Engine engine;
  RecordingLogSink log;
  ScopedLogSink scoped{log};
  InputField* input = nullptr;
  PayEnter* decoder = nullptr;
};

TEST_F(PayEnterTest, TheCipherIsRc4BothWays) {
  const std::vector<uint8_t> key{0x01, 0x02, 0x03, 0x04, 0x05};
  const std::vector<uint8_t> zeros(4, 0);
  EXPECT_EQ(PayEnter::Encrypt(key, zeros), (std::vector<uint8_t>{0xb2, 0x39, 0x63, 0x05}));
  EXPECT_EQ(PayEnter::Decrypt(key, PayEnter::Encrypt(key, zeros)), zeros);
}

TEST_F(PayEnterTest, OneReportAndTheSameWithoutAMarkerThroughLoadText) {
  input->SetText(Encoded("Name: Ana\nGems: 10"));
  decoder->Btn_Decrpt();
  ASSERT_EQ(decoder->Texts, std::vector<std::string>{"Name: Ana\nGems: 10"});
  EXPECT_EQ(decoder->encodedWin, "Name: Ana\nGems: 10");
  EXPECT_EQ(decoder->encodedWinSD, payout::EncipherReport("Name: Ana\nGems: 10", kPassword));
  EXPECT_EQ(input->text(), "");
  EXPECT_EQ(decoder->FindText, "");

  // No marker anywhere: the whole input is one report, white space and all.
  input->SetText("  " + Encoded("second report") + "\n");
  decoder->LoadText();
  EXPECT_EQ(decoder->Texts, (std::vector<std::string>{"Name: Ana\nGems: 10", "second report"}));
  EXPECT_EQ(input->text(), "");

  // An empty input is an empty report.
  decoder->Btn_Decrpt();
  EXPECT_EQ(decoder->Texts.back(), "");
}

TEST_F(PayEnterTest, LoadTextTakesTwentyMarkedReportsThenTheRestAsOne) {
  const std::vector<std::string> reports = Reports(1, 22);
  std::string pasted;
  for (int i = 0; i < 21; ++i) pasted += Marked(reports[i]) + "\n";
  pasted += Encoded(reports[21]);  // the last one unmarked
  input->SetText(pasted);
  decoder->LoadText();
  ASSERT_EQ(decoder->Texts.size(), 20u) << "twenty marked reports, no more";
  for (int i = 0; i < 20; ++i) EXPECT_EQ(decoder->Texts[i], reports[i]) << i;
  // The 21st marker is left in the rest, which is then not Base64: logged,
  // and the rest stays in the field for another press.
  EXPECT_TRUE(log.Contains("not Base64"));
  EXPECT_EQ(input->text(), "\n" + Marked(reports[20]) + "\n" + Encoded(reports[21]));
  decoder->LoadText();
  ASSERT_EQ(decoder->Texts.size(), 22u);
  EXPECT_EQ(decoder->Texts[20], reports[20]);
  EXPECT_EQ(decoder->Texts[21], reports[21]);
  EXPECT_EQ(input->text(), "");
}

TEST_F(PayEnterTest, AMarkerCompletingFewerThanElevenCharactersDoesNotCount) {
  // "QUJD" is Base64 of "ABC"; with the marker that is 9 characters, and
  // the search goes on into the next report, which then includes it.
  const std::string early = "QUJD" + payout::ReportEndMarker();
  input->SetText(early + Marked("whole"));
  decoder->LoadText();
  // The first marker that counts closes a span holding the early marker:
  // not Base64, logged, nothing decoded, the input as it was.
  EXPECT_TRUE(decoder->Texts.empty());
  EXPECT_TRUE(log.Contains("not Base64"));
  EXPECT_EQ(input->text(), early + Marked("whole"));

  // The buffer counts its marker: a 4-character report, two spaces and the
  // marker make 11, which counts; with one space, 10, which does not.
  const std::string short_one = Encoded("AB") + " " + payout::ReportEndMarker();
  const std::string eleven = Encoded("AB") + "  " + payout::ReportEndMarker();
  ASSERT_EQ(eleven.size(), 11u);
  input->SetText(eleven + Marked("next"));
  decoder->LoadText();
  ASSERT_EQ(decoder->Texts.size(), 3u);
  EXPECT_EQ(decoder->Texts[0], "AB");
  EXPECT_EQ(decoder->Texts[1], "next");
  EXPECT_EQ(decoder->Texts[2], "") << "the empty rest is decoded too";
  log.Clear();
  input->SetText(short_one + Marked("next"));
  decoder->LoadText();
  EXPECT_EQ(decoder->Texts.size(), 3u);
  EXPECT_TRUE(log.Contains("not Base64")) << "the 10-character span was not taken apart";
}

TEST_F(PayEnterTest, ClearEmptiesTheReportsButNotTheInputOrTheBytes) {
  input->SetText(Encoded("kept bytes"));
  decoder->Btn_Decrpt();
  input->SetText("still typed");
  const std::vector<uint8_t> bytes = decoder->encodedWinSD;
  decoder->clear();
  EXPECT_TRUE(decoder->Texts.empty());
  EXPECT_EQ(decoder->encodedWin, "");
  EXPECT_EQ(decoder->encodedWinSD, bytes);
  EXPECT_EQ(input->text(), "still typed");
}

TEST_F(PayEnterTest, TextThatIsNotBase64KeepsEarlierReportsAndTheInput) {
  input->SetText(Encoded("first"));
  decoder->Btn_Decrpt();
  const std::string garbage = "this is not a report!";
  input->SetText(garbage);
  decoder->Btn_Decrpt();
  EXPECT_EQ(decoder->Texts, std::vector<std::string>{"first"});
  EXPECT_EQ(decoder->encodedWin, "first");
  EXPECT_EQ(input->text(), garbage);
  EXPECT_TRUE(log.Contains("not Base64"));

  // In a list: the reports before the bad one stay, the input keeps the rest.
  log.Clear();
  const std::string rest = "%%%%%%%%%%%" + payout::ReportEndMarker() + Marked("never");
  input->SetText(Marked("second") + rest);
  decoder->LoadText();
  EXPECT_EQ(decoder->Texts, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(input->text(), rest);
  EXPECT_TRUE(log.Contains("not Base64"));
}

}  // namespace
}  // namespace clicker
