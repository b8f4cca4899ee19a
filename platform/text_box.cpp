#include "platform/text_box.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <algorithm>
#include <functional>

namespace lobeview::platform {

TextBox::TextBox(const QString& text, QWidget* parent)
    : QLineEdit(text, parent), length_(text.size()) {
  connect(this, &QLineEdit::textChanged, this, &TextBox::note_text_change);
  connect(this, &QLineEdit::selectionChanged, this,
          [this] { selection_length_ = selectionLength(); });
}

void TextBox::replace_selection(const QString& inserted) {
  const int start = hasSelectedText() ? selectionStart() : cursorPosition();
  QString text = this->text();
  text.replace(start, selectionLength(), inserted);
  // Setting the text keeps no undo record and drops the history, which no longer applies.
  setText(text);
  setCursorPosition(start + static_cast<int>(inserted.size()));
  records_ = 0;
  history_full_ = false;
}

void TextBox::paste_from_clipboard() {
  const QString clip = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
  if (large(clip.size()) || large(selectionLength())) {
    replace_selection(clip);
  } else {
    paste();
  }
}

void TextBox::remove_selection() {
  if (large(selectionLength())) {
    replace_selection(QString());
  } else {
    del();
  }
}

void TextBox::keyPressEvent(QKeyEvent* event) {
  if (isReadOnly()) return QLineEdit::keyPressEvent(event);
  if (event->matches(QKeySequence::Paste)) {
    paste_from_clipboard();
    return event->accept();
  }
  if (event->matches(QKeySequence::Cut)) {
    copy();
    remove_selection();
    return event->accept();
  }
  // The toolkit's own word and line deletions, made through the same removal; the line
  // deletions also copy what they remove, as the toolkit's do.
  const bool line_end = event->matches(QKeySequence::DeleteEndOfLine);
  const bool whole_line = event->matches(QKeySequence::DeleteCompleteLine);
  const bool word_start = event->matches(QKeySequence::DeleteStartOfWord);
  const bool word_end = event->matches(QKeySequence::DeleteEndOfWord);
  if (line_end || whole_line || word_start || word_end) {
    if (line_end) {
      setSelection(cursorPosition(), static_cast<int>(text().size()) - cursorPosition());
    } else if (whole_line) {
      selectAll();
    } else if (!hasSelectedText()) {
      word_start ? cursorWordBackward(true) : cursorWordForward(true);
    }
    if (line_end || whole_line) copy();
    remove_selection();
    return event->accept();
  }
  // Typing over, or deleting, a long selection.
  if (large(selectionLength())) {
    const bool removes = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    const bool shortcut =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QString typed = event->text();
    const bool types = !typed.isEmpty() && typed.at(0).isPrint();
    if (!shortcut && (removes || types)) {
      replace_selection(removes ? QString() : typed);
      return event->accept();
    }
  }
  QLineEdit::keyPressEvent(event);
}

void TextBox::mouseReleaseEvent(QMouseEvent* event) {
  // The middle button pastes the selection of the display at the cursor.
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (event->button() == Qt::MiddleButton && !isReadOnly() && clipboard->supportsSelection()) {
    const QString clip = clipboard->text(QClipboard::Selection);
    if (large(clip.size())) {
      deselect();
      replace_selection(clip);
      return event->accept();
    }
  }
  QLineEdit::mouseReleaseEvent(event);
}

void TextBox::dropEvent(QDropEvent* event) {
  const QString dropped = event->mimeData()->text();
  if (!isReadOnly() && event->source() != this && large(dropped.size())) {
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
    const int start = cursorPosition();
    event->acceptProposedAction();
    replace_selection(dropped);
    setSelection(start, static_cast<int>(dropped.size()));
    return;
  }
  QLineEdit::dropEvent(event);
}

void TextBox::inputMethodEvent(QInputMethodEvent* event) {
  const QString commit = event->commitString();
  const bool plain = event->preeditString().isEmpty() && event->replacementLength() == 0;
  if (!isReadOnly() && plain &&
      (large(commit.size()) || (!commit.isEmpty() && large(selectionLength())))) {
    replace_selection(commit);
    return event->accept();
  }
  QLineEdit::inputMethodEvent(event);
}

void TextBox::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  if (menu == nullptr) return;
  // The menu's paste, cut and delete go the same way as their keys.
  // The menu names its actions only by their captions, which the toolkit translates.
  for (QAction* action : menu->actions()) {
    const QString caption = action->text().section(QLatin1Char('\t'), 0, 0);
    std::function<void()> edit;
    if (caption == QLineEdit::tr("&Paste")) edit = [this] { paste_from_clipboard(); };
    if (caption == QLineEdit::tr("Delete")) edit = [this] { remove_selection(); };
    if (caption == QLineEdit::tr("Cu&t")) {
      edit = [this] {
        copy();
        remove_selection();
      };
    }
    if (!edit) continue;
    // The toolkit connects some of them to the box, others to its editing object.
    disconnect(action, &QAction::triggered, this, nullptr);
    for (QObject* child : children()) {
      if (!child->isWidgetType()) disconnect(action, &QAction::triggered, child, nullptr);
    }
    connect(action, &QAction::triggered, this, edit);
  }
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void TextBox::note_text_change(const QString& text) {
  // The selection as it was before the edit: the toolkit reports a change of text before the
  // change of selection that goes with it.
  const qsizetype now = text.size();
  const qsizetype removed =
      selection_length_ > 0 ? selection_length_ : std::max<qsizetype>(0, length_ - now);
  const qsizetype inserted = std::max<qsizetype>(0, now - length_ + removed);
  records_ += removed + inserted + 2;
  length_ = now;
  selection_length_ = 0;
  // Not now, while the toolkit is still finishing the edit it reports: before the next event.
  if (records_ > history_bound) history_full_ = true;
}

bool TextBox::event(QEvent* event) {
  if (history_full_ && event->type() != QEvent::Paint) drop_history();
  return QLineEdit::event(event);
}

void TextBox::drop_history() {
  history_full_ = false;  // setting the text sends events of its own
  const int cursor = cursorPosition();
  const int start = selectionStart();
  const int length = selectionLength();
  // Setting the same text again drops the history; nothing else changes.
  setText(text());
  if (length > 0 && cursor == start) {
    setSelection(start + length, -length);
  } else if (length > 0) {
    setSelection(start, length);
  } else {
    setCursorPosition(cursor);
  }
  records_ = 0;
}

}  // namespace lobeview::platform
