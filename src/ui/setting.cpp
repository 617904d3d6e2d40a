/*
 * Derives the icon and the mute from the stored text, at the start and after each press, which
 * stores the opposite first; no copy of the state is kept here.
 */
#include "ui/setting.h"

#include "engine/engine.h"
#include "engine/ui/audio_source.h"
#include "store/store.h"
#include "text/texts.h"

namespace clicker {

namespace {
bool MusicIsOn(const Store& store) { return store.GetString(texts::KeyMusicSetting()) == texts::MusicOnValue(); }
}  // namespace

void Setting::Start() { Show(MusicIsOn(engine().store())); }

void Setting::Btn_Music() {
  Store& store = engine().store();
  const bool on = !MusicIsOn(store);
  store.SetString(texts::KeyMusicSetting(), on ? texts::MusicOnValue() : texts::MusicOffValue());
  Show(on);
}

void Setting::Show(bool on) {
  if (Music) Music->sprite = on ? MusicOn : MusicOff;
  if (Audio) Audio->mute = !on;
}

}  // namespace clicker
