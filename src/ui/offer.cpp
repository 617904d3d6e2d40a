#include "ui/offer.h"

#include "engine/engine.h"
#include "engine/game_object.h"
#include "store/store.h"
#include "text/texts.h"
#include "ui/sys_notification.h"

namespace clicker {

void Offer::Start() {
  Store& store = engine().store();
  if (store.GetInt(texts::KeyOfferArmed()) != 1) {
    // The first start shows nothing.
    store.SetInt(texts::KeyOfferArmed(), 1);
    return;
  }
  Rand = 0;
  Offers();
}

void Offer::Offers() {
  // Room for more offers later: a taken one moves on to the next index,
  // and there is none past the no-ads offer yet.
  while (CountRepeat > 0) {
    --CountRepeat;
    if (Rand != 0) return;
    if (engine().store().GetInt(texts::KeyNoAdsTaken()) != 1) {
      if (SysNotification::Instance && SysNotification::Instance->Showing())
        InvokeRepeating(&Offer::OpenWhenNoMessage, kMessagePollSeconds, kMessagePollSeconds);
      else
        OpenWhenNoMessage();
      return;
    }
    Rand = 1;
  }
}

void Offer::OpenWhenNoMessage() {
  if (SysNotification::Instance && SysNotification::Instance->Showing()) return;
  CancelInvoke(&Offer::OpenWhenNoMessage);
  if (Offer_0) Offer_0->SetActive(true);
  if (MainPane) MainPane->SetActive(true);
}

void Offer::Btn_CloseUI() {
  if (MainPane) MainPane->SetActive(false);
}

}  // namespace clicker
