#pragma once
// Paced interstitials and the gate of the advertisement buttons. On a timer
// (first after 90 s, then every 110 s) and when the taps ask, it opens the
// support panel, which offers one button to watch an interstitial; while the
// panel is open every level's income and hits pause. Apart from that it
// re-enables the level panels' advertisement buttons once 15 s have passed
// since a press or a grant closed the gate and an advertisement is ready.
// The disable-ads button stops the paced interstitials for good.
#include <vector>

#include "core/ad_hooks.h"
#include "engine/component.h"
#include "engine/engine_static.h"

namespace clicker {

class GameObject;
class Button;

class ADShow : public Component, public InterstitialOffer {
 public:
  // Child 0 holds six children: offer buttons 0..2, thank-you views 3..5.
  GameObject* PanelSupportGame = nullptr;
  int CurrentIDButton = 0;
  // The level panels by level; panel::kButtons of each holds its advertisement buttons.
  std::vector<GameObject*> Enemies;
  static inline EngineStatic<ADShow*> Instance;
  // Seconds counted toward reopening the gate; large at first, so the
  // buttons come on as soon as an advertisement is ready.
  float ValueWait = 999;
  // The gate: on = the level buttons may start an advertisement.
  bool CheckLoadAds = false;
  Button* DisableAdsButton = nullptr;

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  int QuietFixedSteps() const override;
  void OnDestroy() override;
  // Whole seconds the advertisement buttons still rest after a press or a
  // grant; -1 while they do not.
  int GateSecondsLeft() const { return GateSecondsLeft(ValueWait); }

  void Show_Interstitial() override;
  void ShowAdsButton();
  void WaitWatchAds();
  void OffEndPanel();
  void AdsDissable();
  void AdsEnable();
  void DisableAds();

  static constexpr float kGateSeconds = 15;
  static constexpr double kFirstOfferSeconds = 90;
  static constexpr double kOfferPeriodSeconds = 110;
  static constexpr double kOfferButtonDelay = 1;
  static constexpr int kOfferCount = 3;
  static constexpr int kContainerChildren = 6;

 private:
  int GateSecondsLeft(float wait) const;
  GameObject* Offers() const;
  void SetAdButtons(bool interactable);
};

}  // namespace clicker
