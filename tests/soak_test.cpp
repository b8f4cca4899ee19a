// A seeded soak of random use: clicks on any visible control, random text typed into the enabled
// boxes, and Tab, with the window's invariants checked after every event. Between them, an
// assistive tool's actions and text edits reach hidden and disabled controls and change nothing.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QTest>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include "platform/text_box.h"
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
      auto* box = qobject_cast<platform::TextBox*>(widget(static_cast<C>(i)));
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

  // Everything an outside action on a control that may not be operated must leave as it is.
  struct View {
    std::vector<std::string> texts;
    std::vector<bool> shown;
    bool star1, star2;
    PanelState panel;
    std::vector<double> numbers;
    bool operator==(const View&) const = default;
  };
  View view() {
    const WindowState& m = state();
    return {all_texts(),
            all_visible(),
            selected(C::semi_star1_fills),
            selected(C::semi_star2_fills),
            m.panel,
            {m.mass_ratio, m.points.x_l1, m.side1, m.side2, m.fill_out, m.stars.surface_potential1,
             m.stars.surface_potential2}};
  }

  // One action or edit, as an assistive tool sends it, at a random hidden or disabled control.
  void outside_action(std::mt19937& random, int step) {
    std::vector<C> inoperable;
    for (int i = 0; i < control_count; ++i) {
      QWidget* w = widget(static_cast<C>(i));
      if (!w->isVisible() || !w->isEnabled()) inoperable.push_back(static_cast<C>(i));
    }
    const C target = inoperable[random() % inoperable.size()];
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget(target));
    ASSERT_NE(a, nullptr);
    const View before = view();
    if (QAccessibleEditableTextInterface* e = a->editableTextInterface();
        e != nullptr && random() % 2 == 0) {
      const int length = a->textInterface()->characterCount();
      const QString text = QString::number(random() % 1000 / 1000.0);
      switch (random() % 4) {
        case 0:
          e->replaceText(0, length, text);
          break;
        case 1:
          e->insertText(static_cast<int>(random() % static_cast<unsigned>(length + 1)), text);
          break;
        case 2:
          e->deleteText(0, length);
          break;
        default:
          a->setText(QAccessible::Value, text);
          break;
      }
    } else if (QAccessibleActionInterface* actions = a->actionInterface()) {
      // What the control offers, and the press and toggle it may not offer in its state.
      QStringList names = actions->actionNames();
      names << QAccessibleActionInterface::pressAction()
            << QAccessibleActionInterface::toggleAction();
      actions->doAction(names[static_cast<int>(random() % names.size())]);
    }
    // Earlier presses land now, as do the program's queued announcements.
    QCoreApplication::processEvents();
    ASSERT_TRUE(view() == before) << "step " << step << ": an outside action on "
                                  << widget(target)->objectName().toStdString()
                                  << " changed the window";
  }

  std::map<int, int> visits_;
};

TEST_F(SoakTest, TwentyThousandRandomEvents) {
  std::mt19937 random(20261222);
  // A stream of its own, so the walk of clicks, keys and Tab is the same with or without it.
  std::mt19937 outside(20261223);
  int outside_actions = 0;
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
      if (qobject_cast<platform::TextBox*>(w) != nullptr) typable.push_back(c);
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
    if (outside() % 4 == 0) {
      outside_action(outside, step);
      ++outside_actions;
      check_invariants(step);
      if (HasFatalFailure()) return;
    }
  }
  // The walk reached every state, so the invariants were checked in each of them.
  for (const PanelRow& row : panel_table) {
    EXPECT_GT(visits_[static_cast<int>(row.state)], 0) << static_cast<int>(row.state);
  }
  RecordProperty("events", events);
  RecordProperty("outside_actions", outside_actions);
}

}  // namespace
}  // namespace lobeview::testing
