#pragma once
// The screenshot test's stages (the hidden --stage flag), one table of them
// in stage_name.cpp with their names and what each shows.
#include <optional>
#include <string>
#include <string_view>

namespace clicker {

enum class StageName {
  kNone,  // no --stage: the game as players see it
  kSupportPanel,
  kNoAdvertisement,
  kGemPanel,
  kGemDetails,
  kDecoderReports,
  kDecoderLong,
  kButtonsWait,
  kLair,
  kGrant,
  kDefeated,
  kBigNumbers,
  kStatistics,
};

std::string_view ToString(StageName stage);
std::optional<StageName> ParseStageName(std::string_view text);
// Whether the stage fills in a save and loads the scene again on it.
bool FillsSave(StageName stage);
// "support-panel, no-advertisement, ...": every name, for the flag's refusal.
std::string StageNameList();

}  // namespace clicker
