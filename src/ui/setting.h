#pragma once
// The music toggle: the stored MusicSetting is the state; music plays
// exactly while it holds the on-value, any other text counts as off.
#include "engine/component.h"
#include "engine/ui/image.h"

namespace clicker {

class AudioSource;

class Setting : public Component {
 public:
  AudioSource* Audio = nullptr;  // the music player, muted while music is off
  Image* Music = nullptr;        // the toggle's icon
  Sprite MusicOn;
  Sprite MusicOff;

  void Start() override;
  void Btn_Music();

 private:
  void Show(bool on);
};

}  // namespace clicker
