// Placeholders until the payout screen's logic is built.
#include "payout/promo_code.h"

namespace clicker {

// These are the same members that promo_code.cpp defines, so a program links one of the two files;
// with both, the linker finds each of them twice.
void PromoCode::Awake() {}
void PromoCode::Start() {}
void PromoCode::OnDestroy() {}
std::string PromoCode::GetData() { return {}; }
int PromoCode::GetTotalAds() { return 0; }
int PromoCode::GetTotalAdsClick() { return 0; }
float PromoCode::GetTotalP() { return 0; }
float PromoCode::GetTotalPSession() { return 0; }
std::string PromoCode::GetTotalRevenue() { return {}; }
std::string PromoCode::GetTotalRevenueSession() { return {}; }
int PromoCode::GetTotalClicked() { return 0; }
void PromoCode::CheckButton() {}
void PromoCode::FindCurrentPrice() {}
void PromoCode::SetData_10() {}
void PromoCode::SetData_15() {}
void PromoCode::SetData_20() {}
void PromoCode::BtnBuyGems() {}
void PromoCode::OpenDetails() {}
void PromoCode::SaveP() {}
void PromoCode::LoadP() {}
void PromoCode::Send() {}
// The co_return is what makes this a coroutine: with an empty body it would be a plain function
// that returns no Routine.
Routine PromoCode::Post() { co_return; }
void PromoCode::DataClear() {}
void PromoCode::OpenCode() {}
void PromoCode::CheckCode() {}

}  // namespace clicker
