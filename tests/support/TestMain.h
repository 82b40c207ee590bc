// What the test entry point set up.
#pragma once
#include <QString>

// Family of the font shipped with the tests, the application's font in every test.
extern QString TestFontFamily;
