#pragma once
// The decoder's list: PayEnter's reports as cards, in decoding order, built
// again whenever they change, and the count above them.
#include <string>
#include <vector>

#include "engine/component.h"

namespace clicker {

class GameObject;
class PayEnter;
class ScrollView;
class Text;

class ReportList : public Component {
 public:
  PayEnter* source = nullptr;
  GameObject* content = nullptr;
  ScrollView* view = nullptr;
  Text* count = nullptr;

  void Update() override;

  static constexpr float kWidth = 1000;  // of the list; a card leaves 10 on each side
  static constexpr float kLineHeight = 34;

 private:
  std::vector<std::string> shown_{std::string(1, '\0')};  // anything but the first list: draws it once
};

}  // namespace clicker
