// Start-up test of the main program over the single-instance token.
#pragma once
#include "core/SingleInstance.h"

// Takes the lock, or shows "Программа уже запущена" and returns false. Quiet (a command-line run,
// which must end by itself): the text goes to the standard error stream instead.
bool StartSingleInstance(TSingleInstance &Lock, bool Quiet = false);
