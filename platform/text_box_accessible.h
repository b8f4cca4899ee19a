#pragma once

// What assistive tools see of a text box: an editable text with its caret, selection and
// characters. Edits, caret moves and selections that reach a box which takes no input (hidden,
// disabled or read-only) are refused here.

namespace lobeview::platform {

// Registers the boxes' accessible interface with the toolkit; once is enough, more is harmless.
void install_text_box_accessibility();

}  // namespace lobeview::platform
