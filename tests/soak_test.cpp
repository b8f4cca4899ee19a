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
#include "ui/panel_states.h"

namespace lobeview::testing {
namespace {

using C = Control;

// The second-stage controls the panel table's row shows, as a set.
std::set<C> shown_by(const PanelRow& row) {
  return {row.shown.begin(), row.shown.end()};
}

class SoakTest : public WindowTest {
 protected:
  // The expected visibility of each state is stated once, in the panel test; here the window
  // must always be in one row of the panel table, the one its state names.
  void check_invariants(int step) {
    std::set<C> shown;
    for (int i = index_of(first_second_stage_control); i <= index_of(last_second_stage_control);
         ++i) {
      if (visible(static_cast<C>(i))) shown.insert(static_cast<C>(i));
    }
    const PanelRow& row = panel_row(state().panel);
    ASSERT_EQ(shown, shown_by(row)) << "step " << step << ": the visible controls are not those "
                                    << "of state " << static_cast<int>(row.state);
    ++visits_[static_cast<int>(row.state)];
    if (row.filling_star != 0) {
      const bool star1 = row.filling_star == 1;
      ASSERT_EQ(selected(C::semi_star1_fills), star1);
      ASSERT_EQ(selected(C::semi_star2_fills), !star1);
      ASSERT_EQ(enabled(C::semi_side1_box), !star1);
      ASSERT_EQ(enabled(C::semi_side2_box), star1);
    }
    for (int i = index_of(C::l1_box); i <= index_of(C::star2_pole_box); ++i) {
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
    const WindowState& m = state();
    const Extents& e = m.stars.extents;
    for (double v :
         {m.mass_ratio, m.points.x_l1, m.points.x_l2, m.points.omega_inner, m.points.omega_outer,
          e.star1.back, e.star1.side, e.star1.pole, e.star2.back, e.star2.side, e.star2.pole,
          m.side1, m.side2, m.fill_out, m.stars.surface_potential1, m.stars.surface_potential2,
          m.side1_limit, m.side2_limit}) {
      ASSERT_TRUE(std::isfinite(v)) << "step " << step;
    }
  }

  std::map<int, int> visits_;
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
  for (const PanelRow& row : panel_table) {
    EXPECT_GT(visits_[static_cast<int>(row.state)], 0) << static_cast<int>(row.state);
  }
  RecordProperty("events", events);
}

}  // namespace
}  // namespace lobeview::testing
