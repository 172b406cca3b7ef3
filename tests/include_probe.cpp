// Compiled with the include path of one window library to show what the
// build lets it include (window_includes_test.sh); never linked.
#include "editor/formnovyzaznam.h"
