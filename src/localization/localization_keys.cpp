/*
 * Lists the dictionary keys by the part of the game that shows them, as read-only spans over
 * constant arrays. Menu, Scene, Feel and the two format lists hold bare keys, while Screens and
 * Notices pair a fixed English text with its key. Each array is static, so the span returned stays
 * valid after the call; a plain local array would leave it dangling. The array sizes are deduced,
 * so an added entry lengthens its span without a count to update.
 */
#include "localization/localization_keys.h"

namespace clicker::localization_keys {

// The position is part of the contract here: key n stands at index n - 1, so MenuKeyVersion, the
// 13th, is at index 12. Inserting a key in the middle shifts the ones after it, and whoever reads
// the list by number then gets a different text.
std::span<const texts::PlainText> Menu() {
  static constexpr texts::PlainText keys[] = {
      texts::MenuKeyLanguage,        texts::MenuKeyTitle,           texts::MenuKeyMusic,
      texts::MenuKeyAbout,           texts::MenuKeyOfferHeader,     texts::MenuKeyOfferTitle,
      texts::MenuKeyOfferIntro,      texts::MenuKeyOfferPerk1,      texts::MenuKeyOfferPerk2,
      texts::MenuKeyOfferPerk3,      texts::MenuKeyOfferTaken,      texts::MenuKeyChooseLanguage,
      texts::MenuKeyVersion,         texts::MenuKeyCredit,          texts::MenuKeyThanks,
      texts::MenuKeyLanguageEnglish, texts::MenuKeyLanguageRussian, texts::MenuKeyLanguageSpanish,
      texts::MenuKeyDisableAds,      texts::MenuKeyClose,           texts::MenuKeyMusicHint,
  };
  return keys;
}

// Covers have two sets of keys: their captions are in this list, while the hints for the same
// closed, next and locked states are in Feel. A new cover state that needs both texts needs an
// entry in each list.
std::span<const texts::PlainText> Scene() {
  static constexpr texts::PlainText keys[] = {
      texts::SceneKeyGoldTitle,      texts::SceneKeyEnemyTitle,        texts::SceneKeyTapHint,
      texts::SceneKeyEnemyGoal,      texts::SceneKeyPlusGold,          texts::SceneKeyPlusGoldAuto,
      texts::SceneKeyMinusSec,       texts::SceneKeyPlusDamage,        texts::SceneKeyMinusHealth,
      texts::SceneKeyCoverClosed,    texts::SceneKeyCoverNext,         texts::SceneKeyCoverLocked,
      texts::SceneKeyAutoClicker,    texts::SceneKeySupportTitle,      texts::SceneKeySupportBody,
      texts::SceneKeySupportOffer0,  texts::SceneKeySupportOffer1,     texts::SceneKeySupportOffer2,
      texts::SceneKeySupportThanks0, texts::SceneKeySupportThanks1,    texts::SceneKeySupportThanks2,
      texts::SceneKeySupportClose,   texts::SceneKeyNotificationClose,
  };
  return keys;
}

// The no-ads notice's two keys share this group's prefix but are not in this list. They stand in
// Notices with their English texts, so a walk over Feel alone does not reach them.
std::span<const texts::PlainText> Feel() {
  static constexpr texts::PlainText keys[] = {
      texts::FeelKeyNumberGrouping,  texts::FeelKeyNumberDecimal,     texts::FeelKeyNumberThousand,
      texts::FeelKeyNumberMillion,   texts::FeelKeyNumberBillion,     texts::FeelKeyTimeDays,
      texts::FeelKeyTimeHours,       texts::FeelKeyTimeMinutes,       texts::FeelKeyTimeSeconds,
      texts::FeelKeyStatPerTap,      texts::FeelKeyStatIdle,          texts::FeelKeyStatPeriod,
      texts::FeelKeyStatPeriodValue, texts::FeelKeyQuotaCaption,      texts::FeelKeyQuotaDone,
      texts::FeelKeyLairDamage,      texts::FeelKeyLairEstimate,      texts::FeelKeyLairWaiting,
      texts::FeelKeyLairDefeated,    texts::FeelKeyLairOpened,        texts::FeelKeyLairLast,
      texts::FeelKeyCoverClosedHint, texts::FeelKeyCoverNextHint,     texts::FeelKeyCoverLockedHint,
      texts::FeelKeyGateWait,        texts::FeelKeyGateNoAd,          texts::FeelKeyToastWait,
      texts::FeelKeyToastNoAd,       texts::FeelKeyToastMaxed,        texts::FeelKeyToastPaused,
      texts::FeelKeyGrantPlusGold,   texts::FeelKeyGrantPlusGoldAuto, texts::FeelKeyGrantMinusSec,
      texts::FeelKeyGrantPlusDamage, texts::FeelKeyGrantMinusHealth,  texts::FeelKeyGrantChange,
      texts::FeelKeyStatsButton,     texts::FeelKeyStatsTitle,        texts::FeelKeyStatsAds,
      texts::FeelKeyStatsTime,       texts::FeelKeyStatsLaunches,     texts::FeelKeyStatsCoins,
      texts::FeelKeyStatsTaps,       texts::FeelKeyStatsMine,         texts::FeelKeyLairHealth,
  };
  return keys;
}

// Both members of a pair have the same type, so a swapped pair still compiles: the English text
// must come first and the key second. The names on the two sides do not always match, as with
// GemDetailsButton and ScreenKeyGemDetails, so a pair can't be derived from one name.
std::span<const Worded> Screens() {
  static constexpr Worded words[] = {
      {texts::GameTagline, texts::ScreenKeyTagline},
      {texts::StartConnecting, texts::ScreenKeyConnecting},
      {texts::StartConnectingHint, texts::ScreenKeyConnectingHint},
      {texts::StartLoading, texts::ScreenKeyLoading},
      {texts::StartLoadingHint, texts::ScreenKeyLoadingHint},
      {texts::NoInternetTitle, texts::ScreenKeyNoInternetTitle},
      {texts::NoInternetBody, texts::ScreenKeyNoInternetBody},
      {texts::NoInternetRetry, texts::ScreenKeyNoInternetRetry},
      {texts::NoInternetRetrying, texts::ScreenKeyNoInternetRetrying},
      {texts::UpdateTitle, texts::ScreenKeyUpdateTitle},
      {texts::UpdateBody, texts::ScreenKeyUpdateBody},
      {texts::UpdateInstalled, texts::ScreenKeyUpdateInstalled},
      {texts::UpdateButton, texts::ScreenKeyUpdateButton},
      {texts::GemTitle, texts::ScreenKeyGemTitle},
      {texts::GemIntro, texts::ScreenKeyGemIntro},
      {texts::GemReady, texts::ScreenKeyGemReady},
      {texts::GemDetailsButton, texts::ScreenKeyGemDetails},
      {texts::GemPromoButton, texts::ScreenKeyGemPromo},
      {texts::GemClose, texts::ScreenKeyGemClose},
      {texts::DetailsEmail, texts::ScreenKeyDetailsEmail},
      {texts::DetailsSystem, texts::ScreenKeyDetailsSystem},
      {texts::DetailsPayment, texts::ScreenKeyDetailsPayment},
      {texts::DetailsPaymentHint, texts::ScreenKeyDetailsPaymentHint},
      {texts::DetailsSave, texts::ScreenKeyDetailsSave},
      {texts::CodeTitle, texts::ScreenKeyCodeTitle},
      {texts::CodeIntro, texts::ScreenKeyCodeIntro},
      {texts::CodeHint, texts::ScreenKeyCodeHint},
      {texts::CodeConfirm, texts::ScreenKeyCodeConfirm},
      {texts::AdCardTitle, texts::ScreenKeyAdTitle},
      {texts::AdCardInterstitial, texts::ScreenKeyAdInterstitial},
      {texts::AdCardRewardedVideo, texts::ScreenKeyAdVideo},
      {texts::AdCardSponsor, texts::ScreenKeyAdSponsor},
      {texts::AdCardCanClose, texts::ScreenKeyAdCanClose},
      {texts::AdCardClose, texts::ScreenKeyAdClose},
      {texts::AdBannerText, texts::ScreenKeyAdBanner},
      {texts::PayBankTransfer, texts::ScreenKeyBankTransfer},
  };
  return words;
}

// These are kept apart from Screens because their finished text varies with the value put in: a
// count of 3 and a count of 4 give two different labels, and neither equals a fixed English text
// that could be paired with a key. The caller has to start from the key and fill in the format.
std::span<const texts::PlainText> ScreenFormats() {
  static constexpr texts::PlainText keys[] = {
      texts::ScreenKeyGemCount, texts::ScreenKeyAdCloseIn, texts::ScreenKeyAdRewardIn,
      texts::ScreenKeyVersion,  texts::ScreenKeyUserId,
  };
  return keys;
}

// The English text serves as the search term here, so each one should occur once: with two equal
// texts under different keys, a search could not tell which key was meant. Changing a message's
// English wording goes through the shared constant, which keeps the text shown and the text
// searched for the same.
std::span<const Worded> Notices() {
  static constexpr Worded words[] = {
      {texts::NotificationDefaultTitle, texts::NoticeKeyTitle},
      {texts::PayInvalidEmail, texts::NoticeKeyInvalidEmail},
      {texts::PayChooseSystem, texts::NoticeKeyChooseSystem},
      {texts::PayInvalidDetails, texts::NoticeKeyInvalidDetails},
      {texts::PaySaved, texts::NoticeKeySaved},
      {texts::PayFillDetails, texts::NoticeKeyFillDetails},
      {texts::PayNoInternet, texts::NoticeKeyNoInternet},
      {texts::PayFailed, texts::NoticeKeyFailed},
      {texts::PayAccepted, texts::NoticeKeyAccepted},
      {texts::CodeOnlyOne, texts::NoticeKeyOnlyOneCode},
      {texts::NoAdvertisementMessage, texts::NoticeKeyNoAdvertisement},
      {texts::NoAdsNoticeTitle, texts::FeelKeyNoadsTitle},
      {texts::NoAdsNoticeBody, texts::FeelKeyNoadsBody},
  };
  return words;
}

// As with ScreenFormats, only the keys are listed, since a message with its code or count filled
// in no longer equals a fixed text. A message that gains a placeholder belongs here instead of in
// Notices.
std::span<const texts::PlainText> NoticeFormats() {
  static constexpr texts::PlainText keys[] = {
      texts::NoticeKeyMoreAds,      texts::NoticeKeyCodeNotFound, texts::NoticeKeyCodeUsed,
      texts::NoticeKeyCodeRedeemed, texts::NoticeKeyCodeTester,   texts::NoticeKeyCodeTesterCoins,
  };
  return keys;
}

}  // namespace clicker::localization_keys
