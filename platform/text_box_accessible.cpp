#include "platform/text_box_accessible.h"

#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QAccessibleWidget>
#include <algorithm>

#include "platform/text_box.h"

namespace lobeview::platform {

namespace {

// A stretch of a box's text, for the toolkit's own search of character, word and sentence
// boundaries; it is given the characters near an offset instead of the whole text.
class Stretch final : public QAccessibleTextInterface {
 public:
  explicit Stretch(QString text) : text_(std::move(text)) {}
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override { return text_.mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(text_.size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int*, int*) const override { return {}; }

 private:
  QString text_;
};

class TextBoxAccessible final : public QAccessibleWidget,
                                public QAccessibleTextInterface,
                                public QAccessibleEditableTextInterface {
 public:
  explicit TextBoxAccessible(TextBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface) {
      return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text t) const override {
    QString value;
    if (t == QAccessible::Value) value = box()->text();
    if (value.isEmpty()) value = QAccessibleWidget::text(t);
    return value;
  }

  void setText(QAccessible::Text t, const QString& text) override {
    if (t != QAccessible::Value) return QAccessibleWidget::setText(t, text);
    box()->outside_replace(0, characterCount(), text);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (box()->read_only()) {
      state.readOnly = true;
    } else {
      state.editable = true;
    }
    state.selectableText = true;
    return state;
  }

  // ---- text --------------------------------------------------------------------------

  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || !box()->has_selected_text()) return;
    *start = box()->selection_start();
    *end = *start + box()->selection_length();
  }
  int selectionCount() const override { return box()->has_selected_text() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0 && box()->operable()) box()->deselect();
  }
  void setSelection(int index, int start, int end) override {
    if (index != 0 || !box()->operable() || !valid(start, end)) return;
    box()->set_selection(start, end - start);
  }
  int cursorPosition() const override { return box()->cursor_position(); }
  void setCursorPosition(int position) override {
    if (box()->operable() && valid(position, position)) box()->set_cursor_position(position);
  }
  QString text(int start, int end) const override {
    const int n = characterCount();
    if (end < 0 || end > n) end = n;
    if (start < 0 || start > end) return {};
    return box()->text().mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(box()->text().size()); }

  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                           int* end) const override {
    return near(offset, boundary, start, end, &QAccessibleTextInterface::textBeforeOffset);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                          int* end) const override {
    return near(offset, boundary, start, end, &QAccessibleTextInterface::textAfterOffset);
  }
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                       int* end) const override {
    return near(offset, boundary, start, end, &QAccessibleTextInterface::textAtOffset);
  }

  QRect characterRect(int offset) const override {
    const QRect r = box()->character_rect(offset);
    if (r.isEmpty()) return {};
    return {box()->mapToGlobal(r.topLeft()), r.size()};
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = box()->mapFromGlobal(point);
    if (!box()->rect().contains(local)) return -1;
    return box()->position_at(local);
  }
  void scrollToSubstring(int start, int end) override {
    if (!box()->operable() || !valid(start, end)) return;
    box()->set_cursor_position(end);
    box()->set_cursor_position(start);
  }
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

  // ---- edits -------------------------------------------------------------------------

  void deleteText(int start, int end) override { box()->outside_replace(start, end, {}); }
  void insertText(int offset, const QString& text) override {
    box()->outside_replace(offset, offset, text);
  }
  void replaceText(int start, int end, const QString& text) override {
    box()->outside_replace(start, end, text);
  }

 private:
  TextBox* box() const { return static_cast<TextBox*>(widget()); }
  bool valid(int start, int end) const {
    return 0 <= start && start <= end && end <= characterCount();
  }

  using Search = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*,
                                                       int*) const;
  // Characters, words and sentences are looked for among the characters near the offset; a
  // line is the whole text.
  QString near(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end,
               Search search) const {
    const int n = characterCount();
    if (offset == -2) offset = cursorPosition();
    if (offset == -1) offset = n;
    const bool local = boundary == QAccessible::CharBoundary ||
                       boundary == QAccessible::WordBoundary ||
                       boundary == QAccessible::SentenceBoundary;
    if (!local) {
      const Stretch whole(box()->text());
      return (whole.*search)(offset, boundary, start, end);
    }
    const int from = std::max(0, offset - TextBox::context_reach);
    const int to = std::min(n, offset + TextBox::context_reach);
    if (offset < 0 || offset > n) {
      *start = *end = -1;
      return {};
    }
    const Stretch part(box()->text().mid(from, to - from));
    const QString found = (part.*search)(offset - from, boundary, start, end);
    if (*start >= 0) *start += from;
    if (*end >= 0) *end += from;
    return found;
  }
};

QAccessibleInterface* text_box_interface(const QString& key, QObject* object) {
  auto* box = qobject_cast<TextBox*>(object);
  if (box == nullptr || key != QLatin1String(TextBox::staticMetaObject.className())) return nullptr;
  return new TextBoxAccessible(box);
}

}  // namespace

void install_text_box_accessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(text_box_interface);
    return true;
  }();
  (void)installed;
}

}  // namespace lobeview::platform
