#include "scenes/stage_name.h"

namespace clicker {
namespace {

struct StageRow {
  StageName stage;
  const char* name;
  bool fills_save;  // the scene is loaded again on a save the stage fills in
};

constexpr StageRow kStages[] = {
    {StageName::kSupportPanel, "support-panel", false},        // the paced offer, as soon as an interstitial is ready
    {StageName::kNoAdvertisement, "no-advertisement", false},  // level 0's watch action with none ready
                                                               // (run it with --ads-fill-rate 0)
    {StageName::kGemPanel, "gem-panel", false},                // the gem button pressed
    {StageName::kGemDetails, "gem-details", false},            // the details panel filled in, its dropdown open
    {StageName::kDecoderReports, "decoder-reports", false},    // (with --decoder) two reports pasted and decoded
    {StageName::kDecoderLong, "decoder-long", false},          // (with --decoder) five reports: the list scrolls
    {StageName::kButtonsWait, "buttons-wait", true},           // level 0 three buffs into its quota, the
                                                               // advertisement buttons resting with 12 s left
    {StageName::kLair, "lair", true},                          // lair 1 open, a third of its health gone
    {StageName::kGrant, "grant", true},                        // level 0 in tester mode, one +Gold grant 2 s in
    {StageName::kDefeated, "defeated", true},                  // lair 1 falls 4 s in, with its celebration
    {StageName::kBigNumbers, "big-numbers", true},             // values up to the 32-bit limit in every label
    {StageName::kStatistics, "statistics", true},              // a played save's statistics screen
};

const StageRow* RowOf(StageName stage) {
  for (const StageRow& row : kStages)
    if (row.stage == stage) return &row;
  return nullptr;
}

}  // namespace

std::string_view ToString(StageName stage) {
  const StageRow* row = RowOf(stage);
  return row ? row->name : "";
}

std::optional<StageName> ParseStageName(std::string_view text) {
  for (const StageRow& row : kStages)
    if (text == row.name) return row.stage;
  return std::nullopt;
}

bool FillsSave(StageName stage) {
  const StageRow* row = RowOf(stage);
  return row && row->fills_save;
}

std::string StageNameList() {
  std::string list;
  for (const StageRow& row : kStages) {
    if (!list.empty()) list += ", ";
    list += row.name;
  }
  return list;
}

}  // namespace clicker
