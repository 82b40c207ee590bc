// The price labels and rack cards of the invoice document and the price labels of the order document:
// sets TNaklDocForm::HandOvers.PrintLabels and .RackCards, and TOrderDocForm::HandOvers.PrintLabels.
#pragma once

void InstallNaklDocPrintHandOvers();
