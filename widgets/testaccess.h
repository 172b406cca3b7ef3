#pragma once
// Who may look inside a window besides the window itself: the test programs
// (tests/) and the benchmark (bench/). They drive a window as a collector
// would, through its controls, and read the state a step leaves behind.
// Each window names them its friends with VZ_WINDOW_TESTS (a test program's
// helpers outside its test class are static members of a WindowProbe it
// defines); nothing of the program is among them: windows reach each other
// only through their public members.

#define VZ_WINDOW_TESTS                                                                                                          \
    friend class TestActions;                                                                                                    \
    friend class TestBackupWindow;                                                                                               \
    friend class TestCampaign;                                                                                                   \
    friend class TestCatalogueCheck;                                                                                             \
    friend class TestCharts;                                                                                                     \
    friend class TestDesktop;                                                                                                    \
    friend class TestEditor;                                                                                                     \
    friend class TestExchangeSheet;                                                                                              \
    friend class TestFoundation;                                                                                                 \
    friend class TestGalera;                                                                                                     \
    friend class TestHelp;                                                                                                       \
    friend class TestHostileInput;                                                                                               \
    friend class TestHostileServer;                                                                                              \
    friend class TestImportWindow;                                                                                               \
    friend class TestLookupPictures;                                                                                             \
    friend class TestMainWindow;                                                                                                 \
    friend class TestPrivateServer;                                                                                              \
    friend class TestReliability;                                                                                                \
    friend class TestSaving;                                                                                                     \
    friend class TestSecurity;                                                                                                   \
    friend class TestStatistics;                                                                                                 \
    friend class TestTls;                                                                                                        \
    friend class TestViewer;                                                                                                     \
    friend struct WindowProbe;                                                                                                   \
    friend class BenchOps;                                                                                                       \
    friend struct SearchBench;
