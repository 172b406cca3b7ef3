#pragma once
// Shared by the window tests: everything of the core fixture, and scripted
// answers in place of the program's message boxes and file dialogs.

#include "tests/fixture.h"
#include "tests/scripteddialogs.h"

// Installs scripted dialogs for the lifetime of the object and gives access to them.
class ScriptedDialogsScope {
public:
    ScriptedDialogsScope();
    ~ScriptedDialogsScope();
    ScriptedDialogs *operator->() { return m_d; }
    ScriptedDialogs &operator*() { return *m_d; }

private:
    ScriptedDialogs *m_d;
};

// The visible texts of `window` (labels, buttons, check boxes, group boxes,
// edit boxes' hints) that a screen reader cannot reach: no interface in the
// window's accessibility tree belongs to the control and reads its text.
// Empty when everything shown can be read.
QStringList textsMissingFromAccessibility(QWidget *window);
