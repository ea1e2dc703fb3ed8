// Brings a screen's data controls up to date before the screen posts a row.
#pragma once

class QWidget;

// Every data memo of `form` that is editing writes the text it shows into its
// field (a memo writes as the user types, but text put there by an input
// method still composing, or by code, would otherwise be left out of the
// post), and every data grid of `form` repaints its visible cells from the
// current data at once, so the grid never shows an older value next to the
// memo while the post and its store block the screen.
void RefreshGrid(QWidget* form);
