// A seeded soak of random use: clicks on any visible control, random text typed into the enabled
// boxes, and Tab, with the window's invariants checked after every event.

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include "tests/window_fixture.h"

namespace lobeview::testing {
namespace {

using C = Control;

// The second-stage states a user can reach, each as the set of stage controls shown.
struct StageState {
  const char* name;
  std::set<C> shown;
  int config_mode;  // -1: any
};

std::vector<StageState> stage_states() {
  const std::set<C> choosing = {C::Command2, C::Command3, C::Command4};
  auto with = [&](std::initializer_list<C> extra) {
    std::set<C> s = choosing;
    s.insert(extra);
    s.insert(C::Command5);
    return s;
  };
  const std::initializer_list<C> semi = {C::Label14, C::Label15, C::Label16, C::Label17,
                                         C::Option1, C::Option2, C::Text14,  C::Text15};
  std::set<C> semi_star2 = with(semi);
  semi_star2.insert({C::Command10, C::Command11});
  std::set<C> semi_star1 = with(semi);
  semi_star1.insert({C::Command12, C::Command13});
  return {
      {"no configuration", {}, -1},
      {"choosing", choosing, -1},
      {"detached",
       with({C::Label11, C::Label12, C::Label13, C::Text12, C::Text13, C::Command6, C::Command7,
             C::Command8, C::Command9}),
       0},
      {"semi detach, star 2 fills", semi_star2, 1},
      {"semi detach, star 1 fills", semi_star1, 1},
      {"contact", with({C::Label18, C::Text16, C::Command14, C::Command15}), 2},
  };
}

// Controls of the two stages, which appear and disappear.
const std::vector<C> stage_controls = [] {
  std::vector<C> v;
  for (int i = index_of(C::Command2); i < control_count; ++i) v.push_back(static_cast<C>(i));
  return v;
}();

class SoakTest : public WindowTest {
 protected:
  void check_invariants(int step) {
    std::set<C> shown;
    for (C c : stage_controls) {
      if (visible(c)) shown.insert(c);
    }
    const StageState* state = nullptr;
    for (const StageState& s : states_) {
      if (s.shown == shown) state = &s;
    }
    ASSERT_NE(state, nullptr) << "step " << step << ": the visible controls form no known state";
    ++visits_[state->name];
    if (state->config_mode >= 0) {
      ASSERT_EQ(static_cast<int>(model().config_mode), state->config_mode) << state->name;
    }
    if (state->name == std::string("semi detach, star 2 fills")) {
      ASSERT_TRUE(selected(C::Option2) && !selected(C::Option1));
      ASSERT_TRUE(enabled(C::Text14) && !enabled(C::Text15));
    }
    if (state->name == std::string("semi detach, star 1 fills")) {
      ASSERT_TRUE(selected(C::Option1) && !selected(C::Option2));
      ASSERT_TRUE(!enabled(C::Text14) && enabled(C::Text15));
    }
    for (int i = index_of(C::Text2); i <= index_of(C::Text11); ++i) {
      auto* box = qobject_cast<QLineEdit*>(widget(static_cast<C>(i)));
      if (box == nullptr) continue;
      const std::string t = box->text().toStdString();
      ASSERT_EQ(t.find_first_not_of("-0123456789."), std::string::npos)
          << "step " << step << ": " << t;
    }
    for (const std::string& t : all_texts()) {
      ASSERT_EQ(t.find("nan"), std::string::npos) << "step " << step;
      ASSERT_EQ(t.find("inf"), std::string::npos) << "step " << step;
    }
    const RocheModel& m = model();
    for (double v : {m.mass_ratio, m.x_l1, m.x_l2, m.omega_inner, m.omega_outer, m.back1, m.side1,
                     m.pole1, m.back2, m.side2, m.pole2, m.fill_out, m.surface_potential1,
                     m.surface_potential2, m.side1_max, m.side2_max}) {
      ASSERT_TRUE(std::isfinite(v)) << "step " << step;
    }
  }

  std::vector<StageState> states_ = stage_states();
  std::map<std::string, int> visits_;
};

TEST_F(SoakTest, TwentyThousandRandomEvents) {
  std::mt19937 random(20261222);
  // Letters that cannot spell "nan" or "inf", so any such word would come from the program.
  const std::string alphabet = "0123456789..--+E e,x\t";
  constexpr int events = 20000;
  for (int step = 0; step < events; ++step) {
    std::vector<C> clickable;
    std::vector<C> typable;
    for (int i = 0; i < control_count; ++i) {
      const C c = static_cast<C>(i);
      QWidget* w = widget(c);
      if (!w->isVisible() || !w->isEnabled()) continue;
      // Any visible control can be clicked, labels and the plot included; boxes are typed into.
      clickable.push_back(c);
      if (qobject_cast<QLineEdit*>(w) != nullptr) typable.push_back(c);
    }
    const int kind = static_cast<int>(random() % 10);
    if (kind < 6) {
      click(clickable[random() % clickable.size()]);
    } else if (kind < 9) {
      const C box = typable[random() % typable.size()];
      QWidget* w = widget(box);
      QTest::mouseClick(w, Qt::LeftButton);
      if (random() % 2 == 0) QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
      std::string keys;
      for (int n = 1 + static_cast<int>(random() % 6); n > 0; --n) {
        keys.push_back(alphabet[random() % alphabet.size()]);
      }
      QTest::keyClicks(w, QString::fromStdString(keys));
    } else if (QWidget* f = QApplication::focusWidget()) {
      QTest::keyClick(f, Qt::Key_Tab);
    }
    check_invariants(step);
    if (HasFatalFailure()) return;
  }
  // The walk reached every state, so the invariants were checked in each of them.
  for (const StageState& s : states_) EXPECT_GT(visits_[s.name], 0) << s.name;
  RecordProperty("events", events);
}

}  // namespace
}  // namespace lobeview::testing
