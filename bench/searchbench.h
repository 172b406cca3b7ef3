#pragma once
// The quick search's row of the benchmark: a keystroke in "Hledat" that
// changes the search's words, at the whole collection in "Třídit sbírku".
//
// Timed: the key typed into EditHledat, then at once the handler that the
// box's single-shot timer runs (EditHledatChange; the timer's 250 ms wait
// is left out, it is the pause in typing, not work), until the grid is
// painted. The floor is the C client running the very statement the handler
// ran, as a prepared statement with the same bound values (written to DIR as
// key_search.sql with a key_search.binds file beside it,
// one value a line, which vz_floor_client binds).

#include <QString>

class TFormMain;

struct SearchBench {
    // Runs the search's row `runs` times on `window` (shown, connected, with the
    // statement log recording) and writes the floor's files into `workDir`.
    // Prints "RESULT key_search program <ms>" per run, and INFO lines; exits with
    // a message when the search does not do what it must.
    static void run(TFormMain &window, const QString &workDir, int runs);
};
