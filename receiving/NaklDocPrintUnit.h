// The invoice document's price labels and rack cards: sets TNaklDocForm::HandOvers.PrintLabels and
// HandOvers.RackCards.
#pragma once

void InstallNaklDocPrintHandOvers();
