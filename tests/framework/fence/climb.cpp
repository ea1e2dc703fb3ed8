// Built only by the test framework_rooms_fence, which expects it not to
// build: grid sits below screens, so a grid source cannot see a screen.
#include "framework/screens/TfrmPadraoGrid.h"
