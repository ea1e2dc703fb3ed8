// What a screen reader is told of two kinds of widget whose Qt defaults are
// wrong for them:
// - RadioButton keeps its own exclusive group (a restore may leave a pair with
//   neither radio selected, which Qt's auto-exclusive radios refuse), so it is
//   not auto-exclusive, and Qt then calls it a check box: here it is a radio
//   button, checkable, checked as it is, named by its caption.
// - A Form is a window to the user: a top-level one is a dialog (a frame when
//   it is no dialog), a screen inside its MDI sub-window a frame, named by its
//   caption; Qt tells a plain widget as a filler.
// The roles come from an accessibility factory installed once, by the first
// widget of either kind that is made.
#pragma once

namespace toolkit {

void installAccessibleRoles();

}  // namespace toolkit
