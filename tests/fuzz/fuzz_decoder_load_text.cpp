// The decoder screen's paste: marked lists, reports and anything else typed
// into its field go through LoadText, then the single-report button. The
// password is the decoder tests' own, so their reports decode.
#include "engine/engine.h"
#include "engine/ui/input_field.h"
#include "fuzz_kit.h"
#include "payout/pay_enter.h"

using namespace clicker;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietLog quiet;
  Engine engine;
  GameObject& screen = engine.CreateObject("Decoder");
  InputField& input = engine.CreateObject("Input", &screen).AddComponent<InputField>();
  PayEnter& decoder = screen.AddComponent<PayEnter>("Tests-Password16");
  decoder.EnterText = &input;
  input.SetText(std::string(fuzz::Text(data, size)));
  decoder.LoadText();
  const size_t after_list = decoder.Texts.size();
  decoder.Btn_Decrpt();
  fuzz::Require(decoder.Texts.size() <= after_list + 1, "one press decodes at most one report");
  return 0;
}
