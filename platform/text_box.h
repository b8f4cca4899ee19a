#pragma once

// The line edit behind every box. The toolkit's line edit keeps one undo record per character it
// inserts or removes, for good: a megabyte pasted over a megabyte held two million records, and
// typing value after value grew the history without end. Here an edit of many characters is made
// as one replacement of the whole text, which keeps no records, and the history of ordinary
// typing is dropped once it grows past a bound. Boxes still take text of any length.

#include <QLineEdit>

class QContextMenuEvent;
class QDropEvent;
class QInputMethodEvent;
class QKeyEvent;
class QMouseEvent;

namespace lobeview::platform {

class TextBox final : public QLineEdit {
 public:
  // Edits of at least this many characters, inserted or removed, are made in one step and
  // cannot be undone.
  static constexpr int large_edit = 4096;
  // The undo history is dropped once it holds about this many records; a record is a few bytes.
  static constexpr int history_bound = 16384;

  TextBox(const QString& text, QWidget* parent);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  bool large(qsizetype characters) const { return characters >= large_edit; }
  // Replaces the selection (or inserts at the cursor) by one rewrite of the text.
  void replace_selection(const QString& inserted);
  void paste_from_clipboard();
  void remove_selection();
  // Counts the records an edit leaves in the undo history.
  void note_text_change(const QString& text);
  void drop_history();

  qsizetype length_ = 0;
  qsizetype selection_length_ = 0;
  qsizetype records_ = 0;
  bool history_full_ = false;
};

}  // namespace lobeview::platform
