#include "tests/uifixture.h"

ScriptedDialogsScope::ScriptedDialogsScope() : m_d(new ScriptedDialogs) { Dialogs::install(m_d); }
ScriptedDialogsScope::~ScriptedDialogsScope() { Dialogs::install(nullptr); }
